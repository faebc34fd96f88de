/*
 * Turns a stored map into a ScheduleEntry and back, and gives an entry its identity. from_map
 * reads the keys through small helpers that yield nothing for a missing key or a wrong type, and
 * keeps the whole map in `raw`; migrate_schedules calls it for each list item. entry_to_map builds
 * a fresh map from the typed fields, while the digest in entry_identity is taken from `raw`, so
 * changing a typed field alone does not change the identity.
 */
#include "automation/schedule_entry.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kestrano::automation {
namespace {

// A run of ASCII digits as a number; none for anything else (signs and spaces included).
std::optional<int> whole_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so \"8a\" parses as 8 with `end`
  // short of the text. An overflowing number is reported in `ec`.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars accepts a leading minus; without this check \"-0\" would pass as 0.
  if (text.front() < '0' || text.front() > '9') return std::nullopt;
  return value;
}

const ConfigMap* member(const ConfigMap& map, const char* key) {
  // A list item may be a scalar or null; it then reads as a map without keys. The returned pointer
  // leads into `map` and is good only as long as that is.
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() ? nullptr : &*it;
}

std::optional<std::string> text_of(const ConfigMap& map, const char* key) {
  const ConfigMap* v = member(map, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::vector<std::string> texts_of(const ConfigMap& map, const char* key) {
  std::vector<std::string> out;
  const ConfigMap* v = member(map, key);
  if (!v || !v->is_array()) return out;
  for (const auto& item : *v)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::vector<PartnerKey> partners_of(const ConfigMap& map, const char* key) {
  std::vector<PartnerKey> out;
  const ConfigMap* v = member(map, key);
  if (!v || !v->is_array()) return out;
  for (const auto& item : *v) {
    if (!item.is_array() || item.size() != 3) continue;
    if (!std::all_of(item.begin(), item.end(), [](const ConfigMap& p) { return p.is_string(); }))
      continue;
    out.push_back(
        {item[0].get<std::string>(), item[1].get<std::string>(), item[2].get<std::string>()});
  }
  return out;
}

std::vector<int> weekdays_of(const ConfigMap& map) {
  std::vector<int> out;
  const ConfigMap* v = member(map, "weekdays");
  if (!v || !v->is_array()) return out;
  for (const auto& item : *v) {
    // Booleans and floats are not days, even when they would convert to one.
    if (!item.is_number_integer()) continue;
    // Read wide and checked before narrowing: 4294967297 cut down to a 32-bit int would become 1
    // and pass as a Tuesday.
    const auto day = item.get<long long>();
    if (day >= 0 && day <= 6) out.push_back(static_cast<int>(day));
  }
  std::sort(out.begin(), out.end());
  // unique removes only neighbouring duplicates, so it depends on the sort above: 4, 0, 4 becomes
  // 0, 4, 4 and then 0, 4.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  hex.reserve(length * 2);
  // Two hex digits and the terminating zero.
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

}  // namespace

std::optional<TimeOfDay> parse_schedule_time(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hour = whole_number(text.substr(0, colon));
  // The split is at the first colon, so \"8:00:00\" leaves \"00:00\" for the minutes, which
  // whole_number refuses.
  const auto minute = whole_number(text.substr(colon + 1));
  // Upper limits are enough, as whole_number gives no negative value.
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return TimeOfDay{*hour, *minute};
}

std::string format_schedule_time(TimeOfDay time) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", time.hour, time.minute);
  return buf;
}

ScheduleEntry ScheduleEntry::from_map(const ConfigMap& map) {
  ScheduleEntry e;
  e.raw = map;
  if (const ConfigMap* v = member(map, "enabled"); v && v->is_boolean()) e.enabled = v->get<bool>();
  // Without a text here the default 08:00 stands and `time_text` stays empty. With \"25:00\" the
  // text is kept but `time` becomes empty, which is what stops the entry from firing.
  if (auto time = text_of(map, "time")) {
    e.time_text = *time;
    e.time = parse_schedule_time(*time);
  }
  e.weekdays = weekdays_of(map);
  if (auto task = text_of(map, "task")) e.task = *task;
  e.o2o_targets = texts_of(map, "o2o_targets");
  e.o2o_topic_label = text_of(map, "o2o_topic_label").value_or("");
  e.cr_targets = texts_of(map, "cr_targets");
  e.cr_cross_targets = partners_of(map, "cr_cross_targets");
  e.cr_template_label = text_of(map, "cr_template_label").value_or("");
  e.id = text_of(map, "id").value_or("");
  return e;
}

ConfigMap entry_to_map(const ScheduleEntry& entry) {
  ConfigMap map = ConfigMap::object();
  map["enabled"] = entry.enabled;
  // An entry whose stored time is not a time keeps that text, so it stays one that never fires
  // instead of turning into an 08:00 one.
  map["time"] = entry.time ? format_schedule_time(*entry.time) : entry.time_text;
  ConfigMap days = ConfigMap::array();
  std::vector<int> sorted = entry.weekdays;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (int d : sorted)
    if (d >= 0 && d <= 6) days.push_back(d);
  map["weekdays"] = days;
  map["task"] = entry.task;
  // Only the chosen task's own keys are written, so an entry switched to another task loses the
  // targets of the former one.
  if (entry.task == TASK_ONE_TO_ONE) {
    map["o2o_targets"] = entry.o2o_targets;
    map["o2o_topic_label"] = entry.o2o_topic_label;
  } else if (entry.task == TASK_REFERRAL) {
    map["cr_targets"] = entry.cr_targets;
    ConfigMap partners = ConfigMap::array();
    for (const auto& p : entry.cr_cross_targets) partners.push_back({p[0], p[1], p[2]});
    map["cr_cross_targets"] = partners;
    map["cr_template_label"] = entry.cr_template_label;
  }
  return map;
}

std::string entry_identity(const ScheduleEntry& entry) {
  if (!entry.id.empty()) return entry.id;
  // nlohmann::json keeps keys sorted, which makes the dump canonical whatever the file's order.
  nlohmann::json content = entry.raw;
  // Switching an entry off and on within its due minute must not give it a new identity, or it
  // would fire again.
  if (content.is_object()) content.erase("enabled");
  const std::string dump = content.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Entries without an `id` and with the same content share one identity, so only the first of
  // them fires in a given minute.
  return "h:" + sha256_hex(dump).substr(0, 16);
}

std::vector<ScheduleEntry> migrate_schedules(const ConfigMap& section) {
  std::vector<ScheduleEntry> out;
  if (!section.is_object()) return out;
  // An empty `schedules` list still wins, so an old `schedule` does not come back once every entry
  // has been deleted.
  if (const ConfigMap* list = member(section, "schedules"); list && list->is_array()) {
    out.reserve(list->size());
    for (const auto& item : *list) out.push_back(ScheduleEntry::from_map(item));
    return out;
  }
  if (const ConfigMap* one = member(section, "schedule"); one && one->is_object() && !one->empty())
    out.push_back(ScheduleEntry::from_map(*one));
  return out;
}

}  // namespace kestrano::automation
