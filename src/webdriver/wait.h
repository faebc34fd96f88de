#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/clock.h"
#include "webdriver/errors.h"

namespace kestrano::webdriver {

// What counts as "condition met": non-empty text, engaged optional, true.
inline bool truthy(const std::string& s) {
  return !s.empty();
}
template <typename T>
bool truthy(const T& v) {
  return static_cast<bool>(v);
}

// Explicit wait: calls a condition until it gives a truthy value or the timeout passes.
// Always makes at least one look. "No such element" and stale references count as not yet.
class Wait {
 public:
  explicit Wait(double timeout_s, double poll_s = 0.05,
                std::shared_ptr<const core::Clock> clock = core::system_clock())
      : timeout_s_(timeout_s), poll_s_(poll_s), clock_(std::move(clock)) {}

  double timeout() const { return timeout_s_; }

  // Returns the first truthy result; throws TimeoutError with `message` on time-out.
  template <typename F>
  auto until(F&& condition, const std::string& message = "wait timed out") const {
    using R = std::invoke_result_t<F&>;
    const auto deadline =
        clock_->now() + std::chrono::duration_cast<core::Clock::Monotonic::duration>(
                            std::chrono::duration<double>(timeout_s_));
    for (;;) {
      try {
        R r = condition();
        if (truthy(r)) return r;
      } catch (const NoSuchElementError&) {
        // Not there yet: look again.
      } catch (const StaleElementReferenceError&) {
        // Replaced by the page while we looked: look again.
      }
      if (clock_->now() >= deadline) throw TimeoutError("timeout", message);
      clock_->sleep_for(std::chrono::duration<double>(poll_s_));
    }
  }

 private:
  double timeout_s_;
  double poll_s_;
  std::shared_ptr<const core::Clock> clock_;
};

}  // namespace kestrano::webdriver
