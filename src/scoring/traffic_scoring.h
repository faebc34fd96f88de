#pragma once
#include <optional>
#include <string>

#include "scoring/scoring_tables.h"
#include "scoring/traffic_stats.h"

namespace kestrano::scoring {

struct TrafficEvaluation {
  MetricScores per;            // by metric key, one entry per row of the table
  std::optional<int> total;    // sum of the known scores; none when no metric has a score
  std::string light = "none";  // total light
};

// Scores every row of `metrics` against `stats`. The total is the plain sum of the known
// scores, never scaled for missing metrics.
TrafficEvaluation evaluate_traffic_metrics(const TrafficStats& stats,
                                           MetricTable metrics = TRAFFIC_METRICS);

// >= 70 green, >= 50 yellow, >= 30 red, below gray; no total: "none".
std::string total_to_light(std::optional<int> total);

// Points still missing to reach green (0 once green); none without a total.
std::optional<int> distance_to_green(std::optional<int> total);

}  // namespace kestrano::scoring
