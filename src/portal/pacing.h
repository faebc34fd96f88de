#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>

#include "core/clock.h"
#include "core/config_store.h"

namespace kestrano::portal {

// One bounded wait as it ran: where it was called, how long it took, whether it was met.
struct WaitRecord {
  std::string site;  // "file.cpp:line"
  double seconds = 0;
  bool met = false;
};
// Told of every bounded wait; lets a benchmark see where a row's time goes.
using WaitObserver = std::function<void(const WaitRecord&)>;

// Every fixed wait and bounded poll of the portal code goes through one Pace, so a single scale
// (setting browser.pace_scale, overridden by the environment variable KESTRANO_PACE_SCALE)
// speeds up tests and the simulator demo. Scale 1 means the real portal's timings.
//
// The scale shortens the fixed waits and the pauses between looks, never the bound of a wait
// for a page condition: such a wait ends as soon as the page is ready, and a busy machine needs
// the whole bound. Only a wait limit (setting browser.wait_limit, seconds) shortens the bounds,
// for tests that wait for a page that must never appear.
class Pace {
 public:
  explicit Pace(double scale = 1.0,
                std::shared_ptr<const core::Clock> clock = core::system_clock(),
                std::optional<double> wait_limit = std::nullopt);
  // Reads the scale now: KESTRANO_PACE_SCALE when it is a number >= 0, else
  // browser.pace_scale when it is a number >= 0, else 1; and browser.wait_limit when it is a
  // number > 0.
  static Pace from_config(const ConfigMap& config,
                          std::shared_ptr<const core::Clock> clock = core::system_clock());

  double scale() const { return scale_; }
  double seconds(double s) const { return s * scale_; }
  void sleep(double s) const;
  // Calls `look` until it answers true or `timeout_s` (not scaled; at most the wait limit) has
  // passed, pausing `interval_s` (scaled, at least 10 ms) between looks. Always looks at least
  // once; returns the last answer.
  bool poll(double timeout_s, double interval_s, const std::function<bool()>& look,
            std::source_location where = std::source_location::current()) const;
  // A poll for a page condition behind a cheap check: looks every FAST_LOOK_SECONDS (scaled,
  // at least 10 ms) whatever the scale, so a wait ends as soon as the page is ready. Same
  // bound as poll().
  static constexpr double FAST_LOOK_SECONDS = 0.05;
  bool watch(double timeout_s, const std::function<bool()>& look,
             std::source_location where = std::source_location::current()) const;
  // Null: nobody is told.
  void set_observer(std::shared_ptr<const WaitObserver> observer) {
    observer_ = std::move(observer);
  }

 private:
  bool looks(double timeout_s, double pause_s, const std::function<bool()>& look,
             const std::source_location& where) const;

  double scale_;
  std::shared_ptr<const core::Clock> clock_;
  std::optional<double> wait_limit_;
  std::shared_ptr<const WaitObserver> observer_;
};

// The text of a non-negative decimal number, else nullopt ("0.1" -> 0.1, "x" / "-1" -> none).
std::optional<double> parse_scale(const char* text);

}  // namespace kestrano::portal
