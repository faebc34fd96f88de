#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "scoring/traffic_stats.h"

// The scored figures as one JSON object and as a readable table (kestrano-cli score/stats).
namespace kestrano::scoring {

// The eight metric keys that figures may carry.
bool is_metric_key(std::string_view key);

// Figures from a JSON object of metric key -> number (null: no data). Throws
// std::invalid_argument naming the key for an unknown key or a value that is not a number.
TrafficStats stats_from_json(const nlohmann::ordered_json& figures);

// {"version", "figures", "metrics": {key: {label, value, score, max, light, advice}}, "total",
//  "light", "to_green", "advice"}; metrics in table order, `advice` the total's advice.
nlohmann::ordered_json score_report(const TrafficStats& figures, std::string_view version);

// The same report as an aligned text table.
std::string score_report_text(const nlohmann::ordered_json& report);

}  // namespace kestrano::scoring
