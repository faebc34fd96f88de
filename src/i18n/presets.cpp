/*
 * Turns the embedded JSON presets into two ordered lists and answers lookups by key and locale.
 * Presets::parse walks both tables, and read_languages checks each entry and fills its language
 * blocks through a small reader lambda. A failed check ends in fail, so a caller gets either a
 * complete Presets or an exception. presets() parses the shipped file on first use, and the free
 * functions after it work on that one shared object.
 */
#include "i18n/presets.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "i18n/translator.h"

namespace kestrano::i18n {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const std::string& what) {
  throw std::invalid_argument("presets: " + what);
}

// The `where` text carries the table, entry and language into the message, as in: presets:
// REFERRAL_PRESETS "K" en: no comments.
std::string field(const Json& block, const char* name, const std::string& where) {
  auto it = block.find(name);
  if (it == block.end() || !it->is_string()) fail(where + ": no " + name);
  return it->get<std::string>();
}

// The result refers into `root`, which must outlive its use; parse keeps it as a local for both
// loops.
const Json& table(const Json& root, const char* name) {
  auto it = root.find(name);
  if (it == root.end() || !it->is_object()) fail(std::string(name) + " is missing or not a map");
  return *it;
}

// Each language block of one entry: the source one is required, a missing translation
// falls back to it.
template <typename Texts, typename Read>
void read_languages(const std::string& key, const Json& entry, const std::string& where,
                    Texts& zh_tw, Texts& en, Texts& fil, Read read) {
  if (!entry.is_object()) fail(where + " is not a map");
  // Null means the block is absent, which the caller may accept. A block that is present but not a
  // map fails at once, even for an optional language.
  auto block = [&](const char* locale) -> const Json* {
    auto it = entry.find(locale);
    if (it == entry.end()) return nullptr;
    if (!it->is_object()) fail(where + " " + locale + " is not a map");
    return &*it;
  };
  const Json* source = block("zh_TW");
  if (source == nullptr) fail(where + ": no zh_TW");
  zh_tw = read(*source, where + " zh_TW");
  // The key is what buttons and saved choices carry; a label that differed would split them.
  if (zh_tw.label != key) fail(where + ": zh_TW label differs from the key");
  const Json* english = block("en");
  // The fallback covers a whole block, not single fields: an "en" block without one of its fields
  // fails instead of borrowing the source text.
  en = english != nullptr ? read(*english, where + " en") : zh_tw;
  const Json* filipino = block("fil");
  fil = filipino != nullptr ? read(*filipino, where + " fil") : zh_tw;
}

template <typename Texts>
const Texts& pick(std::string_view locale, const Texts& zh_tw, const Texts& en, const Texts& fil) {
  // The comparison is exact, so callers should pass a normalised code: "en_US" would get the
  // Filipino texts.
  if (locale == DEFAULT_LOCALE) return zh_tw;
  return locale == "en" ? en : fil;
}

}  // namespace

const ReferralTexts& ReferralPreset::in(std::string_view locale) const {
  return pick(locale, zh_TW, en, fil);
}

const TopicTexts& TopicPreset::in(std::string_view locale) const {
  return pick(locale, zh_TW, en, fil);
}

Presets Presets::parse(std::string_view json) {
  // The ordered JSON type keeps members in file order, and that becomes the order of the lists.
  Json root;
  try {
    root = Json::parse(json);
  } catch (const Json::parse_error& e) {
    // Turns the library's own exception into the std::invalid_argument that the other checks
    // throw, so callers have one type to catch.
    fail(e.what());
  }
  if (!root.is_object()) fail("top level is not a map");
  Presets p;
  for (const auto& [key, entry] : table(root, "REFERRAL_PRESETS").items()) {
    ReferralPreset preset{key, {}, {}, {}};
    read_languages(key, entry, "REFERRAL_PRESETS \"" + key + "\"", preset.zh_TW, preset.en,
                   preset.fil, [](const Json& b, const std::string& where) {
                     return ReferralTexts{field(b, "label", where), field(b, "name_line", where),
                                          field(b, "comments", where)};
                   });
    p.referral_.push_back(std::move(preset));
  }
  for (const auto& [key, entry] : table(root, "ONE2ONE_PRESETS").items()) {
    TopicPreset preset{key, {}, {}, {}};
    read_languages(key, entry, "ONE2ONE_PRESETS \"" + key + "\"", preset.zh_TW, preset.en,
                   preset.fil, [](const Json& b, const std::string& where) {
                     return TopicTexts{field(b, "label", where), field(b, "location", where),
                                       field(b, "outline", where), field(b, "tips", where)};
                   });
    p.one2one_.push_back(std::move(preset));
  }
  return p;
}

// The pointer refers into this object's own list, so it is valid only as long as the object lives
// and the list is unchanged.
const ReferralPreset* Presets::referral(std::string_view key) const {
  for (const auto& p : referral_)
    if (p.key == key) return &p;
  return nullptr;
}

const TopicPreset* Presets::one2one(std::string_view category) const {
  for (const auto& p : one2one_)
    if (p.category == category) return &p;
  return nullptr;
}

const Presets& presets() {
  // A static local is initialised once even if several threads arrive together, and a parse that
  // throws is tried again on the next call. front() needs the embedded list to hold at least one
  // file.
  static const Presets shipped = Presets::parse(embedded_preset_files().front().json);
  return shipped;
}

const std::vector<ReferralPreset>& referral_presets() {
  return presets().referral();
}

const std::vector<TopicPreset>& one2one_presets() {
  return presets().one2one();
}

std::optional<std::string> referral_preset_content(std::string_view key, std::string_view locale) {
  const ReferralPreset* preset = presets().referral(key);
  if (preset == nullptr) return std::nullopt;
  return preset->in(locale).content();
}

std::optional<LocalizedTopic> localized_o2o_preset(std::string_view category,
                                                   std::string_view locale) {
  const TopicPreset* preset = presets().one2one(category);
  if (preset == nullptr) return std::nullopt;
  const TopicTexts& t = preset->in(locale);
  // Copies the texts, so the result does not depend on the preset; the label is left out.
  return LocalizedTopic{t.location, t.outline, t.tips};
}

}  // namespace kestrano::i18n
