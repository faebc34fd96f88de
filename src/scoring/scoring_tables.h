#pragma once
#include <array>
#include <string>
#include <string_view>

#include "scoring/traffic_stats.h"

// The two scoring versions and their tables, rows in display order.
namespace kestrano::scoring {

extern const std::array<MetricRule, 7> TRAFFIC_METRICS;  // version bni_2026
extern const std::array<MetricRule, 6> LEGACY_METRICS;   // version taichung_2025

inline constexpr const char* VERSION_2026 = "bni_2026";
inline constexpr const char* VERSION_2025 = "taichung_2025";

struct ScoringLabel {
  const char* version;
  const char* label;
};
inline constexpr std::array<ScoringLabel, 2> SCORING_LABELS = {{
    {VERSION_2026, "2026 新版"},
    {VERSION_2025, "台中市區／2025 舊版"},
}};

bool is_scoring_version(std::string_view v);
// `v` when it is a known version key, else bni_2026.
std::string normalize_version(std::string_view v);
// The table of a version (after normalising it).
MetricTable metrics_for_version(std::string_view v);
// The row of `key` in `table`, or nullptr.
const MetricRule* find_rule(MetricTable table, std::string_view key);

}  // namespace kestrano::scoring
