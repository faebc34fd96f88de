#pragma once
// The schedule clock in the desktop program: a timer on the GUI thread ticks every 30 s, a due
// entry signs in when needed and starts its task in the matching workspace. A firing that meets
// a busy portal (a running task, a sign-in, an entry just started) is held and started later,
// one at a time in firing order.
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/local_time.h"
#include "automation/schedule_clock.h"
#include "automation/schedule_entry.h"
#include "automation/schedule_store.h"
#include "core/clock.h"

namespace kestrano::app {

class PageHost;
class ScheduledWorkspaces;

class ScheduleRunner : public QObject {
  Q_OBJECT

 public:
  // `state_file`: the fire record in the data folder.
  ScheduleRunner(PageHost& host, ScheduledWorkspaces& workspaces, std::filesystem::path state_file,
                 QObject* parent = nullptr);
  ~ScheduleRunner() override;

  // Tests: time and the local zone, and how long the workspaces' own delays last (1 = real).
  void set_time(std::shared_ptr<const core::Clock> clock, automation::ToLocal to_local);
  void set_delay_scale(double scale) { delay_scale_ = scale; }
  // Tests record what an entry asks of the workspaces.
  void set_workspaces(ScheduledWorkspaces& workspaces) { workspaces_ = &workspaces; }

  // The list as it is on disk; a write names the change to every view.
  std::vector<automation::ScheduleEntry> get_schedules();
  void save_schedules(const std::vector<automation::ScheduleEntry>& entries);
  // Edits the list as it is on disk under one lock; false from `change` writes nothing.
  bool update_schedules(const std::function<bool(std::vector<automation::ScheduleEntry>&)>& change);

  // Starts the clock once: the first tick 5 s later, then every 30 s.
  void ensure_schedule_loop();
  bool loop_started() const { return started_; }
  void check_schedule_tick();
  void fire_scheduled_task_entry(const automation::Firing& firing);
  void run_scheduled_task_entry(const automation::ScheduleEntry& entry);
  void apply_cr_schedule_entry(const automation::ScheduleEntry& entry);
  void apply_o2o_schedule_entry(const automation::ScheduleEntry& entry);
  // The tray's "run the next schedule now".
  void fire_now();

  automation::LocalDateTime local_now() const;
  std::optional<automation::LocalDateTime> next_fire_time();
  std::size_t held_count() const { return held_.size(); }
  // Starts held firings when the portal is free (called on its signals and every tick).
  void release_held();

 signals:
  // The list changed (here, or on disk since the last look: the phone).
  void schedules_changed();
  // A tick ran: the next fire time may have moved.
  void ticked();

 private:
  void start_(const automation::Firing& firing);
  bool portal_free_() const;
  void launched_();
  void later_(int ms, std::function<void()> step);
  void notice_list_(const std::vector<automation::ScheduleEntry>& entries);

  PageHost& host_;
  ScheduledWorkspaces* workspaces_;
  automation::ScheduleStore store_;
  std::shared_ptr<const core::Clock> clock_ = core::system_clock();
  automation::ToLocal to_local_ = automation::system_local;
  std::unique_ptr<automation::ScheduleClock> schedule_clock_;
  std::filesystem::path state_file_;
  automation::HeldFirings held_;
  QTimer timer_;
  bool started_ = false;
  double delay_scale_ = 1.0;
  // An entry just started: its task may not have reached the portal yet.
  core::Clock::Monotonic quiet_until_{};
  std::optional<std::vector<automation::ScheduleEntry>> last_seen_;
};

}  // namespace kestrano::app
