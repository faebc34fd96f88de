/*
 * Converts between calendar dates, ISO text and a plain day count, leaving the calendar rules to
 * std::chrono. Parsed dates and today's date use the same epoch, so they can be compared or
 * subtracted directly. Today follows the machine's local time zone, while time stamps are in UTC.
 */
#include "civil_date.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kestrano::sim {

// Does not check the date: 2024-02-31 rolls over to March 2. Text from outside goes through
// parse_iso_date, which checks.
DayNumber day_from_ymd(int year, int month, int day) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                  std::chrono::day{static_cast<unsigned>(day)}}
      .time_since_epoch()
      .count();
}

std::optional<DayNumber> parse_iso_date(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The extra %c catches leftovers that the length check lets through: "2024-1-1ab" has 10
  // characters but gives four conversions.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
    return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year{y},
                                  std::chrono::month{static_cast<unsigned>(m)},
                                  std::chrono::day{static_cast<unsigned>(d)}};
  // Refuses well-formed text that names no real day, such as 2023-02-29.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd}.time_since_epoch().count();
}

std::string format_iso_date(DayNumber day) {
  std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

DayNumber local_today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return day_from_ymd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string utc_timestamp_now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms));
  return buf;
}

}  // namespace kestrano::sim
