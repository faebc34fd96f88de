/*
 * Checks the queue that keeps schedule firings until they can be run. Firings go in through hold
 * and come out of take oldest first; take also discards those that waited too long and can name
 * them to the caller. Waiting time is moved by a fake clock shared with the queue.
 */
#include <gtest/gtest.h>

#include "automation/schedule_clock.h"
#include "locale_fixture.h"

namespace kestrano::automation {
namespace {

using std::chrono::minutes;

// Builds a firing in December 2026 with identity and key derived from the entry. The time text
// must be valid, because the parsed time is dereferenced unchecked.
Firing firing(const std::string& time, int day) {
  Firing f;
  f.entry = ScheduleEntry::from_map(
      {{"enabled", true}, {"time", time}, {"weekdays", ConfigMap::array({0})}});
  f.identity = entry_identity(f.entry);
  f.key = {2026, 12, day, f.entry.time->hour, f.entry.time->minute};
  return f;
}

class HeldFiringsTest : public SourceLocaleTest {
 protected:
  // Must stay declared before held_, which is initialised from it.
  std::shared_ptr<core::FakeClock> clock_ = std::make_shared<core::FakeClock>();
  HeldFirings held_{clock_};
};

TEST_F(HeldFiringsTest, ReleasesInFiringOrder) {
  EXPECT_EQ(held_.take(), std::nullopt);
  held_.hold(firing("08:00", 21));
  held_.hold(firing("09:00", 21));
  EXPECT_EQ(held_.size(), 2u);
  EXPECT_EQ(held_.take()->entry.time_text, "08:00");
  EXPECT_EQ(held_.take()->entry.time_text, "09:00");
  EXPECT_TRUE(held_.empty());
}

TEST_F(HeldFiringsTest, DropsAndNamesFiringsHeldTooLong) {
  held_.hold(firing("08:00", 21));
  clock_->advance(minutes(30));
  held_.hold(firing("08:30", 21));
  clock_->advance(minutes(30));
  held_.hold(firing("09:00", 21));
  // The first has now waited a second over the limit.
  clock_->advance(std::chrono::seconds(1));
  std::vector<std::string> dropped;
  // At this point the three have waited 60 minutes and 1 second, 30 minutes and 1 second, and 1
  // second. One call drops the first and returns the second.
  const auto next = held_.take(&dropped);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->entry.time_text, "08:30");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], "2026-12-21 08:00  08:00  一  感謝函（全自動）");
  EXPECT_EQ(held_.size(), 1u);
}

TEST_F(HeldFiringsTest, TheLimitRunsOnTheMonotonicClock) {
  held_.hold(firing("08:00", 21));
  // A wall clock jump of five hours must not age the firing. Exactly 60 minutes is still within
  // the limit; the 61 below are not.
  clock_->set_wall(clock_->wall_now() + std::chrono::hours(5));
  clock_->advance(minutes(60));
  EXPECT_TRUE(held_.take());

  held_.hold(firing("08:00", 22));
  clock_->advance(minutes(61));
  EXPECT_EQ(held_.take(), std::nullopt);
  EXPECT_TRUE(held_.empty());
}

TEST_F(HeldFiringsTest, DropAllSaysHowMany) {
  held_.hold(firing("08:00", 21));
  held_.hold(firing("09:00", 21));
  EXPECT_EQ(held_.drop_all(), 2u);
  EXPECT_TRUE(held_.empty());
  EXPECT_EQ(held_.take(), std::nullopt);
}

}  // namespace
}  // namespace kestrano::automation
