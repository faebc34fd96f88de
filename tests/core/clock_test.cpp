// The fake clock moves only when slept on or told to; a stop event ends real waits at once.
#include "core/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace kestrano::core {
namespace {

using namespace std::chrono_literals;

TEST(FakeClock, SleepingAndWaitingMoveBothClocksAtOnce) {
  FakeClock clock;
  const auto start = clock.now();
  const auto wall = clock.wall_now();
  const auto real = std::chrono::steady_clock::now();
  clock.sleep_for(90s);
  StopEvent stop;
  // Nobody sets the event, so the wait runs its full 30 s and returns false; with the 90 s slept
  // before, both clocks have moved 120 s.
  EXPECT_FALSE(clock.wait_for(stop, 30s));
  EXPECT_EQ(clock.now() - start, 120s);
  EXPECT_EQ(clock.wall_now() - wall, 120s);
  EXPECT_EQ(clock.slept(), 120s);
  EXPECT_LT(std::chrono::steady_clock::now() - real, 5s);

  stop.set();
  EXPECT_TRUE(clock.wait_for(stop, 60s));
  EXPECT_EQ(clock.now() - start, 120s) << "a stopped wait takes no time";
  // A negative sleep must not turn the clock back.
  clock.sleep_for(-5s);
  EXPECT_EQ(clock.now() - start, 120s);
}

TEST(SystemClock, AWaitEndsWhenTheEventIsSet) {
  StopEvent stop;
  std::thread setter([&] {
    std::this_thread::sleep_for(50ms);
    stop.set();
  });
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(system_clock()->wait_for(stop, 30s));
  // The limit is far above the 50 ms delay, to allow for a slow machine, yet below the 30 s
  // timeout, so a wait that missed the event fails.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
  // Destroying a thread that is still joinable would end the process.
  setter.join();
  StopEvent idle;
  EXPECT_FALSE(system_clock()->wait_for(idle, 10ms));
}

}  // namespace
}  // namespace kestrano::core
