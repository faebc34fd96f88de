/*
 * Checks how the next firing is found for one schedule entry and for a whole list. Each case gives
 * a fixed local time, so no clock is involved. For a list, next_fire_time gives the moment and
 * next_entry_index the entry it belongs to, and both must agree when nothing will fire.
 */
#include "automation/next_fire.h"

#include <gtest/gtest.h>

namespace kestrano::automation {
namespace {

ScheduleEntry entry(const std::string& time, std::vector<int> days, bool enabled = true) {
  ConfigMap map = {{"enabled", enabled}, {"time", time}, {"weekdays", days}};
  return ScheduleEntry::from_map(map);
}

const std::vector<int> WORKDAYS = {0, 1, 2, 3, 4};

// The result must be later than now, so an entry due this very second moves on to its next day.
// With Monday as the only weekday and 08:00 just passed, the search has to reach a full seven days
// ahead. "8:5" is read as 08:05, and 2026-01-01 is a Thursday, weekday 3. Weekdays outside 0 to 6
// are ignored, not wrapped around.
TEST(NextFireTime, StrictlyLaterOnAListedWeekday) {
  struct Case {
    const char* what;
    ScheduleEntry entry;
    LocalDateTime now;
    std::optional<LocalDateTime> next;
  };
  // 2025-03-15 is a Saturday, 2025-03-17 a Monday.
  const Case cases[] = {
      {"weekend to Monday",
       entry("08:00", WORKDAYS),
       {2025, 3, 15, 9, 0, 0},
       LocalDateTime{2025, 3, 17, 8, 0, 0}},
      {"later the same day",
       entry("08:00", WORKDAYS),
       {2025, 3, 17, 7, 59, 30},
       LocalDateTime{2025, 3, 17, 8, 0, 0}},
      {"just after today's",
       entry("08:00", WORKDAYS),
       {2025, 3, 17, 8, 0, 10},
       LocalDateTime{2025, 3, 18, 8, 0, 0}},
      {"exactly due is not next",
       entry("08:00", WORKDAYS),
       {2025, 3, 17, 8, 0, 0},
       LocalDateTime{2025, 3, 18, 8, 0, 0}},
      {"lone weekday passed",
       entry("08:00", {0}),
       {2025, 3, 17, 8, 1, 0},
       LocalDateTime{2025, 3, 24, 8, 0, 0}},
      {"across the year",
       entry("8:5", {3}),
       {2025, 12, 31, 12, 0, 0},
       LocalDateTime{2026, 1, 1, 8, 5, 0}},
      {"disabled", entry("08:00", WORKDAYS, false), {2025, 3, 17, 7, 0, 0}, std::nullopt},
      {"bad time", entry("25:00", WORKDAYS), {2025, 3, 17, 7, 0, 0}, std::nullopt},
      {"no weekday", entry("08:00", {}), {2025, 3, 17, 7, 0, 0}, std::nullopt},
      {"only invalid weekdays", entry("08:00", {7, -1}), {2025, 3, 17, 7, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(next_fire_time_for(c.entry, c.now), c.next) << c.what;
}

// A missing time falls back to 08:00, unlike a malformed one such as "25:00", which keeps the
// entry from ever firing.
TEST(NextFireTime, AbsentTimeMeansEightOClock) {
  const ScheduleEntry e =
      ScheduleEntry::from_map({{"enabled", true}, {"weekdays", ConfigMap::array({0})}});
  EXPECT_EQ(next_fire_time_for(e, {2025, 3, 17, 6, 0, 0}), (LocalDateTime{2025, 3, 17, 8, 0, 0}));
}

TEST(NextFireTime, EarliestOverTheList) {
  const LocalDateTime monday_noon{2025, 3, 17, 12, 0, 0};
  const std::vector<ScheduleEntry> entries = {
      entry("09:00", {1}),                              // Tuesday 09:00
      entry("13:00", {0}, false),                       // earliest, but off
      entry("18:00", {0}),                              // Monday 18:00
      entry("25:00", {0}),        entry("18:00", {0}),  // same time, later in the list
  };
  EXPECT_EQ(next_fire_time(entries, monday_noon), (LocalDateTime{2025, 3, 17, 18, 0, 0}));
  // The index counts the whole list, including the disabled entry at 1 and the invalid one at 3.
  // Entries 2 and 4 are both due at 18:00, and the earlier in the list wins.
  EXPECT_EQ(next_entry_index(entries, monday_noon), 2u);
}

TEST(NextFireTime, NoneWithoutAnEntryThatFires) {
  const LocalDateTime now{2025, 3, 17, 12, 0, 0};
  EXPECT_EQ(next_fire_time({}, now), std::nullopt);
  EXPECT_EQ(next_entry_index({}, now), std::nullopt);
  // One entry is switched off, and the other has a time without a colon, which does not parse.
  const std::vector<ScheduleEntry> dead = {entry("08:00", WORKDAYS, false), entry("0800", {0})};
  EXPECT_EQ(next_fire_time(dead, now), std::nullopt);
  EXPECT_EQ(next_entry_index(dead, now), std::nullopt);
}

}  // namespace
}  // namespace kestrano::automation
