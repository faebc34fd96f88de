#include "portal/pacing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace kestrano::portal {

Pace::Pace(double scale) : scale_(scale >= 0 && std::isfinite(scale) ? scale : 1.0) {}

std::optional<double> parse_scale(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

Pace Pace::from_config(const ConfigMap& config) {
  if (auto env = parse_scale(std::getenv("KESTRANO_PACE_SCALE"))) return Pace(*env);
  if (config.is_object() && config.contains("browser") && config["browser"].is_object()) {
    const auto& v = config["browser"].value("pace_scale", ConfigMap());
    if (v.is_number() && v.get<double>() >= 0) return Pace(v.get<double>());
  }
  return Pace(1.0);
}

void Pace::sleep(double s) const {
  double scaled = seconds(s);
  if (scaled > 0) std::this_thread::sleep_for(std::chrono::duration<double>(scaled));
}

bool Pace::poll(double timeout_s, double interval_s, const std::function<bool()>& look) const {
  using clock = std::chrono::steady_clock;
  // The page does not get faster with the scale: a bounded wait keeps a floor of real time.
  const double bound = std::max(seconds(timeout_s), std::min(timeout_s, MIN_POLL_SECONDS));
  const auto deadline = clock::now() + std::chrono::duration<double>(bound);
  const auto pause = std::chrono::duration<double>(std::max(seconds(interval_s), 0.01));
  for (;;) {
    if (look()) return true;
    auto now = clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::duration<double>>(pause, deadline - now));
  }
}

}  // namespace kestrano::portal
