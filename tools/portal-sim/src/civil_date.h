#pragma once
#include <optional>
#include <string>

namespace kestrano::sim {

// A calendar day as a count of days since 1970-01-01 (proleptic Gregorian).
using DayNumber = long;

DayNumber day_from_ymd(int year, int month, int day);
// "YYYY-MM-DD" -> day number; nullopt when malformed or not a real date.
std::optional<DayNumber> parse_iso_date(const std::string& text);
std::string format_iso_date(DayNumber day);
DayNumber local_today();
// Now as ISO 8601 UTC with milliseconds, for record time stamps.
std::string utc_timestamp_now();

}  // namespace kestrano::sim
