/*
 * Turns configured timing into actual waits. A pace is built from the environment and the browser
 * settings, with unusable numbers replaced or dropped, and then serves fixed sleeps and repeated
 * looks at a condition. poll() and watch() differ in how they work out the pause; both hand it to
 * looks(), which runs the loop and reports to the observer. Time is read and spent through the
 * shared clock.
 */
#include "portal/pacing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace kestrano::portal {

// A negative, infinite or NaN scale becomes 1, and a limit that is not a finite number above 0
// becomes no limit.
Pace::Pace(double scale, std::shared_ptr<const core::Clock> clock,
           std::optional<double> wait_limit)
    : scale_(scale >= 0 && std::isfinite(scale) ? scale : 1.0),
      clock_(std::move(clock)),
      wait_limit_(wait_limit && *wait_limit > 0 && std::isfinite(*wait_limit) ? wait_limit
                                                                              : std::nullopt) {}

std::optional<double> parse_scale(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // The number must reach the terminator, so "0.5x" is refused whole instead of being read as 0.5.
  if (*end != '\0' || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

Pace Pace::from_config(const ConfigMap& config, std::shared_ptr<const core::Clock> clock) {
  const ConfigMap browser = config.is_object() && config.contains("browser") &&
                                    config["browser"].is_object()
                                ? config["browser"]
                                : ConfigMap::object();
  auto number = [&browser](const char* key, double floor) -> std::optional<double> {
    const ConfigMap& v = browser.value(key, ConfigMap());
    if (v.is_number() && v.get<double>() >= floor) return v.get<double>();
    return std::nullopt;
  };
  double scale = 1.0;
  if (auto env = parse_scale(std::getenv("KESTRANO_PACE_SCALE")))
    scale = *env;
  else if (auto set = number("pace_scale", 0))
    scale = *set;
  return Pace(scale, std::move(clock), number("wait_limit", 0));
}

void Pace::sleep(double s) const {
  double scaled = seconds(s);
  if (scaled > 0) clock_->sleep_for(std::chrono::duration<double>(scaled));
}

bool Pace::poll(double timeout_s, double interval_s, const std::function<bool()>& look,
                std::source_location where) const {
  return looks(timeout_s, std::max(seconds(interval_s), 0.01), look, where);
}

bool Pace::watch(double timeout_s, const std::function<bool()>& look,
                 std::source_location where) const {
  // With scale 1 the pause is 0.05 s, with 0.1 it is 0.005 raised to 0.01, and with 3 it stays at
  // 0.05.
  return looks(timeout_s, std::clamp(seconds(FAST_LOOK_SECONDS), 0.01, FAST_LOOK_SECONDS), look,
               where);
}

bool Pace::looks(double timeout_s, double pause_s, const std::function<bool()>& look,
                 const std::source_location& where) const {
  using span = std::chrono::duration<double>;
  const double bound = wait_limit_ ? std::min(timeout_s, *wait_limit_) : timeout_s;
  const auto start = clock_->now();
  const auto deadline =
      start + std::chrono::duration_cast<core::Clock::Monotonic::duration>(span(bound));
  const span pause(pause_s);
  bool met = false;
  for (;;) {
    if (look()) {
      met = true;
      break;
    }
    const auto now = clock_->now();
    if (now >= deadline) break;
    // The last pause is cut to the time left, so a final look falls at the deadline: a 1 s bound
    // with 0.3 s pauses looks at 0, 0.3, 0.6, 0.9 and 1 s when the looks themselves take no time.
    clock_->sleep_for(std::min<span>(pause, deadline - now));
  }
  if (observer_ && *observer_) {
    const std::string file = std::filesystem::path(where.file_name()).filename().string();
    (*observer_)(
        {file + ":" + std::to_string(where.line()), span(clock_->now() - start).count(), met});
  }
  return met;
}

}  // namespace kestrano::portal
