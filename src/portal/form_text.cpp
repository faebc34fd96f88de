// Text rules of the form primitives: XPath literals, match text and date comparison.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <array>
#include <optional>
#include <regex>
#include <vector>

#include "core/text.h"
#include "portal/form_text.h"
#include "webdriver/keys.h"

namespace kestrano::portal {

using nlohmann::json;

// Turns JSON values and page texts into forms that can be compared or put into an XPath. Literals,
// match text and word matching all start from the plain text that value_text gives, so null
// behaves like an empty string throughout. Names are reduced to case-folded letters and digits,
// and word matching compares runs of such reduced words. Dates go another way: the expected one is
// parsed strictly, the field's text is cleaned and then tried against a fixed table of readings.
// Nothing here keeps state between calls.
std::string value_text(const json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

std::string select_all_chord() {
  return webdriver::select_all_chord();
}

// XPath 1.0 literals have no escape character, so the quote not found in the text encloses it.
// With both present the text is cut at each single quote: a'b"c becomes concat('a', "'", 'b"c').
std::string xpath_literal(const json& value) {
  const std::string text = value_text(value);
  if (text.find('\'') == std::string::npos) return "'" + text + "'";
  if (text.find('"') == std::string::npos) return "\"" + text + "\"";
  std::string out = "concat(";
  std::size_t start = 0;
  for (;;) {
    std::size_t quote = text.find('\'', start);
    out += "'" +
           text.substr(start, quote == std::string::npos ? std::string::npos : quote - start) + "'";
    // Leaving only after a piece is written means a text ending in a single quote closes with an
    // empty literal ''.
    if (quote == std::string::npos) break;
    out += ", \"'\", ";
    start = quote + 1;
  }
  return out + ")";
}

namespace {

// Combining marks are neither letters nor numbers here, so an accent stored as a separate code
// point is dropped while a precomposed letter keeps its accent.
bool letter_or_digit(UChar32 c) {
  int8_t type = u_charType(c);
  return u_isalpha(c) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
         type == U_OTHER_NUMBER;
}

}  // namespace

std::string normalize_member_match_text(const json& value) {
  const std::string text = value_text(value);
  // Keep letters and digits only (invalid UTF-8 bytes are dropped with the rest).
  std::u16string kept;
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    UChar32 c;
    // U8_NEXT moves i forward even over malformed bytes and then sets c negative, so the loop
    // always ends.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    if (c < 0 || !letter_or_digit(c)) continue;
    if (U_IS_BMP(c)) {
      kept.push_back(static_cast<char16_t>(c));
    } else {
      kept.push_back(static_cast<char16_t>(U16_LEAD(c)));
      kept.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  if (kept.empty()) return {};
  // Full case folding (ß -> ss), which may lengthen the text.
  UErrorCode status = U_ZERO_ERROR;
  // One UTF-16 unit can fold to as many as three, hence the factor. A failed fold returns empty
  // text, which whole_word_match treats as no match.
  std::u16string folded(kept.size() * 3 + 8, u'\0');
  int32_t n = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), kept.data(),
                            static_cast<int32_t>(kept.size()), U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return {};
  folded.resize(static_cast<std::size_t>(n));
  // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair needs four for its two units.
  std::string out(static_cast<std::size_t>(n) * 3, '\0');
  int32_t len = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, folded.data(), n, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (core::text::is_ascii_space(c)) {
      // A blank is only remembered here and written before the next visible character, so leading
      // and trailing space never reaches the result.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Wanted "Mary-Ann Li" reduces to "maryannli"; the option "Dr Mary Ann Li" gives dr, mary, ann,
// li, and the run starting at mary reaches it.
bool whole_word_match(const json& option, const json& wanted) {
  const std::string want = normalize_member_match_text(wanted);
  if (want.empty()) return false;
  const std::string text = value_text(option);
  // Split into words at every character that is not a letter or digit.
  std::vector<std::string> words;
  std::string word;
  // The extra pass at i == size leaves c at -1, which flushes a word that ends with the text.
  for (int32_t i = 0; i <= static_cast<int32_t>(text.size());) {
    const int32_t start = i;
    UChar32 c = -1;
    if (i < static_cast<int32_t>(text.size()))
      U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()),
              c);
    else
      ++i;
    if (c >= 0 && letter_or_digit(c)) {
      word.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    } else if (!word.empty()) {
      words.push_back(normalize_member_match_text(word));
      word.clear();
    }
  }
  for (std::size_t first = 0; first < words.size(); ++first) {
    std::string run;
    // A run only grows, so once it is as long as the wanted text without equalling it, this start
    // cannot match.
    for (std::size_t last = first; last < words.size() && run.size() < want.size(); ++last) {
      run += words[last];
      if (run == want) return true;
    }
  }
  return false;
}

namespace {

struct Ymd {
  int y, m, d;
  bool operator==(const Ymd&) const = default;
};

bool valid(const Ymd& v) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range must be checked before it indexes the table below.
  if (v.y < 1 || v.m < 1 || v.m > 12 || v.d < 1) return false;
  bool leap = (v.y % 4 == 0 && v.y % 100 != 0) || v.y % 400 == 0;
  return v.d <= days[v.m - 1] + (v.m == 2 && leap ? 1 : 0);
}

bool direction_mark(UChar32 c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Removes all white space and the bidirectional marks a date picker may insert.
std::string clean_date_text(std::string_view s) {
  std::string out;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // Malformed bytes are kept, so a text holding them fails the date patterns instead of being
    // repaired.
    if (c >= 0 && (u_isUWhiteSpace(c) || direction_mark(c))) continue;
    out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

enum Order { DMY, MDY, YMD };

std::optional<Ymd> read_as(const std::string& text, char sep, Order order) {
  // The separator is escaped because a bare "." would match any character.
  const std::string s = std::string(1, '\\') + sep;
  const std::string two = "(\\d{1,2})", four = "(\\d{4})";
  std::regex re(order == YMD ? "^" + four + s + two + s + two + "$"
                             : "^" + two + s + two + s + four + "$");
  std::smatch m;
  if (!std::regex_match(text, m, re)) return std::nullopt;
  int a = std::stoi(m[1]), b = std::stoi(m[2]), c = std::stoi(m[3]);
  switch (order) {
    case DMY:
      return Ymd{c, b, a};
    case MDY:
      return Ymd{c, a, b};
    default:
      return Ymd{a, b, c};
  }
}

}  // namespace

// For 05/03/2025 the field may show 2025-03-05 or 05.03.2025; one equal reading is enough.
bool date_field_matches(std::string_view expected, std::string_view actual) {
  auto want = read_as(core::text::trim(expected), '/', DMY);
  if (!want || !valid(*want)) return false;
  const std::string text = clean_date_text(actual);
  static const std::array<std::pair<char, Order>, 8> readings = {{
      {'/', DMY},
      {'/', MDY},
      {'/', YMD},
      {'-', DMY},
      {'-', MDY},
      {'-', YMD},
      {'.', DMY},
      {'.', MDY},
  }};
  for (const auto& [sep, order] : readings) {
    auto got = read_as(text, sep, order);
    // Readings need no validity check of their own: an impossible one, such as month 25, cannot
    // equal the valid wanted date.
    if (got && *got == *want) return true;
  }
  return false;
}

}  // namespace kestrano::portal
