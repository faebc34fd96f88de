/*
 * Holds everything the simulated portal remembers: the scenario, the behaviour switches, the
 * submitted records and the live session tokens. A reset builds and checks a whole scenario before
 * putting it in place, and the reading and submitting methods then rely on what that check
 * established. Submissions follow one path: validate the form, ask submit_gate whether a switch
 * refuses it, append a record, then update the referral if there is one. Public methods take mu_
 * when they touch shared state, while helpers such as submit_gate, record, row_view and
 * find_referral expect the caller to hold it.
 */
#include "sim_state.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "record_forms.h"

namespace kestrano::sim {

namespace {

// Each entry is key, value, label: the scenario stores the key, forms send the value and pages
// show the label. The lookups return pointers into this table, which stay valid because it is
// constant.
const std::vector<StatusInfo> kStatuses = {
    {"not_contacted", "1", "尚未聯絡"},  {"contacted", "2", "已聯絡"},
    {"got_business", "3", "得到了生意"}, {"no_business", "4", "沒有得到生意"},
    {"unreachable", "5", "無法聯絡"},
};

const char* const kRangeRefusal = "只能顯示最近6個月";

std::string random_token() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += hex[rd() % 16];
  return token;
}

// Accepts plain digits only, so "-5", "1.5" and " 5" fail, and so does "000" because its value is
// 0. The limit of 12 digits keeps the largest input, 999999999999, well inside long long, so
// std::stoll cannot overflow here or in submit_tyfcb.
bool is_positive_whole_number(const std::string& text) {
  if (text.empty() || text.size() > 12) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::stoll(text) > 0;
}

std::string text_of(const json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) return "";
  const json& v = j.at(key);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}

// Which JSON types each switch accepts.
bool switch_type_ok(const json& current_default, const std::string& name, const json& value) {
  // These three default to null, which says nothing about the type they take, so they are checked
  // by name. Null stays allowed as the way to turn the override off again.
  if (name == "date_format") return value.is_null() || value.is_string();
  if (name == "page_sizes") return value.is_null() || value.is_array();
  if (name == "move_row") return value.is_null() || value.is_object();
  // Must come before the general string test below, which would let any text through.
  if (name == "confirm_style")
    return value == "native" || value == "dom" || value == "both";
  if (current_default.is_boolean()) return value.is_boolean();
  if (current_default.is_number()) return value.is_number() && value.get<double>() >= 0;
  if (current_default.is_string()) return value.is_string();
  return false;
}

// Brings each referral into the form the queries depend on: a unique string id, a known status, a
// valid ISO date and the optional fields present. It throws on the first bad entry, leaving the
// scenario half changed, so it must be given a working copy.
void normalise_referrals(json& scenario, DayNumber today) {
  std::set<std::string> seen;
  for (json& r : scenario["referrals"]) {
    std::string id = text_of(r, "tracking_id");
    if (id.empty()) throw std::invalid_argument("every referral needs a tracking_id");
    if (!seen.insert(id).second) throw std::invalid_argument("duplicate tracking_id " + id);
    // Stores the id as text even if it was written as a number, because later lookups compare it
    // with the string taken from the address.
    r["tracking_id"] = id;
    // row_view uses the result of this lookup without a null check, so no unknown status may get
    // past this point.
    if (!status_by_key(r.value("status", "not_contacted")))
      throw std::invalid_argument("unknown status of referral " + id);
    r["status"] = r.value("status", "not_contacted");
    if (r.contains("date") && r["date"].is_string()) {
      if (!parse_iso_date(r["date"].get<std::string>()))
        throw std::invalid_argument("bad date of referral " + id);
    } else {
      // Turns a relative age into a fixed date: with today at 2024-05-10 and days_ago 3, the
      // referral is dated 2024-05-07. Without days_ago it is dated today.
      r["date"] = format_iso_date(today - r.value("days_ago", 0L));
    }
    // row_view reads these keys with [] on a const object, where nlohmann::json requires the key
    // to exist.
    if (!r.contains("name")) r["name"] = "";
    if (!r.contains("notes")) r["notes"] = "";
    if (!r.contains("tyfcb_amount")) r["tyfcb_amount"] = nullptr;
  }
}

}  // namespace

const std::vector<StatusInfo>& all_statuses() {
  return kStatuses;
}

const StatusInfo* status_by_key(const std::string& key) {
  for (const auto& s : kStatuses)
    if (key == s.key) return &s;
  return nullptr;
}

const StatusInfo* status_by_value(const std::string& value) {
  for (const auto& s : kStatuses)
    if (value == s.value) return &s;
  return nullptr;
}

// Besides the starting values, this is the list of names set_switches accepts, and the type of a
// default decides what most switches take. A new switch has to be added here first.
json SimState::default_switches() {
  return {
      {"slow_page_ms", 0},
      {"slow_form_ms", 0},
      {"stats_pending_ms", 600},
      {"overlay_seconds", 0},
      {"form_stays_open", false},
      {"reject_submit", ""},
      {"expire_on_submit", false},
      {"move_row", nullptr},
      {"range_limit_days", 170},
      {"status_filter_after_query", false},
      {"status_form_in_iframe", false},
      {"typing_appends", false},
      {"date_direction_marks", false},
      {"date_format", nullptr},
      {"page_sizes", nullptr},
      {"extra_verification", false},
      {"maintenance", false},
      {"confirm_style", "native"},
      {"search_dialog_stuck", false},
      {"search_without_ids", false},
      {"selection_id_mismatch", false},
      {"shuffle_options", false},
      {"member_drops_on_fill", false},
  };
}

SimState::SimState(json default_scenario) : default_scenario_(std::move(default_scenario)) {
  // A null patch loads the default scenario unchanged but still runs the checks, so a broken
  // default file makes construction throw.
  reset(json());
}

// Works on a local copy until nothing more can be refused, so a bad patch throws and leaves the
// current state as it was. Patches do not add up, since each starts from the default scenario.
// Switches and records start afresh, but sessions_ is not touched, so signed-in browsers stay
// signed in.
void SimState::reset(const json& patch) {
  json next = default_scenario_;
  if (!patch.is_null() && !patch.is_object())
    throw std::invalid_argument("a scenario is a JSON object");
  // Merge patch rules apply: objects merge key by key, null removes a key and a list replaces the
  // old list whole. A patch with one referral therefore leaves just that one.
  if (patch.is_object()) next.merge_patch(patch);
  // Reading a missing key with [] on this non-const object creates it as null, so an absent field
  // fails the type test like a wrong one. The same effect gives "today" an entry below, which
  // today() later reads through a const scenario.
  if (!next["account"].is_object() || !next["account"]["email"].is_string() ||
      !next["account"]["password"].is_string())
    throw std::invalid_argument("account needs email and password");
  if (!next["referrals"].is_array()) throw std::invalid_argument("referrals must be a list");
  if (!next["members"].is_array()) throw std::invalid_argument("members must be a list");
  DayNumber day = local_today();
  if (next["today"].is_string()) {
    auto parsed = parse_iso_date(next["today"].get<std::string>());
    if (!parsed) throw std::invalid_argument("today must be YYYY-MM-DD");
    day = *parsed;
  }
  normalise_referrals(next, day);
  MemberDirectory::normalise(next);
  std::lock_guard lock(mu_);
  scenario_ = std::move(next);
  switches_ = default_switches();
  records_ = json::array();
  queries_since_move_ = 0;
}

json SimState::scenario() const {
  std::lock_guard lock(mu_);
  return scenario_;
}

json SimState::records() const {
  std::lock_guard lock(mu_);
  return records_;
}

json SimState::switches() const {
  std::lock_guard lock(mu_);
  return switches_;
}

void SimState::set_switches(const json& changes) {
  if (!changes.is_object()) throw std::invalid_argument("switches are a JSON object");
  // Types are checked against the defaults and not the current values, and all changes are checked
  // before the first is applied. One bad name or value therefore leaves every switch as it was.
  json defaults = default_switches();
  for (const auto& [name, value] : changes.items()) {
    if (!defaults.contains(name)) throw std::invalid_argument("unknown switch " + name);
    if (!switch_type_ok(defaults[name], name, value))
      throw std::invalid_argument("wrong type for switch " + name);
  }
  std::lock_guard lock(mu_);
  for (const auto& [name, value] : changes.items()) switches_[name] = value;
  // Sending move_row, even with the same value, starts its query count again.
  if (changes.contains("move_row")) queries_since_move_ = 0;
}

int SimState::delay_ms(const std::string& name) const {
  std::lock_guard lock(mu_);
  const json& v = switches_.value(name, json(0));
  // Fractions are cut off, so 250.9 gives 250. A name that is not a switch gives 0, meaning no
  // delay.
  return v.is_number() ? static_cast<int>(v.get<double>()) : 0;
}

std::optional<std::string> SimState::sign_in(const std::string& email,
                                             const std::string& password) {
  std::lock_guard lock(mu_);
  const json& account = scenario_["account"];
  if (email != account["email"].get<std::string>() ||
      password != account["password"].get<std::string>())
    return std::nullopt;
  std::string token = random_token();
  // Earlier tokens stay valid, so several browsers can be signed in at once.
  sessions_.insert(token);
  return token;
}

bool SimState::session_valid(const std::string& token) const {
  std::lock_guard lock(mu_);
  return !token.empty() && sessions_.count(token) > 0;
}

void SimState::end_sessions() {
  std::lock_guard lock(mu_);
  sessions_.clear();
}

// Takes no lock; page_context calls it with mu_ held. Without a fixed day in the scenario it
// follows the clock, while dates worked out from days_ago stay as they were at the last reset.
DayNumber SimState::today() const {
  if (scenario_["today"].is_string())
    return parse_iso_date(scenario_["today"].get<std::string>()).value_or(local_today());
  return local_today();
}

json SimState::page_context() const {
  std::lock_guard lock(mu_);
  json statuses = json::array();
  for (const auto& s : kStatuses) statuses.push_back({{"value", s.value}, {"label", s.label}});
  // A switch of the right type overrides the scenario's value; null falls back to it.
  json date_format =
      switches_["date_format"].is_string() ? switches_["date_format"] : scenario_["date_format"];
  json page_sizes =
      switches_["page_sizes"].is_array() ? switches_["page_sizes"] : scenario_["page_sizes"];
  return {
      {"member", scenario_["member"]},
      {"chapter_ids", scenario_["chapter_ids"]},
      {"today", format_iso_date(today())},
      {"date_format", date_format},
      {"page_sizes", page_sizes},
      {"default_page_size", scenario_["default_page_size"]},
      {"default_days_shown", scenario_["default_days_shown"]},
      {"members", scenario_["members"]},
      {"member_options", MemberDirectory(scenario_).chapter_options()},
      {"self_id", MemberDirectory(scenario_).self().id},
      {"other_chapters", scenario_.value("other_chapters", json::array())},
      {"statuses", statuses},
      {"switches", switches_},
  };
}

json SimState::figures(const std::string& period) const {
  std::lock_guard lock(mu_);
  const json& all = scenario_["figures"];
  if (all.is_object() && all.contains(period)) return all[period];
  return json::object();
}

// The pointer leads into scenario_, which a reset replaces, so it may be used only while mu_ stays
// held.
json* SimState::find_referral(const std::string& tracking_id) {
  for (json& r : scenario_["referrals"])
    if (r["tracking_id"] == tracking_id) return &r;
  return nullptr;
}

json SimState::row_view(const json& r) const {
  const StatusInfo* s = status_by_key(r["status"].get<std::string>());
  return {
      {"tracking_id", r["tracking_id"]},
      {"name", r["name"]},
      {"from", r.value("from", "")},
      {"date", r["date"]},
      {"status_key", s->key},
      {"status_value", s->value},
      {"status_label", s->label},
      {"tyfcb_amount", r["tyfcb_amount"]},
      {"self_referral", r.value("self_referral", false)},
      {"notes", r["notes"]},
  };
}

json SimState::query_referrals(const std::string& from_iso, const std::string& to_iso,
                               const std::string& status_value) {
  auto from = parse_iso_date(from_iso);
  auto to = parse_iso_date(to_iso);
  if (!from || !to) return {{"ok", false}, {"error", "日期格式錯誤"}};
  std::lock_guard lock(mu_);
  long limit = static_cast<long>(switches_["range_limit_days"].get<double>());
  // The limit counts days between the two dates. With 170, 2024-01-01 to 2024-06-19 is allowed and
  // one day more is refused. A refusal is still "ok": true, with no rows, and it returns before
  // the query is counted for move_row.
  if (*to - *from > limit)
    return {{"ok", true}, {"refused", true}, {"message", kRangeRefusal}, {"rows", json::array()}};
  json rows = json::array();
  for (const json& r : scenario_["referrals"]) {
    DayNumber day = *parse_iso_date(r["date"].get<std::string>());
    // Both end dates are included. A range given backwards matches nothing.
    if (day < *from || day > *to) continue;
    json view = row_view(r);
    if (!status_value.empty() && view["status_value"] != status_value) continue;
    rows.push_back(std::move(view));
  }
  // ISO dates sort as text in calendar order, so this puts the newest first. The stable sort keeps
  // referrals of the same day in scenario order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const json& a, const json& b) { return a["date"] > b["date"]; });
  const json& move = switches_["move_row"];
  // Imitates a list that changes between two queries. With after_queries at its default of 1, the
  // first query after the switch is set sees a count of 0 and keeps the normal order; the second
  // sees 1 and moves the row, as do the later ones.
  if (move.is_object() && queries_since_move_ >= move.value("after_queries", 1)) {
    std::string id = text_of(move, "tracking_id");
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const json& r) { return r["tracking_id"] == id; });
    if (it != rows.end()) {
      json moved = *it;
      rows.erase(it);
      // to_position counts from 1 and is clamped after the erase, when the list is one shorter.
      // With five rows, position 1 gives index 0 and position 9 gives index 4, which puts the row
      // last.
      long pos =
          std::clamp<long>(move.value("to_position", 1L) - 1, 0, static_cast<long>(rows.size()));
      rows.insert(rows.begin() + pos, moved);
    }
  }
  ++queries_since_move_;
  return {{"ok", true}, {"refused", false}, {"rows", rows}};
}

std::optional<json> SimState::referral(const std::string& tracking_id) const {
  std::lock_guard lock(mu_);
  for (const json& r : scenario_["referrals"])
    if (r["tracking_id"] == tracking_id) return row_view(r);
  return std::nullopt;
}

// Call it after the form is validated and before anything is changed, so that a refused submission
// leaves no record. reject_submit takes precedence and stays in force until switched off.
// expire_on_submit works once: it turns itself off, ends all sessions and reports signed_out, so
// the same form goes through after a new sign-in.
std::optional<json> SimState::submit_gate() {
  std::string refusal = switches_["reject_submit"].get<std::string>();
  if (!refusal.empty()) return json{{"ok", false}, {"error", refusal}};
  if (switches_["expire_on_submit"].get<bool>()) {
    switches_["expire_on_submit"] = false;
    sessions_.clear();
    return json{{"ok", false}, {"signed_out", true}};
  }
  return std::nullopt;
}

void SimState::record(json fields) {
  fields["at"] = utc_timestamp_now();
  records_.push_back(std::move(fields));
}

json SimState::submitted_answer() const {
  return {{"ok", true}, {"keep_open", switches_["form_stays_open"].get<bool>()}};
}

// The checks run in order: referral, status, then the gate. A successful change replaces the notes
// with the comment sent, even when that is empty.
json SimState::submit_status(const std::string& tracking_id, const json& body) {
  std::lock_guard lock(mu_);
  json* r = find_referral(tracking_id);
  if (!r) return {{"ok", false}, {"error", "找不到這筆引薦"}};
  const StatusInfo* s = status_by_value(text_of(body, "status"));
  if (!s) return {{"ok", false}, {"error", "請選擇狀態"}};
  if (auto refused = submit_gate()) return *refused;
  std::string comment = text_of(body, "comments");
  record({{"kind", "status"},
          {"tracking_id", tracking_id},
          {"status", s->value},
          {"status_label", s->label},
          {"comment", comment}});
  (*r)["status"] = s->key;
  (*r)["notes"] = comment;
  json answer = submitted_answer();
  answer["row"] = row_view(*r);
  // Asks the page to go on to the amount form only for a status of got_business, and not when the
  // form is to stay open, the referral is a self referral or an amount is already recorded.
  answer["open_tyfcb"] = std::string(s->key) == "got_business" && !answer["keep_open"] &&
                         !r->value("self_referral", false) && (*r)["tyfcb_amount"].is_null();
  return answer;
}

// Success sets the status to got_business along with the amount, whatever the status was before.
// Because the amount is then filled in, a later status change no longer asks for this form.
json SimState::submit_tyfcb(const std::string& tracking_id, const json& body) {
  std::lock_guard lock(mu_);
  json* r = find_referral(tracking_id);
  if (!r) return {{"ok", false}, {"error", "找不到這筆引薦"}};
  std::string amount = text_of(body, "amount");
  std::string business = text_of(body, "business_type");
  std::string type = text_of(body, "referral_type");
  if (!is_positive_whole_number(amount)) return {{"ok", false}, {"error", "請輸入有效的金額"}};
  if (business != "N" && business != "Y") return {{"ok", false}, {"error", "請選擇業務類型"}};
  if (type != "referraltype.inside" && type != "referraltype.outside" &&
      type != "referraltype.tier3+")
    return {{"ok", false}, {"error", "請選擇引薦類型"}};
  if (auto refused = submit_gate()) return *refused;
  // Cannot throw, because the amount has passed is_positive_whole_number. The record and the row
  // both hold it as a number, not as the text sent.
  long long value = std::stoll(amount);
  record({{"kind", "tyfcb"},
          {"tracking_id", tracking_id},
          {"amount", value},
          {"business_type", business},
          {"referral_type", type},
          {"comment", text_of(body, "comment")}});
  (*r)["tyfcb_amount"] = value;
  (*r)["status"] = "got_business";
  json answer = submitted_answer();
  answer["row"] = row_view(*r);
  return answer;
}

json SimState::search_members(const std::string& last_name, const std::string& first_name,
                              const std::string& company) const {
  std::lock_guard lock(mu_);
  json rows = json::array();
  // The directory is built anew from the current scenario on each call, so the search reflects the
  // latest reset.
  for (const MemberEntry& m : MemberDirectory(scenario_).search(last_name, first_name, company))
    rows.push_back(to_json(m));
  return {{"ok", true}, {"rows", rows}};
}

json SimState::submit_record(const std::string& kind, const json& body) {
  if (kind != "referral" && kind != "one_to_one")
    return {{"ok", false}, {"error", "unknown record kind"}};
  if (!body.is_object()) return {{"ok", false}, {"error", "表單內容錯誤"}};
  std::lock_guard lock(mu_);
  MemberDirectory members(scenario_);
  FormCheck check =
      kind == "referral" ? check_referral(body, members) : check_one_to_one(body, members);
  if (!check.errors.empty())
    return {{"ok", false}, {"error", check.errors.begin().value()}, {"errors", check.errors}};
  if (auto refused = submit_gate()) return *refused;
  record(std::move(check.record));
  return submitted_answer();
}

}  // namespace kestrano::sim
