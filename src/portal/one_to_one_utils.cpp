// Date entries and items of the one-to-one batch.
#include "portal/one_to_one_utils.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <stdexcept>

#include "core/text.h"
#include "portal/form_text.h"

namespace kestrano::portal {

using nlohmann::json;

// Turns the dates a user typed into batch items. An entry is split at separators, each piece is
// checked against the calendar and rewritten with two-digit day and month, and the resulting list
// is multiplied with the base items. So 1/3/2025 becomes 01/03/2025, while 29/02/2025 gives empty
// text, which the parser turns into an exception.
std::string canonical_day_month_year(const std::string& text) {
  static const std::regex pattern(R"((\d{1,2})/(\d{1,2})/(\d{4}))");
  std::smatch m;
  const std::string s = core::text::trim(text);
  if (!std::regex_match(s, m, pattern)) return {};
  const int day = std::stoi(m[1]), month = std::stoi(m[2]), year = std::stoi(m[3]);
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > days[month - 1] + (month == 2 && leap ? 1 : 0))
    return {};
  char out[40];
  std::snprintf(out, sizeof out, "%02d/%02d/%04d", day, month, year);
  return out;
}

// One malformed piece rejects the whole entry, so no partial list is returned.
std::vector<std::string> parse_one_to_one_dates(const std::string& raw_value) {
  const std::string raw = core::text::trim(raw_value);
  std::vector<std::string> dates;
  // A blank alone is no separator: "01/03/2025 02/03/2025" is one malformed piece.
  static const std::regex separators("(,|，|、|;|\r|\n)+");
  // Index -1 yields the text between separators. The iterator points into raw, which must stay
  // alive and unchanged.
  for (std::sregex_token_iterator it(raw.begin(), raw.end(), separators, -1), end; it != end;
       ++it) {
    const std::string piece = core::text::trim(it->str());
    if (piece.empty()) continue;
    const std::string date = canonical_day_month_year(piece);
    if (date.empty())
      throw std::invalid_argument("日期 " + quote_text(piece) + " 格式錯誤，請使用 DD/MM/YYYY");
    // Canonical forms are compared, so "1/3/2025, 01/03/2025" yields one date.
    if (std::find(dates.begin(), dates.end(), date) == dates.end()) dates.push_back(date);
  }
  if (dates.empty()) dates.emplace_back();
  return dates;
}

json expand_one_to_one_items(const json& base_items, const std::vector<std::string>& dates) {
  // Without dates, a single empty one keeps each base item in the result once.
  const std::vector<std::string> each = dates.empty() ? std::vector<std::string>{""} : dates;
  json items = json::array();
  for (const json& base : base_items) {
    for (const std::string& date : each) {
      json item = base;
      // Overwrites any date in the copy; the base stays unchanged. Two people and three dates give
      // six items, the first person's three first.
      item["date"] = date;
      items.push_back(std::move(item));
    }
  }
  return items;
}

json cross_chapter_meeting_details(const std::string& location, const std::string& topic) {
  const std::string place = core::text::trim(location), talk = core::text::trim(topic);
  // Trimming comes first, so text made only of blanks also gets the default.
  return {{"location", place.empty() ? DEFAULT_CROSS_CHAPTER_LOCATION : place},
          {"topic", talk.empty() ? DEFAULT_CROSS_CHAPTER_TOPIC : talk}};
}

}  // namespace kestrano::portal
