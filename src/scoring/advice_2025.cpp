// Advice texts of version taichung_2025, and the choice between the versions.
#include <string>

#include "scoring/advice.h"

namespace kestrano::scoring {
namespace {

// An unknown or empty light falls through to the "no data yet" wording.
const char* light_word(std::string_view light) {
  if (light == "green") return "綠燈";
  if (light == "yellow") return "黃燈";
  if (light == "red") return "紅燈";
  if (light == "gray") return "灰燈";
  return "尚無資料";
}

}  // namespace

std::string metric_suggestion(std::string_view key, const MetricScore& info) {
  if (!info.score) return "尚未取得資料，可手動補登。";
  const MetricRule* row = find_rule(LEGACY_METRICS, key);
  // The table's maximum takes precedence; info.max serves only a key the table lacks, and such a
  // key below its maximum gets an empty text.
  if (*info.score >= (row ? row->max : info.max)) return "已達滿分。";
  return row ? row->standard : "";
}

std::string total_suggestion(std::optional<int> total, std::string_view light) {
  std::string text = light_word(light);
  if (total && *total < GREEN_TOTAL) {
    // The result is dereferenced unchecked, so distance_to_green must hold a value for a present
    // total below GREEN_TOTAL.
    text += " · 距綠燈 " + std::to_string(*distance_to_green(total)) + " 分";
  }
  return text;
}

std::string advise_metric(std::string_view version, std::string_view key, const MetricScore& info) {
  // Any version that does not normalise to VERSION_2025 gets the bni_2026 texts.
  if (normalize_version(version) == VERSION_2025) return metric_suggestion(key, info);
  return suggest_one_metric(key, info);
}

std::string advise_total(std::string_view version, const TrafficEvaluation& ev) {
  if (normalize_version(version) == VERSION_2025) return total_suggestion(ev.total, ev.light);
  return suggest_total(ev.per, ev.total, ev.light);
}

}  // namespace kestrano::scoring
