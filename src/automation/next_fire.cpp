/*
 * Finds an entry's next due time by trying one calendar day after another from today, at the
 * entry's own hour and minute. Over a list, the earliest of these times wins: next_entry_index
 * finds whose it is, and next_fire_time works out that entry's time again from the same `now`.
 */
#include "automation/next_fire.h"

#include <algorithm>

namespace kestrano::automation {

std::optional<LocalDateTime> next_fire_time_for(const ScheduleEntry& entry,
                                                const LocalDateTime& now) {
  if (!entry.enabled || !entry.time || entry.weekdays.empty()) return std::nullopt;
  // Offset 7 covers a lone weekday whose time today has just passed.
  for (int offset = 0; offset <= 7; ++offset) {
    LocalDateTime candidate = add_days(now, offset);
    candidate.hour = entry.time->hour;
    candidate.minute = entry.time->minute;
    candidate.second = 0;
    // At exactly 08:00:00 an 08:00 entry gives a candidate equal to `now`, so the search goes on
    // to a later day; at 07:59:59 today still counts.
    if (candidate <= now) continue;
    const int weekday = weekday_of(candidate);
    if (std::find(entry.weekdays.begin(), entry.weekdays.end(), weekday) != entry.weekdays.end())
      return candidate;
  }
  return std::nullopt;
}

std::optional<std::size_t> next_entry_index(const std::vector<ScheduleEntry>& entries,
                                            const LocalDateTime& now) {
  std::optional<std::size_t> best;
  std::optional<LocalDateTime> best_time;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto next = next_fire_time_for(entries[i], now);
    if (next && (!best_time || *next < *best_time)) {
      best = i;
      best_time = next;
    }
  }
  return best;
}

std::optional<LocalDateTime> next_fire_time(const std::vector<ScheduleEntry>& entries,
                                            const LocalDateTime& now) {
  const auto index = next_entry_index(entries, now);
  if (!index) return std::nullopt;
  return next_fire_time_for(entries[*index], now);
}

}  // namespace kestrano::automation
