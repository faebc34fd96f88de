#pragma once
// One weekly schedule entry as config.yaml keeps it under automation.schedules, read leniently:
// every key is optional and a wrong type reads as absent.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config_store.h"

namespace kestrano::automation {

inline constexpr const char* TASK_THANK_YOU = "thank_you_full_auto";
inline constexpr const char* TASK_REFERRAL = "create_referral";
inline constexpr const char* TASK_ONE_TO_ONE = "one_to_one";

struct TimeOfDay {
  int hour = 8;
  int minute = 0;
  bool operator==(const TimeOfDay&) const = default;
};

// "HH:MM": two whole numbers around one colon, hours 0-23 and minutes 0-59 ("8:5" is 08:05;
// "0800", "25:00", "08:75", "-1:00" are not times).
std::optional<TimeOfDay> parse_schedule_time(std::string_view text);
// "07:05".
std::string format_schedule_time(TimeOfDay time);

// (name, company, chapter) of a cross-chapter partner.
using PartnerKey = std::array<std::string, 3>;

struct ScheduleEntry {
  // The map as stored; a toggle changes only its `enabled`, and equality is on it.
  ConfigMap raw = ConfigMap::object();

  bool enabled = false;
  // Absent counts as 08:00; a value that is not a time makes the entry never fire.
  std::optional<TimeOfDay> time = TimeOfDay{};
  // The stored text ("" when absent), for the summary line.
  std::string time_text;
  // Whole numbers 0 (Monday) to 6, ascending, each once; anything else is dropped.
  std::vector<int> weekdays;
  std::string task = TASK_THANK_YOU;
  std::vector<std::string> o2o_targets;
  std::string o2o_topic_label;
  std::vector<std::string> cr_targets;
  std::vector<PartnerKey> cr_cross_targets;
  std::string cr_template_label;
  std::string id;

  static ScheduleEntry from_map(const ConfigMap& map);
  bool operator==(const ScheduleEntry& other) const { return raw == other.raw; }
};

// The editor's write: every key it owns, nothing of an older entry.
ConfigMap entry_to_map(const ScheduleEntry& entry);

// The stable identity of the double-fire guard: `id` when set, else a digest of the entry's
// content without `enabled` (a position would move when the list changes in the due minute).
std::string entry_identity(const ScheduleEntry& entry);

// The automation section's list: `schedules` when it is a list, else a non-empty `schedule`
// map as a one-entry list, else empty.
std::vector<ScheduleEntry> migrate_schedules(const ConfigMap& section);

// "{time}  {days}  {task}{extra}" in the current language (names, topics and templates as they
// are).
std::string summarize_schedule(const ScheduleEntry& entry);

}  // namespace kestrano::automation
