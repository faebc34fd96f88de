#pragma once
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "civil_date.h"

namespace kestrano::sim {

using nlohmann::json;

// Everything the simulated portal knows: the scenario (account, members, referrals, figures),
// the fault switches, the signed-in sessions and the business records submitted so far.
// Thread-safe: the HTTP server calls it from its worker threads.
class SimState {
 public:
  explicit SimState(json default_scenario);

  // The default scenario with the given keys replaced (JSON merge patch); null or {} gives the
  // default. Clears records and sessions' data changes, and puts every switch back to its
  // default. Throws std::invalid_argument for a scenario that does not hold together.
  void reset(const json& patch);
  json scenario() const;
  json records() const;
  json switches() const;
  void set_switches(const json& changes);
  static json default_switches();

  std::optional<std::string> sign_in(const std::string& email, const std::string& password);
  bool session_valid(const std::string& token) const;
  void end_sessions();

  // Data behind the pages.
  json page_context() const;
  json figures(const std::string& period) const;
  json query_referrals(const std::string& from_iso, const std::string& to_iso,
                       const std::string& status_value);
  std::optional<json> referral(const std::string& tracking_id) const;
  // The cross-chapter search: {"ok":true,"rows":[{id, full_name, last_name, first_name,
  // company, chapter}]}.
  json search_members(const std::string& last_name, const std::string& first_name,
                      const std::string& company) const;

  // Business submits. Answer {"ok":true,...} or {"ok":false,"error":...} or
  // {"ok":false,"signed_out":true}.
  json submit_status(const std::string& tracking_id, const json& body);
  json submit_tyfcb(const std::string& tracking_id, const json& body);
  // Referral and one-to-one forms; a refused form also answers "errors" (field -> message).
  json submit_record(const std::string& kind, const json& body);

  // A delay switch in milliseconds (0 when off).
  int delay_ms(const std::string& name) const;

 private:
  mutable std::mutex mu_;
  json default_scenario_;
  json scenario_;
  json switches_;
  json records_ = json::array();
  std::set<std::string> sessions_;
  int queries_since_move_ = 0;

  DayNumber today() const;
  json* find_referral(const std::string& tracking_id);
  json row_view(const json& referral) const;
  // Common gate of every submit: refusal and expiry switches. Empty when the submit may go on.
  std::optional<json> submit_gate();
  void record(json fields);
  json submitted_answer() const;
};

// "1".."5" <-> status keys and their portal labels.
struct StatusInfo {
  const char* key;
  const char* value;
  const char* label;
};
const StatusInfo* status_by_key(const std::string& key);
const StatusInfo* status_by_value(const std::string& value);
const std::vector<StatusInfo>& all_statuses();

}  // namespace kestrano::sim
