/*
 * Checks the clock that turns schedule entries into firings. Each tick reads the list through a
 * callback, compares it with the local time and returns what is due in the current minute, after
 * noting it in a JSON record. The tests set a fake wall clock, call tick and look at the firings
 * and the record file. That record, together with what the clock remembers in memory, is what
 * keeps an entry from firing twice for the same local minute.
 */
#include "automation/schedule_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrano::automation {
namespace {

using testing::file_text;
using testing::write_text;

// 2026-12-21 is a Monday.
constexpr LocalDateTime MONDAY{2026, 12, 21};

LocalDateTime on(LocalDateTime day, int hour, int minute, int second) {
  day.hour = hour;
  day.minute = minute;
  day.second = second;
  return day;
}

ScheduleEntry entry(const std::string& time, std::vector<int> days, const std::string& task,
                    bool enabled = true) {
  return ScheduleEntry::from_map(
      {{"enabled", enabled}, {"time", time}, {"weekdays", days}, {"task", task}});
}

const std::vector<int> WORKDAYS = {0, 1, 2, 3, 4};

class ScheduleClockTest : public ::testing::Test {
 protected:
  // Takes the time as UTC, and make_clock converts with utc_local, so the clock under test sees
  // exactly these numbers whatever the machine's zone.
  void at(const LocalDateTime& t) { clock_->set_wall(utc_instant(t)); }
  // The list is read through the callback, so a later change to list_ reaches a clock that already
  // exists. All clocks made here share one record file, so making a second one acts as a restart.
  ScheduleClock make_clock() {
    return ScheduleClock([this] { return list_; }, state_, clock_, utc_local);
  }
  // Runs a real tick, so calling it uses up the firings it returns.
  std::vector<std::string> fired_tasks(ScheduleClock& c) {
    std::vector<std::string> tasks;
    for (const auto& f : c.tick()) tasks.push_back(f.entry.task);
    return tasks;
  }
  nlohmann::json record() const { return nlohmann::json::parse(file_text(state_)); }

  // Declared before state_, whose path is built from it.
  testing::TempDir dir_;
  std::filesystem::path state_ = dir_.path() / "schedule_state.json";
  std::shared_ptr<core::FakeClock> clock_ = std::make_shared<core::FakeClock>();
  std::vector<ScheduleEntry> list_;
};

using Tasks = std::vector<std::string>;

TEST_F(ScheduleClockTest, FiresOnceInItsMinute) {
  list_ = {entry("08:00", WORKDAYS, "a")};
  ScheduleClock c = make_clock();
  at(on(MONDAY, 8, 0, 5));
  const auto firings = c.tick();
  ASSERT_EQ(firings.size(), 1u);
  EXPECT_EQ(firings[0].identity, entry_identity(list_[0]));
  EXPECT_EQ(firings[0].key, (FireKey{2026, 12, 21, 8, 0}));
  // Thirty seconds later the same minute is still due, but its key is already noted.
  at(on(MONDAY, 8, 0, 35));
  EXPECT_TRUE(c.tick().empty());
}

TEST_F(ScheduleClockTest, NothingOutsideTheDueMinuteOrWeekdayOrWhenOff) {
  struct Case {
    const char* what;
    ScheduleEntry entry;
    LocalDateTime now;
  };
  // The due window is the whole minute from 08:00:00 up to, but not including, 08:01:00. Five days
  // after Monday is a Saturday.
  const Case cases[] = {
      {"a second early", entry("08:00", WORKDAYS, "a"), on(MONDAY, 7, 59, 59)},
      {"a minute late", entry("08:00", WORKDAYS, "a"), on(MONDAY, 8, 1, 0)},
      {"Saturday", entry("08:00", WORKDAYS, "a"), on(add_days(MONDAY, 5), 8, 0, 5)},
      {"off", entry("08:00", WORKDAYS, "a", false), on(MONDAY, 8, 0, 5)},
      {"no weekday", entry("08:00", {}, "a"), on(MONDAY, 8, 0, 5)},
  };
  for (const auto& c : cases) {
    list_ = {c.entry};
    ScheduleClock clock = make_clock();
    at(c.now);
    EXPECT_TRUE(clock.tick().empty()) << c.what;
  }
}

TEST_F(ScheduleClockTest, ARestartInTheSameMinuteFiresNothing) {
  list_ = {entry("08:00", WORKDAYS, "a")};
  at(on(MONDAY, 8, 0, 5));
  ScheduleClock first = make_clock();
  EXPECT_EQ(fired_tasks(first), Tasks{"a"});

  at(on(MONDAY, 8, 0, 40));
  // The new clock has no memory of the first, so only the record file can hold it back. The day
  // after has another key and fires normally.
  ScheduleClock restarted = make_clock();
  EXPECT_TRUE(restarted.tick().empty());
  at(on(add_days(MONDAY, 1), 8, 0, 5));
  EXPECT_EQ(fired_tasks(restarted), Tasks{"a"});
}

TEST_F(ScheduleClockTest, AClockSetBackFiresNothing) {
  list_ = {entry("08:00", WORKDAYS, "a")};
  ScheduleClock c = make_clock();
  at(on(MONDAY, 8, 0, 5));
  EXPECT_EQ(fired_tasks(c), Tasks{"a"});
  at(on(MONDAY, 8, 1, 0));
  EXPECT_TRUE(c.tick().empty());
  // The clock has already seen 08:01, so remembering only the latest minute would not be enough:
  // the key of 08:00 must still be known.
  at(on(MONDAY, 8, 0, 10));
  EXPECT_TRUE(c.tick().empty());
}

TEST_F(ScheduleClockTest, TheRepeatedHourWhenSummerTimeEndsFiresOnce) {
  // Central Europe: on 2025-10-26 local 02:30 comes at 00:30 UTC and again at 01:30 UTC.
  std::vector<LocalDateTime> seen;
  Tasks fired;
  {
    // The zone is one hour ahead of UTC, and two in summer, which ends on the last Sunday of
    // October at 03:00. So 00:30 UTC plus two hours and 01:30 UTC plus one hour both read 02:30.
    // Keys hold local time, so the two instants share one key and the second does not fire.
    testing::ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    ::tzset();
    list_ = {entry("02:30", {6}, "a")};
    ScheduleClock c([this] { return list_; }, state_, clock_, system_local);
    for (const LocalDateTime utc :
         {LocalDateTime{2025, 10, 26, 0, 30, 10}, LocalDateTime{2025, 10, 26, 1, 30, 10}}) {
      clock_->set_wall(utc_instant(utc));
      seen.push_back(c.local_now());
      for (const auto& f : c.tick()) fired.push_back(f.entry.task);
    }
  }
  ::tzset();
  EXPECT_EQ(seen,
            (std::vector<LocalDateTime>{{2025, 10, 26, 2, 30, 10}, {2025, 10, 26, 2, 30, 10}}));
  EXPECT_EQ(fired, Tasks{"a"});
}

TEST_F(ScheduleClockTest, EntriesDueTogetherFireInListOrderAndNotAgainWhenReordered) {
  list_ = {entry("08:00", WORKDAYS, "a"), entry("08:00", {0}, "b")};
  ScheduleClock c = make_clock();
  at(on(MONDAY, 8, 0, 5));
  EXPECT_EQ(fired_tasks(c), (Tasks{"a", "b"}));
  // Firings are remembered by entry identity and not by position, so swapping the list makes
  // neither entry look new.
  std::swap(list_[0], list_[1]);
  at(on(MONDAY, 8, 0, 35));
  EXPECT_TRUE(c.tick().empty());
}

TEST_F(ScheduleClockTest, ToggledOffAndOnInTheDueMinuteDoesNotFireAgain) {
  list_ = {entry("08:00", WORKDAYS, "a")};
  ScheduleClock c = make_clock();
  at(on(MONDAY, 8, 0, 5));
  EXPECT_EQ(fired_tasks(c), Tasks{"a"});
  // The tick with the entry switched off must not forget its firing, or switching it on again
  // would repeat the task within the same minute.
  list_ = {entry("08:00", WORKDAYS, "a", false)};
  at(on(MONDAY, 8, 0, 20));
  EXPECT_TRUE(c.tick().empty());
  list_ = {entry("08:00", WORKDAYS, "a", true)};
  at(on(MONDAY, 8, 0, 40));
  EXPECT_TRUE(c.tick().empty());
}

TEST_F(ScheduleClockTest, ABadEntryNeverKeepsLaterOnesFromFiring) {
  // The bad entries have an impossible hour, a time without a colon, weekdays given as a string,
  // and a list in place of a map. Each must yield an entry that does not fire, without an
  // exception that would stop the loop before the last one.
  list_ = {entry("25:00", WORKDAYS, "bad time"), entry("0800", WORKDAYS, "no colon"),
           ScheduleEntry::from_map({{"enabled", true}, {"weekdays", "0"}, {"task", "no days"}}),
           ScheduleEntry::from_map(ConfigMap::array({1, 2})), entry("08:00", WORKDAYS, "good")};
  ScheduleClock c = make_clock();
  at(on(MONDAY, 8, 0, 5));
  EXPECT_EQ(fired_tasks(c), Tasks{"good"});
}

TEST_F(ScheduleClockTest, AListThatCannotBeReadFiresNothingAndTheClockGoesOn) {
  bool broken = true;
  ScheduleClock c(
      [&]() -> std::vector<ScheduleEntry> {
        if (broken) throw std::runtime_error("disk gone");
        return {entry("08:00", WORKDAYS, "a")};
      },
      state_, clock_, utc_local);
  at(on(MONDAY, 8, 0, 5));
  std::vector<Firing> firings;
  // An exception from the list callback must not leave tick. Nothing is noted as fired for that
  // minute, so once the list is readable again at 08:00:35 the entry still fires.
  EXPECT_NO_THROW(firings = c.tick());
  EXPECT_TRUE(firings.empty());
  broken = false;
  at(on(MONDAY, 8, 0, 35));
  EXPECT_EQ(fired_tasks(c), Tasks{"a"});
}

TEST_F(ScheduleClockTest, WritesTheRecordBeforeTickReturns) {
  // The second entry carries its own id, which serves as its identity in the record. Its time
  // "8:0" gives the same key numbers as "08:00".
  list_ = {entry("08:00", WORKDAYS, "a"),
           ScheduleEntry::from_map({{"enabled", true},
                                    {"time", "8:0"},
                                    {"weekdays", ConfigMap::array({0})},
                                    {"id", "morning"}})};
  ScheduleClock c = make_clock();
  at(on(MONDAY, 8, 0, 5));
  // The record is compared straight after this one tick. Writing it before the firings are handed
  // out means that a crash while a task runs cannot make it fire again after a restart.
  ASSERT_EQ(c.tick().size(), 2u);
  const auto monday_eight = nlohmann::json::array({nlohmann::json::array({2026, 12, 21, 8, 0})});
  nlohmann::json expected = {{"version", 1}, {"fired", nlohmann::json::object()}};
  expected["fired"][entry_identity(list_[0])] = monday_eight;
  expected["fired"]["morning"] = monday_eight;
  EXPECT_EQ(record(), expected);
}

TEST_F(ScheduleClockTest, KeepsTheNewestKeysOfEachEntry) {
  list_ = {entry("08:00", {0, 1, 2, 3, 4, 5, 6}, "a")};
  ScheduleClock c = make_clock();
  // Twenty daily firings, weekends included, run from 21 December to 9 January.
  for (int day = 0; day < 20; ++day) {
    at(on(add_days(MONDAY, day), 8, 0, 5));
    ASSERT_EQ(c.tick().size(), 1u) << day;
  }
  const auto keys = record()["fired"][entry_identity(list_[0])];
  ASSERT_EQ(keys.size(), FIRE_KEYS_KEPT);
  // If n keys are kept, those of days 20 - n to 19 remain, so the oldest lies 20 - n days after
  // the first Monday. Keys are stored oldest first.
  const LocalDateTime oldest = add_days(MONDAY, 20 - static_cast<int>(FIRE_KEYS_KEPT));
  EXPECT_EQ(keys.front(), nlohmann::json::array({oldest.year, oldest.month, oldest.day, 8, 0}));
  EXPECT_EQ(keys.back(), nlohmann::json::array({2027, 1, 9, 8, 0}));
}

TEST_F(ScheduleClockTest, AnUnreadableRecordCountsAsEmptyAndIsRewritten) {
  // The three texts are broken JSON, a "fired" of the wrong type and a top level that is no
  // object. Each round overwrites the record of the one before, which would otherwise hold the
  // firing back.
  for (const char* broken : {"{not json", R"({"version": 1, "fired": []})", "[]"}) {
    write_text(state_, broken);
    list_ = {entry("08:00", WORKDAYS, "a")};
    ScheduleClock c = make_clock();
    at(on(MONDAY, 8, 0, 5));
    EXPECT_EQ(fired_tasks(c), Tasks{"a"}) << broken;
    EXPECT_EQ(record()["fired"][entry_identity(list_[0])],
              nlohmann::json::array({nlohmann::json::array({2026, 12, 21, 8, 0})}))
        << broken;
  }
}

TEST_F(ScheduleClockTest, AFailingDiskStillNeverFiresTwiceInOneRun) {
  write_text(dir_.path() / "not-a-folder", "x");
  list_ = {entry("08:00", WORKDAYS, "a")};
  // The record's parent is a regular file, so saving cannot succeed. The entry must still fire,
  // and memory alone must stop the second tick.
  ScheduleClock c([this] { return list_; }, dir_.path() / "not-a-folder" / "schedule_state.json",
                  clock_, utc_local);
  at(on(MONDAY, 8, 0, 5));
  EXPECT_EQ(fired_tasks(c), Tasks{"a"});
  at(on(MONDAY, 8, 0, 35));
  EXPECT_TRUE(c.tick().empty());
}

TEST_F(ScheduleClockTest, ForgetsEntriesThatLeftTheListAfterTwoDays) {
  const ScheduleEntry a = entry("08:00", WORKDAYS, "a");
  const ScheduleEntry b = entry("08:00", WORKDAYS, "b");
  list_ = {a, b};
  ScheduleClock c = make_clock();
  at(on(MONDAY, 8, 0, 5));
  EXPECT_EQ(fired_tasks(c), (Tasks{"a", "b"}));

  // Taken out and put back within the minute (an edit on the phone): still remembered.
  list_ = {b};
  at(on(MONDAY, 8, 0, 20));
  EXPECT_TRUE(c.tick().empty());
  list_ = {a, b};
  at(on(MONDAY, 8, 0, 40));
  EXPECT_TRUE(c.tick().empty());

  // Neither of the first two entries is listed on Tuesday, 25 hours after they fired. That is
  // within two days, so their keys must stay.
  list_ = {entry("09:00", {3}, "b")};
  at(on(add_days(MONDAY, 1), 9, 0, 0));
  c.tick();
  EXPECT_TRUE(record()["fired"].contains(entry_identity(a)));

  list_ = {b};
  // Thursday 07:00 is 71 hours after the firing. Nothing is due then, so the tick has to clean up
  // and rewrite the record even without a new firing.
  at(on(add_days(MONDAY, 3), 7, 0, 0));
  c.tick();
  EXPECT_FALSE(record()["fired"].contains(entry_identity(a)));
  // This key is just as old, but its entry is back in the list, and age alone does not remove it.
  EXPECT_TRUE(record()["fired"].contains(entry_identity(b)));
}

}  // namespace
}  // namespace kestrano::automation
