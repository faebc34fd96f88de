#include "portal/pacing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace kestrano::portal {

Pace::Pace(double scale, std::shared_ptr<const core::Clock> clock)
    : scale_(scale >= 0 && std::isfinite(scale) ? scale : 1.0), clock_(std::move(clock)) {}

std::optional<double> parse_scale(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

Pace Pace::from_config(const ConfigMap& config, std::shared_ptr<const core::Clock> clock) {
  if (auto env = parse_scale(std::getenv("KESTRANO_PACE_SCALE"))) return Pace(*env, clock);
  if (config.is_object() && config.contains("browser") && config["browser"].is_object()) {
    const auto& v = config["browser"].value("pace_scale", ConfigMap());
    if (v.is_number() && v.get<double>() >= 0) return Pace(v.get<double>(), clock);
  }
  return Pace(1.0, clock);
}

void Pace::sleep(double s) const {
  double scaled = seconds(s);
  if (scaled > 0) clock_->sleep_for(std::chrono::duration<double>(scaled));
}

bool Pace::poll(double timeout_s, double interval_s, const std::function<bool()>& look) const {
  using span = std::chrono::duration<double>;
  // The page does not get faster with the scale: a bounded wait keeps a floor of real time.
  const double bound = std::max(seconds(timeout_s), std::min(timeout_s, MIN_POLL_SECONDS));
  const auto deadline =
      clock_->now() + std::chrono::duration_cast<core::Clock::Monotonic::duration>(span(bound));
  const span pause(std::max(seconds(interval_s), 0.01));
  for (;;) {
    if (look()) return true;
    const auto now = clock_->now();
    if (now >= deadline) return false;
    clock_->sleep_for(std::min<span>(pause, deadline - now));
  }
}

}  // namespace kestrano::portal
