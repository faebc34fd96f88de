// Pace and webdriver::Wait on a fake clock: their bounds, which the pacing scale never shortens,
// the wait limit that does, and the first look, without sleeping for real.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "portal/pacing.h"
#include "webdriver/errors.h"
#include "webdriver/wait.h"

namespace kestrano::portal {
namespace {

using core::FakeClock;
using seconds = std::chrono::duration<double>;

class FakeTime : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  const std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();

  void TearDown() override {
    // Everything above ran on the fake clock: no real pause of any length.
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::milliseconds(500));
  }
};

TEST_F(FakeTime, PollThatNeverSucceedsEndsAtItsWholeBoundWhateverTheScale) {
  struct Case {
    double scale, timeout, interval;
    std::optional<double> limit;
    double slept;  // the bound: the timeout as given, cut only by the wait limit
    int looks;
  };
  const Case cases[] = {
      {1.0, 2, 0.5, std::nullopt, 2.0, 5},    // 0, 0.5, 1, 1.5, 2
      {0.1, 3, 0.5, std::nullopt, 3.0, 61},   // the whole 3 s, looked at every 0.05 s
      {0.01, 2, 1, std::nullopt, 2.0, 201},   // 10 ms pauses, still the whole bound
      {0.1, 30, 0.5, 1.5, 1.5, 31},           // a test's wait limit cuts the bound
      {1.0, 0.5, 0.3, 2.0, 0.5, 3},           // a limit above the bound changes nothing
      {0.1, 0, 0.5, std::nullopt, 0.0, 1},    // no time at all: still one look
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " timeout " << c.timeout);
    auto fake = std::make_shared<FakeClock>();
    const Pace pace(c.scale, fake, c.limit);
    int looks = 0;
    EXPECT_FALSE(pace.poll(c.timeout, c.interval, [&] {
      ++looks;
      return false;
    }));
    EXPECT_EQ(looks, c.looks);
    EXPECT_NEAR(fake->slept().count(), c.slept, 1e-6);
  }
}

TEST(PaceSettings, OnlyAPositiveWaitLimitSettingCutsTheBounds) {
  const struct {
    const char* browser;
    double slept;  // by a poll of 10 s that never succeeds
  } cases[] = {
      {R"({})", 10.0},
      {R"({"pace_scale": 0.1, "wait_limit": 2})", 2.0},
      {R"({"wait_limit": 0})", 10.0},
      {R"({"wait_limit": "soon"})", 10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.browser);
    const ConfigMap config = {{"browser", ConfigMap::parse(c.browser)}};
    auto fake = std::make_shared<FakeClock>();
    Pace::from_config(config, fake).poll(10, 1, [] { return false; });
    EXPECT_NEAR(fake->slept().count(), c.slept, 1e-6);
  }
}

TEST_F(FakeTime, PollStopsAtTheFirstYesAndSleepIsScaled) {
  const Pace pace(0.5, clock);
  int looks = 0;
  EXPECT_TRUE(pace.poll(10, 0.2, [&] { return ++looks == 3; }));
  EXPECT_EQ(looks, 3);
  EXPECT_NEAR(clock->slept().count(), 2 * 0.1, 1e-9);
  pace.sleep(4);
  EXPECT_NEAR(clock->slept().count(), 0.2 + 2.0, 1e-9);
}

TEST_F(FakeTime, WatchLooksEveryFiftyMillisecondsWhateverTheScale) {
  struct Case {
    double scale, timeout;
    double slept;
    int looks;
  };
  const Case cases[] = {
      {1.0, 1, 1.0, 21},   // 50 ms pauses where poll() would wait its whole interval
      {0.1, 3, 3.0, 301},  // 5 ms scaled, kept at the 10 ms floor; the bound is not scaled
      {0.0, 2, 2.0, 201},  // neither is it at scale 0
      {2.0, 1, 1.0, 21},   // a slower scale still looks every 50 ms, within the same bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale);
    auto fake = std::make_shared<FakeClock>();
    int looks = 0;
    EXPECT_FALSE(Pace(c.scale, fake).watch(c.timeout, [&] {
      ++looks;
      return false;
    }));
    EXPECT_EQ(looks, c.looks);
    EXPECT_NEAR(fake->slept().count(), c.slept, 1e-6);
  }
}

TEST_F(FakeTime, ObserverHearsWhereEachBoundedWaitRanAndHowLong) {
  std::vector<WaitRecord> heard;
  Pace pace(1.0, clock);
  pace.set_observer(
      std::make_shared<const WaitObserver>([&](const WaitRecord& r) { heard.push_back(r); }));
  int looks = 0;
  const int line = __LINE__ + 1;
  EXPECT_TRUE(pace.watch(10, [&] { return ++looks == 3; }));
  EXPECT_FALSE(pace.poll(1, 0.5, [] { return false; }));
  pace.sleep(2);  // a fixed wait is no bounded wait
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].site, "clock_waits_test.cpp:" + std::to_string(line));
  EXPECT_NEAR(heard[0].seconds, 0.1, 1e-9);
  EXPECT_TRUE(heard[0].met);
  EXPECT_NEAR(heard[1].seconds, 1.0, 1e-9);
  EXPECT_FALSE(heard[1].met);
}

TEST_F(FakeTime, WaitTimesOutAfterItsTimeoutAndAlwaysLooksOnce) {
  struct Case {
    double timeout, poll;
    int looks;
    double slept;
  };
  for (const Case& c : {Case{2, 0.5, 5, 2.0}, Case{0, 0.5, 1, 0.0}}) {
    auto fake = std::make_shared<FakeClock>();
    const webdriver::Wait wait(c.timeout, c.poll, fake);
    int looks = 0;
    EXPECT_THROW(wait.until(
                     [&] {
                       ++looks;
                       return false;
                     },
                     "never"),
                 webdriver::TimeoutError);
    EXPECT_EQ(looks, c.looks) << c.timeout;
    EXPECT_NEAR(fake->slept().count(), c.slept, 1e-9) << c.timeout;
  }
}

TEST_F(FakeTime, WaitTreatsAMissingElementAsNotYet) {
  const webdriver::Wait wait(10, 0.25, clock);
  int looks = 0;
  const std::string found = wait.until([&]() -> std::string {
    if (++looks < 3) throw webdriver::NoSuchElementError("no such element", "not yet");
    return "there";
  });
  EXPECT_EQ(found, "there");
  EXPECT_EQ(looks, 3);
  EXPECT_NEAR(clock->slept().count(), 0.5, 1e-9);
}

}  // namespace
}  // namespace kestrano::portal
