/*
 * Turns a member's six-month figures into points and lights, row by row of the chosen table, then
 * derives the total and its light from the rows that scored. Missing data stays an empty optional
 * throughout, so it never looks like 0 points.
 */
#include "scoring/traffic_scoring.h"

#include <algorithm>

namespace kestrano::scoring {
namespace {

MetricScore score_row(const MetricRule& row, const TrafficStats& stats) {
  MetricScore m;
  if (auto it = stats.find(row.key); it != stats.end()) m.value = it->second;
  m.score = row.rule(m.value);
  m.max = row.max;
  // A partial score is red: 15 of 20 points is red, 20 of 20 green.
  if (m.score) m.light = *m.score >= row.max ? "green" : "red";
  return m;
}

}  // namespace

TrafficEvaluation evaluate_traffic_metrics(const TrafficStats& stats, MetricTable metrics) {
  TrafficEvaluation ev;
  for (const auto& row : metrics) {
    MetricScore m = score_row(row, stats);
    // The total comes into being with the first score, so a total of 0 (gray) differs from no
    // total ("none"). Keys must be unique within a table, since a repeated one would count twice
    // here but keep one entry in `per`.
    if (m.score) ev.total = ev.total.value_or(0) + *m.score;
    ev.per[row.key] = std::move(m);
  }
  ev.light = total_to_light(ev.total);
  return ev;
}

std::string total_to_light(std::optional<int> total) {
  if (!total) return "none";
  if (*total >= 70) return "green";
  if (*total >= 50) return "yellow";
  if (*total >= 30) return "red";
  return "gray";
}

std::optional<int> distance_to_green(std::optional<int> total) {
  if (!total) return std::nullopt;
  // A total of 55 leaves 15 points to go; 82 would give -12 and is clamped to 0.
  return std::max(0, GREEN_TOTAL - *total);
}

}  // namespace kestrano::scoring
