/*
 * Turns raw figures into a scored report and the report into text. stats_from_json checks the
 * input keys and types, score_report evaluates the figures against the table of the chosen version
 * and adds advice, and score_report_text prints that JSON without scoring anything again. Missing
 * data travels as null through the JSON and shows as "-" in the text.
 */
#include "scoring/score_report.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "scoring/advice.h"
#include "scoring/number_text.h"
#include "scoring/traffic_scoring.h"

namespace kestrano::scoring {
namespace {

constexpr const char* METRIC_KEYS[] = {"attendance_pct",   "attendance_absences", "training_hours",
                                       "one_to_one_count", "referrals_given",     "visitors_count",
                                       "visitors_joined",  "tyfcb_amount"};

// Whole figures print as integers, fractional ones as they are.
nlohmann::ordered_json number_json(std::optional<double> x) {
  if (!x) return nullptr;
  // 95.0 becomes 95 while 95.5 stays a double. The bound lies below 2^53, where doubles still hold
  // every whole number, and it also keeps infinity away from the cast.
  if (std::trunc(*x) == *x && std::fabs(*x) < 9e15) return static_cast<long long>(*x);
  return *x;
}

nlohmann::ordered_json optional_json(std::optional<int> x) {
  return x ? nlohmann::ordered_json(*x) : nlohmann::ordered_json(nullptr);
}

// Strings are returned directly because dump would put quotes around them.
std::string cell(const nlohmann::ordered_json& v) {
  if (v.is_null()) return "-";
  if (v.is_number_float()) return shortest_number(v.get<double>());
  return v.is_string() ? v.get<std::string>() : v.dump();
}

}  // namespace

bool is_metric_key(std::string_view key) {
  for (const char* k : METRIC_KEYS) {
    if (key == k) return true;
  }
  return false;
}

TrafficStats stats_from_json(const nlohmann::ordered_json& figures) {
  if (!figures.is_object()) throw std::invalid_argument("figures must be a JSON object");
  TrafficStats stats;
  for (const auto& [key, value] : figures.items()) {
    // The key is checked before the value, so an unknown key is refused even when its value is
    // null.
    if (!is_metric_key(key)) throw std::invalid_argument("unknown metric: " + key);
    // A null leaves no entry, so it means the same as an absent key.
    if (value.is_null()) continue;
    if (!value.is_number()) throw std::invalid_argument(key + " must be a number");
    stats[key] = value.get<double>();
  }
  return stats;
}

nlohmann::ordered_json score_report(const TrafficStats& figures, std::string_view version) {
  // Normalised once, so that the reported version, the table and the advice all agree.
  const std::string v = normalize_version(version);
  const MetricTable table = metrics_for_version(v);
  const TrafficEvaluation ev = evaluate_traffic_metrics(figures, table);
  nlohmann::ordered_json out = {{"version", v}, {"figures", nlohmann::ordered_json::object()}};
  // Echoes only the figures supplied, whereas "metrics" below has an entry for every row of the
  // table, with or without a figure.
  for (const auto& [key, value] : figures) out["figures"][key] = number_json(value);
  out["metrics"] = nlohmann::ordered_json::object();
  for (const auto& row : table) {
    // Relies on the evaluation holding an entry for each table row; at() throws if one is missing.
    const MetricScore& m = ev.per.at(row.key);
    out["metrics"][row.key] = {{"label", row.label},
                               {"value", number_json(m.value)},
                               {"score", optional_json(m.score)},
                               {"max", m.max},
                               {"light", m.light},
                               {"advice", advise_metric(v, row.key, m)}};
  }
  out["total"] = optional_json(ev.total);
  out["light"] = ev.light;
  out["to_green"] = optional_json(distance_to_green(ev.total));
  out["advice"] = advise_total(v, ev);
  return out;
}

// Needs the full shape that score_report builds, since at() throws on a missing field. A metric
// without data and with a maximum of 10 prints as "value -" and "score -/10".
std::string score_report_text(const nlohmann::ordered_json& report) {
  std::ostringstream out;
  out << "version: " << report.at("version").get<std::string>() << "\n";
  for (const auto& [key, m] : report.at("metrics").items()) {
    out << key << "\t" << m.at("label").get<std::string>() << "\tvalue " << cell(m.at("value"))
        << "\tscore " << cell(m.at("score")) << "/" << m.at("max").dump() << "\t"
        << m.at("light").get<std::string>() << "\n\t" << m.at("advice").get<std::string>() << "\n";
  }
  out << "total: " << cell(report.at("total")) << "/" << TRAFFIC_TOTAL_MAX << "\t"
      << report.at("light").get<std::string>() << "\n"
      << report.at("advice").get<std::string>() << "\n";
  return out.str();
}

}  // namespace kestrano::scoring
