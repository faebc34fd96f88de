/*
 * Finds labelled figures in a page's text and turns them into numbers. The text first has its
 * Unicode spaces made ASCII; then, rule by rule, a label is searched, the number text after it is
 * cut out by the pattern of its kind, and a separate cast checks and converts that text. Keeping
 * match and cast apart lets a figure that reads but is out of range fall through to the rule's
 * next label. Unreadable text gives an empty optional or a missing key, and no state is kept
 * between calls. The same space clean-up serves the recognition of period tabs.
 */
#include "portal/palms_parse.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/text.h"

namespace kestrano::portal {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Unicode spaces a page may use between a label and its figure, as UTF-8.
constexpr std::string_view kWideSpaces[] = {
    "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

// Every Unicode space becomes one ASCII space, so the matcher only needs ASCII.
std::string normalise_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (std::string_view w : kWideSpaces) {
      if (s.compare(i, w.size(), w) == 0) {
        out += ' ';
        i += w.size();
        replaced = true;
        break;
      }
    }
    // Copying byte by byte keeps other characters intact, because in valid UTF-8 no listed space
    // can begin in the middle of one.
    if (!replaced) out += s[i++];
  }
  return out;
}

std::size_t skip_spaces(std::string_view s, std::size_t i) {
  while (i < s.size() && core::text::is_ascii_space(s[i])) ++i;
  return i;
}

std::size_t skip_digits(std::string_view s, std::size_t i, bool commas = false) {
  while (i < s.size() && (is_digit(s[i]) || (commas && s[i] == ','))) ++i;
  return i;
}

// A digit, then digits and commas.
std::optional<std::string> grouped_digits(std::string_view s, std::size_t i) {
  if (i >= s.size() || !is_digit(s[i])) return std::nullopt;
  // The commas stay in the result; cast_palms_number() takes them out.
  return std::string(s.substr(i, skip_digits(s, i, true) - i));
}

// Digits, optionally a point and more digits.
std::optional<std::string> decimal(std::string_view s, std::size_t i) {
  const std::size_t end = skip_digits(s, i);
  if (end == i) return std::nullopt;
  std::size_t stop = end;
  // A point counts only when a digit follows, so "12.5" is read whole and "12." gives "12".
  if (end + 1 < s.size() && s[end] == '.' && is_digit(s[end + 1])) stop = skip_digits(s, end + 1);
  return std::string(s.substr(i, stop - i));
}

std::optional<std::string> amount(std::string_view s, std::size_t i) {
  for (std::string_view mark : {"NT$", "US$", "$", "＄"}) {
    if (s.compare(i, mark.size(), mark) == 0) {
      // Spaces may stand between mark and figure: "NT$ 1,234" gives "1,234". A mark with no digit
      // after it gives nothing, since the attempt below then starts at the mark itself.
      if (auto n = grouped_digits(s, skip_spaces(s, i + mark.size()))) return n;
      break;
    }
  }
  return grouped_digits(s, i);
}

// One to three digits, optionally a decimal part. A fourth digit means the figure is not a
// percentage at all (1000 must not read as 100).
std::optional<std::string> percentage(std::string_view s, std::size_t i) {
  const std::size_t end = skip_digits(s, i);
  if (end == i || end - i > 3) return std::nullopt;
  return decimal(s, i);
}

std::optional<long long> whole(std::string_view digits) {
  long long v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Refuses overflow, empty text and leftover characters, so a partly read number does not pass as
  // the whole.
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Digits, optionally a point and more digits; nothing else (no exponent, no "0x", no "inf").
std::optional<double> real(std::string_view text) {
  const std::size_t end = skip_digits(text, 0);
  if (end == 0) return std::nullopt;
  std::size_t stop = end;
  if (stop < text.size() && text[stop] == '.') {
    stop = skip_digits(text, stop + 1);
    // "12." is refused here, although decimal() would cut "12" out of it: this text must be a
    // number from end to end.
    if (stop == end + 1) return std::nullopt;
  }
  if (stop != text.size()) return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v,
                                 std::chars_format::fixed);
  if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The number after the last occurrence of "label[:：] <number>" in `text`.
std::optional<std::string> last_match(std::string_view text, std::string_view label,
                                      std::string_view kind) {
  std::optional<std::string> found;
  for (std::size_t pos = text.find(label); pos != std::string_view::npos;
       pos = text.find(label, pos + 1)) {
    std::size_t i = pos + label.size();
    if (text.compare(i, 1, ":") == 0) {
      i += 1;
    } else if (text.compare(i, 3, "：") == 0) {
      i += 3;
    }
    // An occurrence without a readable number leaves the earlier find in place: in "來賓：3 來賓" the
    // second label has none, so "3" stays.
    if (auto n = match_palms_number(text.substr(i), kind)) found = n;
  }
  return found;
}

}  // namespace

// Labels are searched in text whose Unicode spaces are already ASCII, so "P %" also matches a page
// that puts a no-break space there.
const std::array<PalmsRule, 6> PALMS_RULES = {{
    {"referrals_given", {"提供引薦"}, "int"},
    {"tyfcb_amount", {"提供的業務交易金額"}, "amount"},
    {"visitors_count", {"來賓"}, "int"},
    {"training_hours", {"分會教育單位"}, "int"},
    {"one_to_one_count", {"一對一會面"}, "int"},
    {"attendance_pct", {"出席率", "Attendance", "P %"}, "pct"},
}};

std::optional<std::string> match_palms_number(std::string_view s, std::string_view kind) {
  const std::size_t i = skip_spaces(s, 0);
  if (kind == "int") return grouped_digits(s, i);
  if (kind == "amount") return amount(s, i);
  if (kind == "pct") return percentage(s, i);
  if (kind == "hours") return decimal(s, i);
  const std::size_t end = skip_digits(s, i);
  if (end == i) return std::nullopt;
  return std::string(s.substr(i, end - i));
}

std::optional<double> cast_palms_number(std::string_view raw, std::string_view kind) {
  std::string t;
  for (char c : raw) {
    if (c != ',') t += c;
  }
  if (kind == "pct") {
    auto v = real(t);
    if (v && *v >= 0 && *v <= 100) return v;
    return std::nullopt;
  }
  if (kind == "hours") return real(t);
  if (auto v = whole(t)) return static_cast<double>(*v);
  return std::nullopt;
}

PalmsFigures parse_palms_text(std::string_view body_text) {
  const std::string text = normalise_spaces(body_text);
  PalmsFigures out;
  for (const auto& rule : PALMS_RULES) {
    for (const auto& label : rule.labels) {
      const auto raw = last_match(text, label, rule.kind);
      // A failed cast moves on to the next label, not to an earlier occurrence of this one: "出席率
      // 150" is over 100, so "Attendance" is tried.
      const auto value = raw ? cast_palms_number(*raw, rule.kind) : std::nullopt;
      if (value) {
        out[rule.key] = *value;
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> palms_period_labels(int months) {
  if (months != 6 && months != 12) return {};
  const std::string m = std::to_string(months);
  return {"過去" + m + "個月", "Last" + m + "Months", "Past" + m + "Months"};
}

bool is_palms_period_tab(std::string_view tab_text, int months) {
  const std::string squashed = normalise_spaces(tab_text);
  std::string compact;
  for (char c : squashed) {
    if (!core::text::is_ascii_space(c)) compact += c;
  }
  // "Last 6 Months" is squeezed to "Last6Months" and matches for 6. The comparison is
  // case-sensitive, and a number of months without labels matches nothing.
  for (const auto& label : palms_period_labels(months)) {
    if (compact == label) return true;
  }
  return false;
}

}  // namespace kestrano::portal
