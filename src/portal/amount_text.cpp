#include "portal/amount_text.h"

#include <algorithm>
#include <array>
#include <limits>

#include "portal/portal_text.h"

namespace kestrano::portal {
namespace {

constexpr long long kMax = std::numeric_limits<long long>::max() / 16;

// Adds a*b to acc; false when the result would leave the range of amounts we can hold.
bool add_product(long long& acc, long long a, long long b) {
  if (a != 0 && b > (kMax - acc) / a) return false;
  acc += a * b;
  return true;
}

struct CnReader {
  long long total = 0, section = 0, last_small = 0, last_big = 0;
  int digit = 0;
  bool has_digit = false;
  bool zero_gap = false;  // 零 seen after a unit: the digit that follows is a ones digit
  bool any = false;

  bool on_digit(int v) {
    any = true;
    if (v == 0) {
      if (last_small > 0 || total > 0) zero_gap = true;
      digit = 0;
      has_digit = false;
      return true;
    }
    digit = v;
    has_digit = true;
    return true;
  }

  bool on_small(long long unit) {
    any = true;
    long long d = has_digit ? digit : 1;
    if (!add_product(section, d, unit)) return false;
    digit = 0;
    has_digit = false;
    zero_gap = false;
    last_small = unit;
    return true;
  }

  // A digit left after the units of a section: 三百五 = 350, 三百零五 = 305.
  bool flush_trailing_digit_in_section() {
    if (!has_digit) return true;
    long long place = zero_gap ? 1 : (last_small >= 10 ? last_small / 10 : 1);
    if (!add_product(section, digit, place)) return false;
    has_digit = false;
    digit = 0;
    return true;
  }

  bool on_big(long long unit) {
    any = true;
    if (!flush_trailing_digit_in_section()) return false;
    long long s = section == 0 ? 1 : section;
    if (!add_product(total, s, unit)) return false;
    section = 0;
    last_small = 0;
    last_big = unit;
    zero_gap = false;
    return true;
  }

  std::optional<long long> finish() {
    if (!any) return std::nullopt;
    if (has_digit) {
      long long place = 1;
      if (zero_gap) {
        place = 1;
      } else if (last_small >= 10) {
        place = last_small / 10;
      } else if (total > 0 && section == 0 && last_big >= 10) {
        place = last_big / 10;  // 一萬二 = 12000, 一億二 = 120000000
      }
      if (!add_product(section, digit, place)) return std::nullopt;
    }
    if (!add_product(total, section, 1)) return std::nullopt;
    if (total <= 0) return std::nullopt;
    return total;
  }
};

bool is_ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
bool is_fullwidth_digit(char32_t c) {
  return c >= 0xFF10 && c <= 0xFF19;
}
bool is_decimal_digit(char32_t c) {
  return is_ascii_digit(c) || is_fullwidth_digit(c);
}
int decimal_value(char32_t c) {
  return is_ascii_digit(c) ? int(c - U'0') : int(c - 0xFF10);
}
bool is_cn_char(char32_t c) {
  return cn_digit_value(c) >= 0 || cn_unit_value(c) > 0;
}

// Length of the currency mark starting at i, or 0.
std::size_t mark_at(const std::u32string& s, std::size_t i) {
  static const std::array<std::u32string_view, 4> marks = {U"NT$", U"US$", U"$", U"＄"};
  for (auto m : marks)
    if (s.compare(i, m.size(), m) == 0) return m.size();
  return 0;
}

struct Candidates {
  std::optional<long long> marked, plain;
  void add(std::optional<long long> v, bool is_marked) {
    if (!v || *v <= 0) return;
    auto& slot = is_marked ? marked : plain;
    slot = slot ? std::max(*slot, *v) : *v;
  }
};

// One left-to-right scan: at each position an optional mark, optional white space, then a run
// accepted by `starts`/`continues`; `value` reads the run.
template <typename Starts, typename Continues, typename Value>
void scan(const std::u32string& s, Starts starts, Continues continues, Value value,
          Candidates& out) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i + mark_at(s, i);
    bool marked = j > i;
    while (j < s.size() && text::is_space(s[j])) ++j;
    if (j >= s.size() || !starts(s[j])) {
      ++i;
      continue;
    }
    std::size_t k = j + 1;
    while (k < s.size() && continues(s[k])) ++k;
    out.add(value(s.substr(j, k - j)), marked);
    i = k;
  }
}

std::optional<long long> read_digits(const std::u32string& run) {
  long long v = 0;
  bool any = false;
  for (char32_t c : run) {
    if (c == U',') continue;
    any = true;
    if (v > (kMax - 9) / 10) return std::nullopt;
    v = v * 10 + decimal_value(c);
  }
  return any ? std::optional<long long>(v) : std::nullopt;
}

}  // namespace

int cn_digit_value(char32_t c) {
  switch (c) {
    case U'零':
    case U'〇':
      return 0;
    case U'一':
      return 1;
    case U'二':
    case U'兩':
    case U'两':
      return 2;
    case U'三':
      return 3;
    case U'四':
      return 4;
    case U'五':
      return 5;
    case U'六':
      return 6;
    case U'七':
      return 7;
    case U'八':
      return 8;
    case U'九':
      return 9;
    default:
      return -1;
  }
}

long long cn_unit_value(char32_t c) {
  switch (c) {
    case U'十':
      return 10;
    case U'百':
      return 100;
    case U'千':
      return 1000;
    case U'萬':
    case U'万':
      return 10000;
    case U'億':
    case U'亿':
      return 100000000;
    default:
      return 0;
  }
}

std::optional<long long> cn_to_int(std::string_view text) {
  if (text.empty()) return std::nullopt;
  CnReader r;
  for (char32_t c : text::decode(text)) {
    int d = cn_digit_value(c);
    long long u = cn_unit_value(c);
    bool ok = d >= 0 ? r.on_digit(d) : u >= 10000 ? r.on_big(u) : u > 0 ? r.on_small(u) : false;
    if (!ok) return std::nullopt;
  }
  return r.finish();
}

std::optional<long long> parse_amount_from_notes(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::u32string s = text::decode(text);
  Candidates found;
  scan(
      s, is_decimal_digit, [](char32_t c) { return is_decimal_digit(c) || c == U','; }, read_digits,
      found);
  scan(
      s, is_cn_char, is_cn_char,
      [](const std::u32string& run) { return cn_to_int(text::encode(run)); }, found);
  return found.marked ? found.marked : found.plain;
}

std::string notes_without_own_text(std::string_view notes, std::string_view own_note) {
  std::string note = text::trim(own_note);
  return text::erase_all(notes, note);
}

}  // namespace kestrano::portal
