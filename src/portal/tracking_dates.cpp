/*
 * Recognises dates in form text, works out which order and separator the portal uses, and does day
 * arithmetic to produce the start of a query range. Text passes through split_date, which checks
 * only the shape; parse_date then applies a DateFormat and checks the calendar. Arithmetic goes
 * through a day number counted from 1970-01-01, so month ends and leap years need no special
 * cases. range_start_text joins these steps and writes its result in the detected format.
 */
#include "portal/tracking_dates.h"

#include <cctype>
#include <ctime>

#include "core/text.h"
#include "portal/portal_text.h"

namespace kestrano::portal {
namespace {

// The digits stay text because their count matters: four digits in a mean year first.
struct Parts {
  std::string a, b, c;
  char sep = 0;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t digit_run(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && is_digit(s[j])) ++j;
  return j - i;
}

// Three numbers of 1-4, 1-2 and 2-4 digits; `same_sep` requires one repeated separator.
std::optional<Parts> split_date(std::string_view s, bool same_sep) {
  Parts p;
  std::size_t n1 = digit_run(s, 0);
  if (n1 < 1 || n1 > 4 || n1 >= s.size()) return std::nullopt;
  char s1 = s[n1];
  // When the text ends right after the separator, i2 equals s.size() and digit_run returns 0,
  // which the next test rejects.
  std::size_t i2 = n1 + 1, n2 = digit_run(s, i2);
  if ((s1 != '/' && s1 != '-') || n2 < 1 || n2 > 2 || i2 + n2 >= s.size()) return std::nullopt;
  char s2 = s[i2 + n2];
  std::size_t i3 = i2 + n2 + 1, n3 = digit_run(s, i3);
  // The third number must reach the end of the text, so a date followed by a time is refused.
  if ((s2 != '/' && s2 != '-') || n3 < 2 || n3 > 4 || i3 + n3 != s.size()) return std::nullopt;
  if (same_sep && s1 != s2) return std::nullopt;
  p.a = std::string(s.substr(0, n1));
  p.b = std::string(s.substr(i2, n2));
  p.c = std::string(s.substr(i3, n3));
  p.sep = s1;
  return p;
}

// Days since 1970-01-01, negative before it. Years are counted from March, which puts the leap day
// last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
// 135080 - 719468 gives 0.
long long days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of days_from_civil. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day
// 1, month 1 and year 1969 + 1.
CivilDate civil_from_days(long long z) {
  z += 719468;
  // Integer division rounds toward zero, so negative values are shifted first to land in the
  // earlier era.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

std::string pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Word test for "dt": no ASCII letter directly before or after.
bool has_dt_word(std::string_view s) {
  for (std::size_t p = s.find("dt"); p != std::string_view::npos; p = s.find("dt", p + 1)) {
    // Digits and underscores count as word borders: "start_dt1" matches, while "width" does not.
    bool before = p > 0 && std::isalpha(static_cast<unsigned char>(s[p - 1]));
    bool after = p + 2 < s.size() && std::isalpha(static_cast<unsigned char>(s[p + 2]));
    if (!before && !after) return true;
  }
  return false;
}

bool has_plain_date(std::string_view s) {
  static const std::string_view excluded[] = {"up", "vali", "candi", "man"};
  // An excluded hit does not end the search: in "update_date" the first "date" follows "up" and is
  // skipped, the second is accepted.
  for (std::size_t p = s.find("date"); p != std::string_view::npos; p = s.find("date", p + 1)) {
    bool skip = false;
    for (auto e : excluded)
      if (p >= e.size() && s.substr(p - e.size(), e.size()) == e) skip = true;
    if (!skip) return true;
  }
  return false;
}

}  // namespace

bool looks_like_date(std::string_view value) {
  // Mixed separators such as "1/2-2024" pass here, although parse_date refuses them.
  return split_date(text::trim(value), false).has_value();
}

bool looks_like_date_field_name(std::string_view name_id_class) {
  const std::string s = core::text::ascii_lower(name_id_class);
  return text::contains(s, "datepicker") || has_plain_date(s) || text::contains(s, "calendar") ||
         has_dt_word(s);
}

DateFormat detect_date_format(const std::vector<std::string>& values) {
  for (const auto& raw : values) {
    auto p = split_date(text::trim(raw), true);
    if (!p) continue;
    // Tested before the comparisons with 12, or the year 2024 would be taken for a day.
    // "03/04/2024" fits two orders and is passed over; "25/04/2024" settles day first,
    // "04/25/2024" month first.
    if (p->a.size() == 4) return {DateOrder::YMD, p->sep};
    if (std::stoi(p->a) > 12) return {DateOrder::DMY, p->sep};
    if (std::stoi(p->b) > 12) return {DateOrder::MDY, p->sep};
  }
  return {};
}

std::optional<CivilDate> parse_date(std::string_view value, const DateFormat& format) {
  auto p = split_date(text::trim(value), true);
  if (!p || p->sep != format.separator) return std::nullopt;
  CivilDate d;
  switch (format.order) {
    case DateOrder::YMD:
      // Under year-first order "24/03/2024" is refused because its long number is last, while
      // "24/03/05" is read as 2024-03-05.
      if (p->a.size() < 4 && p->c.size() > 2) return std::nullopt;
      d = {std::stoi(p->a), std::stoi(p->b), std::stoi(p->c)};
      break;
    case DateOrder::DMY:
      d = {std::stoi(p->c), std::stoi(p->b), std::stoi(p->a)};
      break;
    case DateOrder::MDY:
      d = {std::stoi(p->c), std::stoi(p->a), std::stoi(p->b)};
      break;
  }
  if (d.year < 100) d.year += 2000;
  // The month is checked before days_in_month is called, which relies on it being in range.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month))
    return std::nullopt;
  return d;
}

std::string format_date(const CivilDate& d, const DateFormat& f) {
  const std::string sep(1, f.separator);
  const std::string y = pad(d.year, 4), m = pad(d.month, 2), dd = pad(d.day, 2);
  switch (f.order) {
    case DateOrder::YMD:
      return y + sep + m + sep + dd;
    case DateOrder::MDY:
      return m + sep + dd + sep + y;
    case DateOrder::DMY:
      break;
  }
  return dd + sep + m + sep + y;
}

CivilDate add_days(const CivilDate& date, long long days) {
  // Going through day numbers carries over months and years: 2024-03-01 minus 1 day is 2024-02-29.
  return civil_from_days(days_from_civil(date.year, date.month, date.day) + days);
}

CivilDate today_local() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// The second field value is taken as the end date. With "01/03/2024", "31/03/2024" and 30 days
// back, the 31 settles day first and the result is "01/03/2024". An end that is missing, blank or
// unparsable is replaced by today.
std::string range_start_text(const std::vector<std::string>& field_values, int days_back,
                             const CivilDate& today) {
  const DateFormat format = detect_date_format(field_values);
  CivilDate base = today;
  if (field_values.size() >= 2 && !text::trim(field_values[1]).empty()) {
    if (auto end = parse_date(field_values[1], format)) base = *end;
  }
  return format_date(add_days(base, -days_back), format);
}

}  // namespace kestrano::portal
