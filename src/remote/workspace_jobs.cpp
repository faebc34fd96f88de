// The two jobs that need no browser: the workspace copy for the phone and new schedules.
#include <filesystem>

#include "core/config_store.h"
#include "core/paths.h"
#include "core/text.h"
#include "remote/app_env.h"
#include "remote/envelope.h"
#include "remote/errors.h"
#include "remote/task_executor.h"
#include "remote/text.h"

namespace kestrano::remote {
namespace {

// Upper bound in bytes, compared with spaced_json_size of the whole result and not of the
// workspace alone.
constexpr std::size_t MAX_WORKSPACE_JSON = 48'000;

// Looks for the section under users, keyed by the trimmed, lower-cased login email or "default",
// and falls back to the top level if that user lacks it. A user's section that is present but null
// still wins. The reference points into config or to a static null, so config must outlive it.
const Json& section_of(const Json& config, const std::string& name) {
  static const Json none;
  auto login = config.find("login");
  std::string email;
  if (login != config.end() && login->is_object()) {
    auto e = login->find("email");
    if (e != login->end() && e->is_string()) email = core::text::ascii_lower(core::text::trim(e->get<std::string>()));
  }
  if (email.empty()) email = "default";
  auto users = config.find("users");
  if (users != config.end() && users->is_object()) {
    auto user = users->find(email);
    if (user != users->end() && user->is_object() && user->contains(name)) return (*user)[name];
  }
  auto top = config.find(name);
  return top == config.end() ? none : *top;
}

// Gives a null for a missing member or a section that is no object, so lookups can be chained and
// the helpers below turn the null into an empty list or map.
const Json& member_of(const Json& section, const char* name) {
  static const Json none;
  if (!section.is_object()) return none;
  auto it = section.find(name);
  return it == section.end() ? none : *it;
}

Json map_or_empty(const Json& v) {
  return v.is_object() ? v : Json::object();
}

Json first(const Json& v, std::size_t n) {
  Json out = Json::array();
  if (!v.is_array()) return out;
  for (std::size_t i = 0; i < v.size() && i < n; ++i) out.push_back(v[i]);
  return out;
}

// Names as text cut to 120 characters, blank ones dropped.
Json names(const Json& v, std::size_t n) {
  Json out = Json::array();
  if (!v.is_array()) return out;
  // The limit counts entries read, not kept: a blank among the first n is dropped and no later
  // entry takes its place.
  for (std::size_t i = 0; i < v.size() && i < n; ++i) {
    // Other types are kept as their JSON text, so the number 42 becomes "42", while null becomes
    // blank and is dropped.
    std::string s = v[i].is_string() ? v[i].get<std::string>() : v[i].is_null() ? "" : v[i].dump();
    s = text::utf8_prefix(core::text::trim(s), 120);
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

// JSON with one blank after each "," and ":", non-ASCII as is.
std::size_t spaced_json_size(const Json& v) {
  std::string compact = compact_json(v);
  std::size_t size = compact.size();
  // Separators count only outside strings. {"a":[1,2]} has 11 bytes without blanks, and its one
  // ":" and one "," make it 13. The escaped flag keeps a \" inside a string from ending it early.
  bool in_string = false, escaped = false;
  for (char c : compact) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ',' || c == ':') {
      ++size;
    }
  }
  return size;
}

// Must carry the same keys as build_workspace, so that the phone gets the same shape in both
// modes.
Json empty_workspace() {
  Json w = Json::object();
  for (const char* list : {"members", "favorites"}) w[list] = Json::array();
  w["referral_defaults"] = Json::object();
  w["referral_templates"] = Json::array();
  w["one_to_one_topics"] = Json::array();
  w["traffic_light"] = Json::object();
  w["schedules"] = Json::array();
  return w;
}

}  // namespace

Json build_workspace(const Json& config) {
  const Json& referral = section_of(config, "create_referral");
  Json w = Json::object();
  w["members"] = names(member_of(referral, "members_cache"), 300);
  w["favorites"] = names(member_of(referral, "favorites"), 100);
  w["referral_defaults"] = map_or_empty(member_of(referral, "defaults"));
  w["referral_templates"] = first(member_of(referral, "templates"), 50);
  w["one_to_one_topics"] = first(member_of(section_of(config, "one2one"), "topics"), 100);
  w["traffic_light"] = map_or_empty(section_of(config, "traffic_light"));
  const Json& automation = section_of(config, "automation");
  const Json& schedules = member_of(automation, "schedules");
  // A list under "schedules" wins, even an empty one; otherwise a single "schedule" is wrapped
  // into a list of one.
  if (schedules.is_array()) {
    w["schedules"] = first(schedules, 25);
  } else {
    const Json& single = member_of(automation, "schedule");
    w["schedules"] = single.is_null() ? Json::array() : Json::array({single});
  }
  return w;
}

Json sync_workspace(Json& request) {
  Json result = Json::object();
  // Answered before the configuration is read, so nothing of the owner's reaches an operator job.
  // A request without the mode field counts as the owner's.
  if (request.value(MODE_FIELD, "owner") == "operator") {
    result["workspace"] = empty_workspace();
    result["owner_workspace_withheld"] = true;
    result["synced_at"] = utc_now();
    return result;
  }
  result["workspace"] = build_workspace(read_app_config());
  // Stamped before the size loop, because the timestamp counts towards the limit too.
  result["synced_at"] = utc_now();
  Json& w = result["workspace"];
  // Each pass drops one entry and measures again: templates from the end until none are left, then
  // members from the end down to 50. The other parts are not shortened, so if they alone exceed
  // the limit the job fails. Every pass removes something or throws, so the loop ends.
  while (spaced_json_size(result) > MAX_WORKSPACE_JSON) {
    if (!w["referral_templates"].empty()) {
      w["referral_templates"].erase(w["referral_templates"].size() - 1);
    } else if (w["members"].size() > 50) {
      w["members"].erase(w["members"].size() - 1);
    } else {
      throw RemoteAPIError("workspace_too_large", "桌機工作台設定超過同步上限");
    }
  }
  return result;
}

Json update_schedules(Json& request) {
  Json schedules = request.at("schedules");
  read_app_config();  // a damaged file is refused here rather than overwritten
  ConfigStore store(config_path());
  // The name is chosen here rather than inside the store, so that the catch block knows which
  // leftover to delete.
  const std::string temp_name = config_path().filename().string() + ".remote.tmp";
  try {
    store.update_file_atomic(
        [&](ConfigMap& map) {
          // A missing automation section, or one that is no object, is replaced by an empty one;
          // otherwise its other keys stay.
          if (!map.contains("automation") || !map["automation"].is_object()) {
            map["automation"] = ConfigMap::object();
          }
          map["automation"]["schedules"] = schedules;
          // build_workspace reads "schedule" only when "schedules" is no list, so after this write
          // the single entry would be dead data.
          map["automation"].erase("schedule");
        },
        temp_name);
  } catch (const std::exception&) {
    // The error_code overload does not throw for file errors, so a failed clean-up cannot hide
    // config_write_failed.
    std::error_code ignored;
    std::filesystem::remove(config_path().parent_path() / temp_name, ignored);
    throw RemoteAPIError("config_write_failed", "無法寫入桌機排程設定");
  }
  Json result = Json::object();
  result["schedules"] = schedules;
  result["count"] = schedules.size();
  result["updated_at"] = utc_now();
  return result;
}

}  // namespace kestrano::remote
