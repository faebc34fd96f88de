#pragma once
// Time behind one small interface, so that waits, polls and schedules can be tested without
// really waiting.
#include <chrono>
#include <memory>
#include <mutex>

#include "core/stop_event.h"

namespace kestrano::core {

class Clock {
 public:
  using Monotonic = std::chrono::steady_clock::time_point;
  using Wall = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  virtual Monotonic now() const = 0;
  virtual Wall wall_now() const = 0;
  virtual void sleep_for(std::chrono::duration<double> span) const = 0;
  // Waits `span`, ending early when `stop` is set; true when it was set.
  virtual bool wait_for(StopEvent& stop, std::chrono::duration<double> span) const = 0;

  // Seconds on the monotonic scale, for code that counts in doubles.
  double seconds() const { return std::chrono::duration<double>(now().time_since_epoch()).count(); }
};

// The real clocks.
class SystemClock : public Clock {
 public:
  Monotonic now() const override;
  Wall wall_now() const override;
  void sleep_for(std::chrono::duration<double> span) const override;
  bool wait_for(StopEvent& stop, std::chrono::duration<double> span) const override;
};

// The process's real clock (stateless, shared).
std::shared_ptr<const Clock> system_clock();

// A clock that only moves when told to: sleeping (and a wait that is not stopped) moves it by
// the time slept, at once. Thread-safe.
class FakeClock : public Clock {
 public:
  FakeClock();
  Monotonic now() const override;
  Wall wall_now() const override;
  void sleep_for(std::chrono::duration<double> span) const override;
  bool wait_for(StopEvent& stop, std::chrono::duration<double> span) const override;
  void advance(std::chrono::duration<double> span);
  void set_wall(Wall wall);
  // Total time slept through this clock.
  std::chrono::duration<double> slept() const;

 private:
  mutable std::mutex mutex_;
  mutable Monotonic now_;
  mutable Wall wall_;
  mutable std::chrono::duration<double> slept_{0};
};

}  // namespace kestrano::core
