#include "automation/schedule_store.h"

#include "core/logging.h"

namespace kestrano::automation {
namespace {

ConfigMap& automation_section(ConfigMap& map) {
  ConfigMap& section = map["automation"];
  if (!section.is_object()) section = ConfigMap::object();
  return section;
}

void put_list(ConfigMap& section, const std::vector<ScheduleEntry>& entries) {
  ConfigMap list = ConfigMap::array();
  for (const auto& e : entries) list.push_back(e.raw);
  section["schedules"] = std::move(list);
  section.erase("schedule");
}

// Thrown out of update_file's change to leave the file untouched: update_file holds the
// settings lock itself, so it is the only writer of config.yaml we go through.
struct LeaveFileAlone {};

}  // namespace

std::vector<ScheduleEntry> ScheduleStore::get_schedules() {
  ConfigMap file;
  try {
    file = read_config_file(store_.path());
  } catch (const ConfigError& e) {
    logging::get("scheduler")->warn("排程讀取設定檔失敗,改用記憶體中的設定: {}", e.what());
    const ConfigMap& config = store_.config();
    const auto it = config.find("automation");
    return it == config.end() ? std::vector<ScheduleEntry>{} : migrate_schedules(*it);
  }
  const auto it = file.find("automation");
  if (it == file.end() || !it->is_object()) return {};
  store_.config()["automation"] = *it;
  return migrate_schedules(*it);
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
