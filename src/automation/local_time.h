#pragma once
// Local wall-clock date and time, apart from the time zone that produced it, so schedules can
// be computed and tested on any machine.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kestrano::automation {

struct LocalDateTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  auto operator<=>(const LocalDateTime&) const = default;
};

// 0 = Monday ... 6 = Sunday.
int weekday_of(const LocalDateTime& t);
// The same time of day `days` later (or earlier) on the calendar.
LocalDateTime add_days(const LocalDateTime& t, int days);
// "2025-03-17 08:00".
std::string format_local_minute(const LocalDateTime& t);

using ToLocal = std::function<LocalDateTime(std::chrono::system_clock::time_point)>;
// The machine's time zone (localtime_r).
LocalDateTime system_local(std::chrono::system_clock::time_point t);
// UTC, for tests.
LocalDateTime utc_local(std::chrono::system_clock::time_point t);
// The UTC instant of a civil date-time, for tests setting a fake clock ("Monday 08:00:05").
std::chrono::system_clock::time_point utc_instant(const LocalDateTime& t);

}  // namespace kestrano::automation
