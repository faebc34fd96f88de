// libFuzzer: the update_schedules list check takes any JSON and either refuses with
// RemoteAPIError or answers at most 25 entries in which every enabled entry's time reads as a
// schedule time, weekdays are distinct whole numbers 0..6 in ascending order, and the task is
// one the schedules know; checking its own answer again gives the same answer. A single
// object is also tried as a one-entry list. Seeds: tests/remote/fuzz/corpus/schedules_fuzz.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "automation/schedule_entry.h"
#include "remote/errors.h"
#include "remote/job_validation.h"

using kestrano::remote::JobMap;

namespace {

void check(const JobMap& schedules) {
  JobMap out;
  try {
    out = kestrano::remote::validate_schedules(schedules);
  } catch (const kestrano::remote::RemoteAPIError&) {
    return;  // the expected refusal
  }
  if (!out.is_array() || out.size() > kestrano::remote::MAX_SCHEDULES) std::abort();
  if (out.size() != schedules.size()) std::abort();
  for (const auto& entry : out) {
    if (!entry.is_object() || !entry["enabled"].is_boolean()) std::abort();
    const JobMap& time = entry["time"];
    if (!time.is_string()) std::abort();
    if (!kestrano::automation::parse_schedule_time(time.get<std::string>())) std::abort();
    const JobMap& days = entry["weekdays"];
    if (!days.is_array()) std::abort();
    if (entry["enabled"].get<bool>() && days.empty()) std::abort();
    std::int64_t last = -1;
    for (const auto& day : days) {
      if (!day.is_number_integer()) std::abort();
      auto n = day.get<std::int64_t>();
      if (n <= last || n > 6) std::abort();
      last = n;
    }
    const std::string task = entry["task"].get<std::string>();
    if (task != kestrano::automation::TASK_THANK_YOU &&
        task != kestrano::automation::TASK_REFERRAL &&
        task != kestrano::automation::TASK_ONE_TO_ONE)
      std::abort();
    // The entry as the schedules read it keeps the time and the days.
    auto read = kestrano::automation::ScheduleEntry::from_map(entry);
    if (!read.time || kestrano::automation::format_schedule_time(*read.time) != time)
      std::abort();
    if (read.weekdays != days.get<std::vector<int>>()) std::abort();
  }
  JobMap again;
  try {
    again = kestrano::remote::validate_schedules(out);
  } catch (const kestrano::remote::RemoteAPIError&) {
    std::abort();  // its own answer must pass
  }
  if (again != out) std::abort();  // normalising is stable
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  JobMap input = JobMap::parse(data, data + size, nullptr, false);
  if (input.is_discarded()) return 0;
  check(input);
  if (input.is_object()) check(JobMap::array({input}));
  return 0;
}
