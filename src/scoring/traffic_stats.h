#pragma once
#include <map>
#include <optional>
#include <span>
#include <string>

namespace kestrano::scoring {

// Six-month figures by metric key; a missing key means no data for that metric.
using TrafficStats = std::map<std::string, double>;

inline constexpr int SIX_MONTH_WEEKS = 26;
inline constexpr double TYFCB_BASE = 26000;
inline constexpr int TRAFFIC_TOTAL_MAX = 100;
inline constexpr int GREEN_TOTAL = 70;

// Figure -> points; no figure gives no points.
using ScoreRule = std::optional<int> (*)(std::optional<double> figure);

// One row of a scoring table.
struct MetricRule {
  const char* key;
  const char* label;
  const char* unit;
  int max;
  ScoreRule rule;
  const char* standard;
};

using MetricTable = std::span<const MetricRule>;

// The evaluation of one metric. light: "green" at full points, "red" below, "none" without data.
struct MetricScore {
  std::optional<double> value;
  std::optional<int> score;
  int max = 0;
  std::string light = "none";
};

using MetricScores = std::map<std::string, MetricScore>;

}  // namespace kestrano::scoring
