/*
 * Translates interface texts through the catalogs, in both directions. translate starts from
 * finished text and tries a literal, then the trimmed literal, then the templates. tr_format
 * starts from a template and its values, so it can take the template's translation without any
 * matching. Both pass placeholder values through value_in, which calls translate again for the
 * names in kTranslatedPlaceholders. source_of_translation goes backwards, using an index built
 * once from the literal catalogs.
 */
#include <algorithm>
#include <array>
#include <unordered_map>

#include "i18n/catalog.h"
#include "i18n/translator.h"

namespace kestrano::i18n {
namespace {

// Values of these placeholders carry source-language fragments (a metric name, a status
// word); every other value is data and stays as it is.
constexpr std::array<std::string_view, 7> kTranslatedPlaceholders = {
    "label", "unit", "color", "hint", "source", "vault", "detail"};

bool translated_placeholder(std::string_view name) {
  for (auto n : kTranslatedPlaceholders)
    if (n == name) return true;
  return false;
}

// ASCII white space and the ideographic space U+3000.
std::size_t leading_space(std::string_view s) {
  // Counts bytes, not characters, so the result can go straight into substr; U+3000 adds three.
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')) {
      ++i;
    } else if (s.substr(i, 3) == "\xE3\x80\x80") {
      i += 3;
    } else {
      break;
    }
  }
  return i;
}

std::size_t trailing_space(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size()) {
    // The last byte not yet counted. The ideographic space is compared as three bytes at once, and
    // the n + 3 bound keeps its start from wrapping below zero.
    char c = s[s.size() - 1 - n];
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      ++n;
    } else if (n + 3 <= s.size() && s.substr(s.size() - n - 3, 3) == "\xE3\x80\x80") {
      n += 3;
    } else {
      break;
    }
  }
  return n;
}

// Empty for the source locale.
std::string_view target_locale(std::string_view locale) {
  // Here the result is a view of the caller's own string, which must outlive it; the later returns
  // are literals or empty.
  if (locale == "en" || locale == "fil") return locale;
  auto normal = normalize_locale(locale);
  if (normal == "en") return "en";
  if (normal == "fil") return "fil";
  return {};
}

std::string value_in(std::string_view name, std::string_view value, std::string_view locale) {
  return translated_placeholder(name) ? translate(value, locale) : std::string(value);
}

std::optional<std::string> template_hit(const Catalogs& c, std::string_view text,
                                        std::string_view locale) {
  std::vector<std::string_view> values;
  // The first template that matches wins, so the order in which the catalogs hold them decides
  // between overlapping ones.
  for (const auto& t : c.templates()) {
    if (!t.source.match(text, values)) continue;
    // names() and the captures both follow the source template's order, so index i pairs them. The
    // lookup goes by name because a translation may place its placeholders in another order.
    const auto names = t.source.names();
    return t.in(locale).fill([&](std::string_view name) -> std::optional<std::string> {
      for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return value_in(name, values[i], locale);
      return std::nullopt;
    });
  }
  return std::nullopt;
}

}  // namespace

std::string translate(std::string_view text) {
  return translate(text, get_locale());
}

std::string translate(std::string_view text, std::string_view locale) {
  const std::string_view lang = target_locale(locale);
  if (text.empty() || lang.empty()) return std::string(text);
  const Catalogs& c = catalogs();
  if (const Translation* hit = c.literal(text)) return hit->in(lang);
  const std::size_t lead = leading_space(text);
  // Text that is all white space stops here. For a single space lead and trail would both be 1,
  // and the length 1 - 1 - 1 would wrap around.
  if (lead < text.size()) {
    const std::size_t trail = trailing_space(text);
    if (lead > 0 || trail > 0) {
      // For " X\n" lead and trail are both 1, so "X" is looked up and its translation goes back
      // between the space and the line break.
      if (const Translation* hit = c.literal(text.substr(lead, text.size() - lead - trail)))
        return std::string(text.substr(0, lead)) + hit->in(lang) +
               std::string(text.substr(text.size() - trail));
    }
  }
  if (auto hit = template_hit(c, text, lang)) return *hit;
  return std::string(text);
}

std::string format_template(std::string_view source_template, const FormatArgs& args) {
  auto pieces = split_template(source_template);
  // Text whose braces do not form a template is returned whole, with no value filled in and
  // doubled braces left doubled.
  if (!pieces) return std::string(source_template);
  std::string out;
  for (const auto& p : *pieces) {
    if (!p.placeholder) {
      out += p.text;
      continue;
    }
    auto it =
        std::find_if(args.begin(), args.end(), [&](const auto& a) { return a.first == p.text; });
    out += it == args.end() ? "{" + p.text + "}" : it->second;
  }
  return out;
}

std::string tr_format(std::string_view source_template, const FormatArgs& args) {
  return tr_format(source_template, args, get_locale());
}

std::string tr_format(std::string_view source_template, const FormatArgs& args,
                      std::string_view locale) {
  const std::string_view lang = target_locale(locale);
  if (lang.empty()) return format_template(source_template, args);
  const CompiledTemplate* t = catalogs().template_for(source_template);
  // Without a compiled template the values go in first and the finished text is translated as a
  // whole, so a literal or another template can still match it.
  if (t == nullptr) return translate(format_template(source_template, args), lang);
  return t->in(lang).fill([&](std::string_view name) -> std::optional<std::string> {
    for (const auto& [n, v] : args)
      if (n == name) return value_in(name, v, lang);
    return std::nullopt;
  });
}

std::optional<std::string> source_of_translation(std::string_view translated) {
  using Index = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;
  // English first, then Filipino; the first source in catalog order wins.
  static const std::array<Index, 2> index = [] {
    // Filled on the first call and kept, so the catalogs must be complete by then.
    std::array<Index, 2> idx;
    const Catalogs& c = catalogs();
    for (const auto& key : c.literal_keys()) {
      const Translation* t = c.literal(key);
      // emplace leaves an existing entry alone, which is what keeps the first source when two
      // share a translation.
      idx[0].emplace(t->en, key);
      idx[1].emplace(t->fil, key);
    }
    return idx;
  }();
  for (const auto& idx : index)
    if (auto it = idx.find(translated); it != idx.end()) return it->second;
  return std::nullopt;
}

bool has_literal(std::string_view source) {
  return catalogs().literal(source) != nullptr;
}

}  // namespace kestrano::i18n
