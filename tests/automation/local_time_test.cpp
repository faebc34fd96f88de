/*
 * Checks the calendar arithmetic on plain local date-times: weekday, adding days, formatting, and
 * conversion to and from instants. Tables of known dates cover leap years, year ends and days
 * before 1970, where negative counts must round down.
 */
#include "automation/local_time.h"

#include <gtest/gtest.h>
#include <time.h>

#include "support/scoped_env.h"

namespace kestrano::automation {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

TEST(LocalTime, WeekdayCountsFromMonday) {
  struct Case {
    LocalDateTime date;
    int weekday;
  };
  const Case cases[] = {
      {{1970, 1, 1}, 3},  {{1969, 12, 31}, 2}, {{2000, 2, 29}, 1},  {{2025, 3, 15}, 5},
      {{2025, 3, 17}, 0}, {{2025, 10, 26}, 6}, {{2026, 12, 21}, 0}, {{1900, 3, 1}, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(weekday_of(c.date), c.weekday) << format_local_minute(c.date);
}

TEST(LocalTime, AddDaysCrossesMonthsYearsAndLeapDays) {
  struct Case {
    LocalDateTime from;
    int days;
    LocalDateTime to;
  };
  // The time of day is carried over unchanged. The year 2100 is divisible by 100 but not by 400,
  // so it has no 29 February and the 28th leads to 1 March.
  const Case cases[] = {
      {{2024, 2, 28, 8, 30, 15}, 1, {2024, 2, 29, 8, 30, 15}},
      {{2023, 2, 28, 8, 30}, 1, {2023, 3, 1, 8, 30}},
      {{2025, 12, 31, 23, 59}, 1, {2026, 1, 1, 23, 59}},
      {{2025, 3, 1}, -1, {2025, 2, 28}},
      {{2025, 3, 17}, 7, {2025, 3, 24}},
      {{2100, 2, 28}, 1, {2100, 3, 1}},
      {{1970, 1, 1}, -1, {1969, 12, 31}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(add_days(c.from, c.days), c.to) << format_local_minute(c.from) << " " << c.days;
}

TEST(LocalTime, FormatsToTheMinute) {
  // Seconds are cut off, not rounded: 08:00:59 stays 08:00. The next case pads the year to four
  // digits.
  EXPECT_EQ(format_local_minute({2025, 3, 17, 8, 0, 59}), "2025-03-17 08:00");
  EXPECT_EQ(format_local_minute({987, 1, 2, 3, 4, 5}), "0987-01-02 03:04");
}

TEST(LocalTime, UtcRoundTripsAndDropsFractions) {
  EXPECT_EQ(utc_local(system_clock::time_point(seconds(1'800'000'000))),
            (LocalDateTime{2027, 1, 15, 8, 0, 0}));
  // One second before the epoch belongs to the previous day, so the day count must round down and
  // not towards zero.
  EXPECT_EQ(utc_local(system_clock::time_point(seconds(-1))),
            (LocalDateTime{1969, 12, 31, 23, 59, 59}));
  for (const LocalDateTime t :
       {LocalDateTime{2025, 3, 17, 8, 0, 5}, LocalDateTime{2024, 2, 29, 23, 59, 59},
        LocalDateTime{1960, 7, 4, 12, 0, 0}})
    EXPECT_EQ(utc_local(utc_instant(t)), t) << format_local_minute(t);
  EXPECT_EQ(utc_local(utc_instant({2025, 3, 17, 8, 0, 5}) + std::chrono::milliseconds(999)),
            (LocalDateTime{2025, 3, 17, 8, 0, 5}));
}

TEST(LocalTime, SystemLocalFollowsTheMachinesZone) {
  LocalDateTime local;
  {
    // POSIX zone strings count westwards, so TST-8 is eight hours ahead of UTC and 23:30 becomes
    // 07:30 the next day. tzset has to follow both the change and its undoing, or the C library
    // could keep the former zone.
    testing::ScopedEnv zone("TZ", "TST-8");
    ::tzset();
    local = system_local(utc_instant({2025, 3, 16, 23, 30, 0}));
  }
  ::tzset();
  EXPECT_EQ(local, (LocalDateTime{2025, 3, 17, 7, 30, 0}));
}

}  // namespace
}  // namespace kestrano::automation
