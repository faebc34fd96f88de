#include "portal/pacing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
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

bool Pace::poll(double timeout_s, double interval_s, const std::function<bool()>& look,
                std::source_location where) const {
  return looks(timeout_s, std::max(seconds(interval_s), 0.01), look, where);
}

bool Pace::watch(double timeout_s, const std::function<bool()>& look,
                 std::source_location where) const {
  return looks(timeout_s, std::clamp(seconds(FAST_LOOK_SECONDS), 0.01, FAST_LOOK_SECONDS), look,
               where);
}

bool Pace::looks(double timeout_s, double pause_s, const std::function<bool()>& look,
                 const std::source_location& where) const {
  using span = std::chrono::duration<double>;
  // The page does not get faster with the scale: a bounded wait keeps a floor of real time.
  const double bound = std::max(seconds(timeout_s), std::min(timeout_s, MIN_POLL_SECONDS));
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
