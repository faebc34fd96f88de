#pragma once
// When an entry is next due, and the earliest over a list.
#include <optional>
#include <vector>

#include "automation/local_time.h"
#include "automation/schedule_entry.h"

namespace kestrano::automation {

// Strictly after `now`, within the next 7 days; none when disabled, without a time or without
// a weekday.
std::optional<LocalDateTime> next_fire_time_for(const ScheduleEntry& entry,
                                                const LocalDateTime& now);
std::optional<LocalDateTime> next_fire_time(const std::vector<ScheduleEntry>& entries,
                                            const LocalDateTime& now);
// The position of the enabled entry due first (the earlier in the list on a tie); none when no
// entry has a next time.
std::optional<std::size_t> next_entry_index(const std::vector<ScheduleEntry>& entries,
                                            const LocalDateTime& now);

}  // namespace kestrano::automation
