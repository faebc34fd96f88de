#pragma once
// The decisions of the schedule clock, without its timer: which entries a tick fires, with a
// fire record on disk so that no entry fires twice for one due minute (restarts, a clock set
// back, the repeated hour when summer time ends), and the firings held while the portal is busy.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/local_time.h"
#include "automation/schedule_entry.h"
#include "core/clock.h"

namespace kestrano::automation {

inline constexpr int FIRST_TICK_MS = 5000;
inline constexpr int TICK_INTERVAL_MS = 30000;
inline constexpr const char* SCHEDULE_STATE_FILE = "schedule_state.json";
// Fire keys kept per entry.
inline constexpr std::size_t FIRE_KEYS_KEPT = 16;

// (date, hour, minute) of one due minute.
struct FireKey {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  bool operator==(const FireKey&) const = default;
};

struct Firing {
  ScheduleEntry entry;
  std::string identity;
  FireKey key;
};

class ScheduleClock {
 public:
  using ListSource = std::function<std::vector<ScheduleEntry>()>;

  // `state_file` holds the fire record (schedule_state.json in the data folder).
  ScheduleClock(ListSource list, std::filesystem::path state_file,
                std::shared_ptr<const core::Clock> clock = core::system_clock(),
                ToLocal to_local = system_local);

  // One tick: the entries due in the current minute that have not fired for it, in list order.
  // Their fire keys are written to the record before this returns. Never throws: a bad entry
  // or an unreadable list fires nothing and the clock goes on.
  std::vector<Firing> tick();
  LocalDateTime local_now() const;

 private:
  void load_record();
  void prune(const std::vector<ScheduleEntry>& entries, const LocalDateTime& now);
  void save_record();

  ListSource list_;
  std::filesystem::path state_file_;
  std::shared_ptr<const core::Clock> clock_;
  ToLocal to_local_;
  // The fire record, also kept here so that a disk that fails never lets an entry fire twice.
  std::map<std::string, std::vector<FireKey>> fired_;
  bool loaded_ = false;
  bool dirty_ = false;
};

// Firings that met a busy portal: released one at a time in firing order; one held over
// `max_hold` is dropped (the reason goes to `dropped`).
class HeldFirings {
 public:
  explicit HeldFirings(std::shared_ptr<const core::Clock> clock = core::system_clock(),
                       std::chrono::minutes max_hold = std::chrono::minutes(60));

  void hold(Firing firing);
  // The oldest firing still within its time; older ones are dropped and named in `dropped`.
  std::optional<Firing> take(std::vector<std::string>* dropped = nullptr);
  // Drops them all (a sign-in they waited for failed); returns how many.
  std::size_t drop_all();
  bool empty() const { return held_.empty(); }
  std::size_t size() const { return held_.size(); }

 private:
  struct Held {
    Firing firing;
    core::Clock::Monotonic since;
  };
  std::shared_ptr<const core::Clock> clock_;
  std::chrono::minutes max_hold_;
  std::deque<Held> held_;
};

}  // namespace kestrano::automation
