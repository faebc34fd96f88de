/*
 * Turns due schedule entries into work in the workspaces, on a timer that restarts itself. A tick
 * asks ScheduleClock for firings; each is started at once or put into held_ when the portal is
 * taken or others already wait. Starting signs in first when needed, opens the matching workspace,
 * then fills or submits after short delays. Reading the list doubles as the check for outside
 * changes, so get_schedules can emit schedules_changed before it returns.
 */
#include "app/schedule_runner.h"

#include <QPointer>
#include <algorithm>

#include "app/page_host.h"
#include "app/portal_service.h"
#include "app/scheduled_workspaces.h"
#include "app/settings.h"
#include "automation/next_fire.h"
#include "core/logging.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using automation::Firing;
using automation::ScheduleEntry;

// The workspaces' own pacing after a firing.
constexpr int AFTER_SIGN_IN_MS = 500;
constexpr int THANK_YOU_START_MS = 300;
constexpr int FILL_MS = 800;
// After a sign-in, a one-to-one run takes 500 + 800 + 400 = 1700 ms until it submits, which lies
// within the 3 s of LAUNCH_QUIET. Keep that in mind when raising one of these delays.
constexpr int O2O_SUBMIT_MS = 400;
// How long after starting an entry the portal counts as taken even if its task has not reached
// the lane yet.
constexpr auto LAUNCH_QUIET = std::chrono::seconds(3);

std::shared_ptr<spdlog::logger> log() { return logging::get(logging::GUI); }

}  // namespace

ScheduleRunner::ScheduleRunner(PageHost& host, ScheduledWorkspaces& workspaces,
                               std::filesystem::path state_file, QObject* parent)
    : QObject(parent),
      host_(host),
      workspaces_(&workspaces),
      store_(host.settings().store()),
      state_file_(std::move(state_file)),
      held_(clock_) {
  // Builds schedule_clock_, which the initializer list leaves empty; a tick needs it.
  set_time(clock_, to_local_);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // The next tick is due first: a box a firing shows waits for the member and must not stop
    // the clock meanwhile.
    timer_.start(automation::TICK_INTERVAL_MS);
    check_schedule_tick();
  });
  PortalService& portal = host_.portal();
  // Both signals matter: a task can end without a sign-in having run, and the other way round.
  // release_held checks the whole state itself, so an early call does nothing.
  connect(&portal, &PortalService::busy_changed, this, [this](bool busy) {
    if (!busy) release_held();
  });
  connect(&portal, &PortalService::auto_sign_in_changed, this, [this](bool running) {
    if (!running) release_held();
  });
}

ScheduleRunner::~ScheduleRunner() = default;

// Starts over with an empty held_, so firings waiting under the old clock are gone. ScheduleClock
// gets a callback instead of a list, so it can read the entries as they are at that time.
void ScheduleRunner::set_time(std::shared_ptr<const core::Clock> clock,
                              automation::ToLocal to_local) {
  clock_ = std::move(clock);
  to_local_ = std::move(to_local);
  held_ = automation::HeldFirings(clock_);
  schedule_clock_ = std::make_unique<automation::ScheduleClock>(
      [this] { return get_schedules(); }, state_file_, clock_, to_local_);
}

std::vector<ScheduleEntry> ScheduleRunner::get_schedules() {
  std::vector<ScheduleEntry> entries = store_.get_schedules();
  notice_list_(entries);
  return entries;
}

void ScheduleRunner::save_schedules(const std::vector<ScheduleEntry>& entries) {
  store_.save_schedules(entries);
  // Set before the signal: listeners read the list again, and with the old value notice_list_
  // would report the same change twice.
  last_seen_ = entries;
  emit schedules_changed();
}

bool ScheduleRunner::update_schedules(
    const std::function<bool(std::vector<ScheduleEntry>&)>& change) {
  std::vector<ScheduleEntry> written;
  const bool wrote = store_.update_schedules([&](std::vector<ScheduleEntry>& entries) {
    if (!change(entries)) return false;
    written = entries;
    return true;
  });
  // Reached only if the store did not throw, so a failed write leaves last_seen_ alone and sends
  // no signal.
  if (wrote) {
    last_seen_ = written;
    emit schedules_changed();
  }
  return wrote;
}

// A list that differs from the last one seen was replaced behind our back (the phone).
void ScheduleRunner::notice_list_(const std::vector<ScheduleEntry>& entries) {
  // The first look has nothing to compare with and counts as no change. last_seen_ is updated
  // before the signal, which ends the recursion when a listener calls get_schedules again.
  const bool changed = last_seen_.has_value() && *last_seen_ != entries;
  last_seen_ = entries;
  if (changed) emit schedules_changed();
}

void ScheduleRunner::ensure_schedule_loop() {
  if (started_) return;
  started_ = true;
  timer_.start(automation::FIRST_TICK_MS);
}

automation::LocalDateTime ScheduleRunner::local_now() const {
  return to_local_(clock_->wall_now());
}

std::optional<automation::LocalDateTime> ScheduleRunner::next_fire_time() {
  return automation::next_fire_time(get_schedules(), local_now());
}

void ScheduleRunner::check_schedule_tick() {
  try {
    // New firings go first, so they queue up behind those already held; release_held then starts
    // the oldest.
    for (const Firing& firing : schedule_clock_->tick()) fire_scheduled_task_entry(firing);
    release_held();
  } catch (const std::exception& e) {
    // The clock goes on whatever one tick met.
    log()->warn("排程檢查失敗: {}", e.what());
  }
  emit ticked();
}

void ScheduleRunner::fire_scheduled_task_entry(const Firing& firing) {
  log()->info("排程到時: {} ({})", firing.entry.task, firing.identity);
  // A waiting firing blocks new ones even when the portal is free. If A is held and B falls due, B
  // joins the queue and cannot overtake A.
  if (!portal_free_() || !held_.empty()) {
    log()->info("入口忙碌,排程稍後執行: {}", firing.entry.task);
    held_.hold(firing);
    return;
  }
  start_(firing);
}

bool ScheduleRunner::portal_free_() const {
  const PortalService& portal = host_.portal();
  return !portal.busy() && !portal.auto_sign_in_running() && clock_->now() >= quiet_until_;
}

// Usually starts one firing per call, since launched_ opens the quiet period and portal_free_
// turns false. The loop goes on when start_ launched nothing, as with a missing stored password.
void ScheduleRunner::release_held() {
  while (!held_.empty() && portal_free_()) {
    std::vector<std::string> dropped;
    std::optional<Firing> next = held_.take(&dropped);
    for (const std::string& why : dropped) log()->warn("排程等候過久,已略過: {}", why);
    if (!next) return;
    start_(*next);
  }
}

// Opens the quiet period and sets a timer for its end. Without the timer, a task that never makes
// the portal busy would send no signal, and held firings would wait for the next tick. The extra
// 50 ms put the check past quiet_until_: 3050 ms at scale 1.
void ScheduleRunner::launched_() {
  quiet_until_ = clock_->now() + std::chrono::duration_cast<core::Clock::Monotonic::duration>(
                                     LAUNCH_QUIET * delay_scale_);
  const int wait_ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(LAUNCH_QUIET).count() * delay_scale_);
  QTimer::singleShot(wait_ms + 50, this, [this] { release_held(); });
}

void ScheduleRunner::later_(int ms, std::function<void()> step) {
  // With `this` as context, a step still pending when the runner is destroyed is not run.
  QTimer::singleShot(static_cast<int>(ms * delay_scale_), this, std::move(step));
}

void ScheduleRunner::start_(const Firing& firing) {
  PortalService& portal = host_.portal();
  // Copied because the sign-in callback runs later, when the caller's firing may be gone.
  const ScheduleEntry entry = firing.entry;
  if (portal.signed_in()) {
    launched_();
    run_scheduled_task_entry(entry);
    return;
  }
  if (!portal.can_sign_in_alone()) {
    host_.show_box(BoxKind::Warning, "排程提醒",
                   "排程時間到了,但沒有儲存帳號或密碼,無法自動登入。\n"
                   "請先到登入畫面勾選『記住密碼』並登入一次。");
    return;
  }
  log()->info("排程自動登入中");
  portal.ensure_signed_in_then(
      this,
      [this, entry] {
        launched_();
        host_.bring_window_to_front();
        // A dashboard that fails to show is only logged; the task still follows.
        try {
          host_.show_dashboard();
        } catch (const std::exception&) {
          log()->debug("排程登入後顯示工作台失敗");
        }
        later_(AFTER_SIGN_IN_MS, [this, entry] { run_scheduled_task_entry(entry); });
      },
      [this](const std::string& detail) {
        // The held firings need the same sign-in, so they are dropped together and the member gets
        // one message instead of one for each.
        const std::size_t dropped = held_.drop_all();
        if (dropped > 0) log()->warn("自動登入失敗,略過 {} 筆等候中的排程", dropped);
        host_.show_box(BoxKind::Error, "排程自動登入失敗",
                       i18n::tr_format("自動登入失敗: {detail}", {{"detail", detail}}));
      });
}

// Asks again for the sign-in, which may have ended during the delay before this call. A task that
// matches none of the three does nothing.
void ScheduleRunner::run_scheduled_task_entry(const ScheduleEntry& entry) {
  if (!host_.portal().signed_in()) return;
  if (entry.task == automation::TASK_THANK_YOU) {
    workspaces_->open_thank_you();
    later_(THANK_YOU_START_MS, [this] { workspaces_->start_thank_you_full_auto(); });
  } else if (entry.task == automation::TASK_REFERRAL) {
    workspaces_->open_referral();
    later_(FILL_MS, [this, entry] { apply_cr_schedule_entry(entry); });
  } else if (entry.task == automation::TASK_ONE_TO_ONE) {
    workspaces_->open_one_to_one();
    later_(FILL_MS, [this, entry] { apply_o2o_schedule_entry(entry); });
  }
}

// Only fills in the form; sending is left to the member, as the message says. The total adds both
// lists: 5 targets and 2 cross targets are reported as 7, with 2 in the note.
void ScheduleRunner::apply_cr_schedule_entry(const ScheduleEntry& entry) {
  try {
    workspaces_->fill_referral(entry.cr_targets, entry.cr_cross_targets, entry.cr_template_label);
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "排程帶入失敗",
                   i18n::tr_format("引薦單對象/範本帶入失敗: {e}", {{"e", e.what()}}));
    return;
  }
  const std::size_t cross = entry.cr_cross_targets.size();
  const std::string cross_note =
      cross > 0 ? i18n::tr_format("(其中 {n} 位外分會夥伴)", {{"n", std::to_string(cross)}}) : "";
  const std::string tmpl = entry.cr_template_label.empty() ? i18n::tr("(空)")
                                                           : entry.cr_template_label;
  host_.show_box(
      BoxKind::Information, "排程提醒",
      i18n::tr_format("已帶入 {total} 位對象 {cross_note} 與範本「{template}」,請確認後按『批次送出』。",
                      {{"total", std::to_string(entry.cr_targets.size() + cross)},
                       {"cross_note", cross_note},
                       {"template", tmpl}}));
}

void ScheduleRunner::apply_o2o_schedule_entry(const ScheduleEntry& entry) {
  try {
    workspaces_->fill_one_to_one(entry.o2o_targets, entry.o2o_topic_label);
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "排程帶入失敗",
                   i18n::tr_format("1-2-1 對象/主題帶入失敗: {e}", {{"e", e.what()}}));
    return;
  }
  // Unlike a referral, this task submits by itself, so an empty target list has to stop here, with
  // the workspace left open.
  if (entry.o2o_targets.empty()) {
    host_.show_box(BoxKind::Warning, "排程提醒",
                   "1-2-1 排程沒有勾選對象,已開啟畫面但不送出。請手動補上。");
    return;
  }
  later_(O2O_SUBMIT_MS, [this] {
    // Needs its own try: the step runs later from the event loop, outside the one above.
    try {
      workspaces_->submit_one_to_one();
    } catch (const std::exception& e) {
      host_.show_box(BoxKind::Error, "排程送出失敗", e.what());
    }
  });
}

// Takes the same path as a due firing, so a busy portal holds it as well. The two warnings tell
// apart a list with nothing enabled and enabled entries without a valid weekday.
void ScheduleRunner::fire_now() {
  const std::vector<ScheduleEntry> entries = get_schedules();
  const bool any_enabled =
      std::any_of(entries.begin(), entries.end(), [](const ScheduleEntry& e) { return e.enabled; });
  if (!any_enabled) {
    host_.show_box(BoxKind::Warning, "無排程", "目前沒有任何啟用中的排程");
    return;
  }
  const std::optional<std::size_t> index = automation::next_entry_index(entries, local_now());
  if (!index) {
    host_.show_box(BoxKind::Warning, "無排程", "所有啟用排程都沒有有效星期");
    return;
  }
  // Run at once, outside any due minute: no fire key is taken.
  Firing firing{entries[*index], automation::entry_identity(entries[*index]), {}};
  fire_scheduled_task_entry(firing);
}

}  // namespace kestrano::app
