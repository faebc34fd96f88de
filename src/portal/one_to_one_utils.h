#pragma once
// Date entries and items of the one-to-one batch, without a browser.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrano::portal {

inline constexpr const char* DEFAULT_CROSS_CHAPTER_LOCATION = "雙方約定地點";
inline constexpr const char* DEFAULT_CROSS_CHAPTER_TOPIC = "交流彼此業務、合作機會與引薦需求";

// DD/MM/YYYY dates (two-digit day and month) in the order first given, without repeats; one
// empty text (today, the portal's default) when the entry names none. Throws
// std::invalid_argument with a message for the member when a date is malformed.
std::vector<std::string> parse_one_to_one_dates(const std::string& raw_value);
// Each base item once per date, person by person.
nlohmann::json expand_one_to_one_items(const nlohmann::json& base_items,
                                       const std::vector<std::string>& dates);
// {"location", "topic"}: the trimmed values, defaults where they are empty.
nlohmann::json cross_chapter_meeting_details(const std::string& location,
                                             const std::string& topic);
// A day/month/four-digit-year date with "/" as DD/MM/YYYY; empty when it is not a real date.
std::string canonical_day_month_year(const std::string& text);

}  // namespace kestrano::portal
