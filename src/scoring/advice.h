#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "scoring/traffic_scoring.h"

// The advice shown beside each metric and beside the total.
namespace kestrano::scoring {

// Version bni_2026.
std::string suggest_one_metric(std::string_view key, const MetricScore& info);
std::string suggest_total(const MetricScores& per, std::optional<int> total,
                          std::string_view light);

// Version taichung_2025.
std::string metric_suggestion(std::string_view key, const MetricScore& info);
std::string total_suggestion(std::optional<int> total, std::string_view light);

// The advice of whichever version `version` names (normalised).
std::string advise_metric(std::string_view version, std::string_view key, const MetricScore& info);
std::string advise_total(std::string_view version, const TrafficEvaluation& ev);

}  // namespace kestrano::scoring
