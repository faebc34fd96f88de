/*
 * Supplies time in two forms: one backed by the system clocks, one that stores its own monotonic
 * and wall times and moves them under a mutex. Through the Clock interface, sleeping either blocks
 * the thread or just adds the span to the stored times. Both treat a sleep of zero or less as no
 * wait.
 */
#include "core/clock.h"

#include <thread>

namespace kestrano::core {

namespace {
// Clock time points count in their own ticks, so fractional seconds need this explicit cast, which
// truncates toward zero.
template <typename Duration>
auto as(std::chrono::duration<double> span) {
  return std::chrono::duration_cast<Duration>(span);
}
}  // namespace

Clock::Monotonic SystemClock::now() const {
  return std::chrono::steady_clock::now();
}

Clock::Wall SystemClock::wall_now() const {
  return std::chrono::system_clock::now();
}

void SystemClock::sleep_for(std::chrono::duration<double> span) const {
  if (span.count() > 0) std::this_thread::sleep_for(span);
}

bool SystemClock::wait_for(StopEvent& stop, std::chrono::duration<double> span) const {
  return span.count() > 0 ? stop.wait_for(span) : stop.is_set();
}

std::shared_ptr<const Clock> system_clock() {
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

// Starts at an arbitrary but fixed point so that tests read the same times on every run.
FakeClock::FakeClock()
    : now_(Monotonic(std::chrono::hours(1000))), wall_(Wall(std::chrono::seconds(1'800'000'000))) {}

Clock::Monotonic FakeClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

Clock::Wall FakeClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

void FakeClock::sleep_for(std::chrono::duration<double> span) const {
  if (span.count() <= 0) return;
  std::lock_guard lock(mutex_);
  now_ += as<Monotonic::duration>(span);
  wall_ += as<Wall::duration>(span);
  slept_ += span;
}

bool FakeClock::wait_for(StopEvent& stop, std::chrono::duration<double> span) const {
  // A stop that is already set leaves the time unmoved. The mutex is not taken here because
  // sleep_for locks it and it is not recursive.
  if (stop.is_set()) return true;
  sleep_for(span);
  return stop.is_set();
}

// Unlike sleep_for, this leaves slept_ alone, so slept() counts only time passed in sleep_for and
// wait_for.
void FakeClock::advance(std::chrono::duration<double> span) {
  std::lock_guard lock(mutex_);
  now_ += as<Monotonic::duration>(span);
  wall_ += as<Wall::duration>(span);
}

void FakeClock::set_wall(Wall wall) {
  std::lock_guard lock(mutex_);
  wall_ = wall;
}

std::chrono::duration<double> FakeClock::slept() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

}  // namespace kestrano::core
