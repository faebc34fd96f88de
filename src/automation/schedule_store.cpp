/*
 * Carries the schedule list between the settings file and the in-memory configuration.
 * get_schedules goes from file to memory and keeps the last parsed section; both writers edit the
 * map inside update_file and copy the finished section to memory only after it returns, so an
 * exception leaves memory as it was.
 */
#include "automation/schedule_store.h"

#include "core/atomic_file.h"
#include "core/config_text.h"
#include "core/logging.h"

namespace kestrano::automation {
namespace {

constexpr const char* LOG = "scheduler";

ConfigMap& automation_section(ConfigMap& map) {
  ConfigMap& section = map["automation"];
  // A missing key arrives here as null from operator[]; null, like any other value that is not a
  // map, is replaced by an empty map.
  if (!section.is_object()) section = ConfigMap::object();
  return section;
}

void put_list(ConfigMap& section, const std::vector<ScheduleEntry>& entries) {
  ConfigMap list = ConfigMap::array();
  // It is `raw` that gets stored. Keys unknown to ScheduleEntry survive that way, but a `change`
  // callback that edits only typed fields saves nothing of its edit.
  for (const auto& e : entries) list.push_back(e.raw);
  section["schedules"] = std::move(list);
  section.erase("schedule");
}

// Thrown out of update_file's change to leave the file untouched: update_file holds the
// settings lock itself, so it is the only writer of config.yaml we go through.
struct LeaveFileAlone {};

}  // namespace

std::vector<ScheduleEntry> ScheduleStore::get_schedules() {
  // Parsing a long-used config.yaml costs milliseconds every tick, reading it microseconds:
  // the bytes decide whether the last parse still holds.
  std::string text;
  std::error_code ec;
  const bool exists = std::filesystem::exists(store_.path(), ec);
  try {
    if (exists && !read_file(store_.path(), text))
      throw ConfigError("設定檔 " + store_.path().string() + " 無法讀取");
    if (!parsed_ || text != parsed_text_) {
      const ConfigMap file = parse_config_text(text, store_.path());
      const auto it = file.find("automation");
      parsed_section_ = it != file.end() && it->is_object() ? *it : ConfigMap();
      // Remembered only after a successful parse, so a file that fails is parsed again on the next
      // call.
      parsed_text_ = std::move(text);
      parsed_ = true;
    }
  } catch (const ConfigError& e) {
    logging::get(LOG)->warn("排程讀取設定檔失敗,改用記憶體中的設定: {}", e.what());
    const ConfigMap& config = store_.config();
    const auto it = config.find("automation");
    return it == config.end() ? std::vector<ScheduleEntry>{} : migrate_schedules(*it);
  }
  if (!parsed_section_.is_object()) return {};
  // Done also when the bytes are unchanged, so an edit made only to the in-memory section is
  // overwritten by the file's.
  store_.config()["automation"] = parsed_section_;
  return migrate_schedules(parsed_section_);
}

void ScheduleStore::save_schedules(const std::vector<ScheduleEntry>& entries) {
  ConfigMap written;
  store_.update_file([&](ConfigMap& map) {
    ConfigMap& section = automation_section(map);
    put_list(section, entries);
    written = section;
  });
  store_.config()["automation"] = std::move(written);
}

bool ScheduleStore::update_schedules(
    const std::function<bool(std::vector<ScheduleEntry>&)>& change) {
  ConfigMap written;
  try {
    store_.update_file([&](ConfigMap& map) {
      ConfigMap& section = automation_section(map);
      std::vector<ScheduleEntry> entries = migrate_schedules(section);
      if (!change(entries)) throw LeaveFileAlone{};
      put_list(section, entries);
      written = section;
    });
  } catch (const LeaveFileAlone&) {
    return false;
  }
  store_.config()["automation"] = std::move(written);
  return true;
}

}  // namespace kestrano::automation
