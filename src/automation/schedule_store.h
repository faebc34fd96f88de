#pragma once
// The schedule list in config.yaml: read from the file every time (the phone may have replaced
// it), written as one read-modify-write under the settings file's lock.
#include <functional>
#include <string>
#include <vector>

#include "automation/schedule_entry.h"
#include "core/config_store.h"

namespace kestrano::automation {

class ScheduleStore {
 public:
  explicit ScheduleStore(ConfigStore& store) : store_(store) {}

  // The file's list; the in-memory automation section when the file cannot be read. A file
  // that loads replaces the in-memory section. The file is read every time, but parsed again
  // only when its bytes changed. Use it on the thread of its ConfigStore.
  std::vector<ScheduleEntry> get_schedules();
  // Replaces the list (and drops the old single `schedule`), keeping every other key of the
  // file; the in-memory section follows. Throws ConfigError when the file does not load.
  void save_schedules(const std::vector<ScheduleEntry>& entries);
  // Reads the list from the file, lets `change` edit it and writes it back under one lock;
  // `change` returning false writes nothing. Returns what `change` returned.
  bool update_schedules(const std::function<bool(std::vector<ScheduleEntry>&)>& change);

 private:
  ConfigStore& store_;
  // The bytes last parsed and their automation value (null when absent or not a map).
  std::string parsed_text_;
  ConfigMap parsed_section_;
  bool parsed_ = false;
};

}  // namespace kestrano::automation
