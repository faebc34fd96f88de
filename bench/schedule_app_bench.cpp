// Schedule screens on the offscreen platform: the editor of a referral entry opened on a chapter
// of 300 members and 200 cross-chapter partners in 20 chapters, until shown and laid out
// (goal < 200 ms); the schedule list of 25 entries redrawn (< 30 ms). And the idle window on the
// sign-in screen with the schedule clock running, as it is: over 35 s, how often the GUI thread
// wakes, which timers wake it (ours, by owner, and Qt's own), and how often every thread of the
// process is switched in, per 30 s.
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/background_mode.h"
#include "app/bni_app.h"
#include "app/navigator.h"
#include "app/page_host.h"
#include "app/portal_service.h"
#include "app/schedule_editor.h"
#include "app/schedule_page.h"
#include "app/schedule_runner.h"
#include "app/settings.h"
#include "automation/local_time.h"
#include "automation/schedule_entry.h"
#include "core/clock.h"

namespace {

using namespace kestrano;
using automation::ScheduleEntry;

QApplication& application() {
  return bench::offscreen_application();
}

constexpr int MEMBERS = 300;
constexpr int PARTNERS = 200;
constexpr int CHAPTERS = 20;

std::string member_name(int i) {
  return "會員" + std::to_string(i) + " Member " + std::to_string(i);
}

// Chapters of uneven size (1 to 19 partners), as a member's saved partners are.
ConfigMap referral_section() {
  ConfigMap members = ConfigMap::array();
  for (int i = 0; i < MEMBERS; ++i) members.push_back(member_name(i));
  ConfigMap partners = ConfigMap::array();
  for (int i = 0; i < PARTNERS; ++i) {
    const int chapter = (i * i + 3 * i) % CHAPTERS;
    partners.push_back({{"name", "夥伴" + std::to_string(i) + " Partner " + std::to_string(i)},
                        {"company", "公司 " + std::to_string(i) + " 有限公司"},
                        {"chapter", "第 " + std::to_string(chapter) + " 分會"}});
  }
  ConfigMap templates = ConfigMap::array();
  for (int i = 0; i < 10; ++i)
    templates.push_back(
        {{"label", "範本 " + std::to_string(i)}, {"referral_name", "引薦 " + std::to_string(i)}});
  return {
      {"members_cache", members}, {"cross_chapter_partners", partners}, {"templates", templates}};
}

// 30 members and 15 partners ticked, Monday 18:30.
ScheduleEntry referral_entry(const ConfigMap& section) {
  ConfigMap targets = ConfigMap::array();
  for (int i = 0; i < MEMBERS; i += 10) targets.push_back(member_name(i));
  ConfigMap cross = ConfigMap::array();
  for (int i = 0; i < PARTNERS; i += 14) {
    const ConfigMap& p = section["cross_chapter_partners"][static_cast<std::size_t>(i)];
    cross.push_back(ConfigMap::array({p["name"], p["company"], p["chapter"]}));
  }
  return ScheduleEntry::from_map({{"enabled", true},
                                  {"time", "18:30"},
                                  {"weekdays", ConfigMap::array({0})},
                                  {"task", automation::TASK_REFERRAL},
                                  {"cr_targets", targets},
                                  {"cr_cross_targets", cross},
                                  {"cr_template_label", "範本 3"}});
}

// Each of the three tasks in turn, the referral entry first, on weekdays at different times.
std::vector<ScheduleEntry> list_of(int count, const ConfigMap& section) {
  std::vector<ScheduleEntry> entries;
  for (int i = 0; i < count; ++i) {
    if (i % 3 == 0) {
      entries.push_back(referral_entry(section));
      continue;
    }
    ConfigMap map = {{"enabled", i % 4 != 0},
                     {"time", automation::format_schedule_time({6 + i % 14, (i * 7) % 60})},
                     {"weekdays", {i % 5, (i + 2) % 5}}};
    if (i % 3 == 1) {
      map["task"] = automation::TASK_ONE_TO_ONE;
      map["o2o_targets"] = {member_name(i), member_name(i + 1)};
      map["o2o_topic_label"] = "每月例行一對一";
    } else {
      map["task"] = automation::TASK_THANK_YOU;
    }
    entries.push_back(ScheduleEntry::from_map(map));
  }
  return entries;
}

// A signed-out shell on a throw-away data folder holding the chapter and `entries`, with the
// dashboard's schedule page shown. The schedule clock is held on a Sunday so that nothing the
// benchmark does can start a task (every entry runs on weekdays).
struct ScheduleDesk {
  explicit ScheduleDesk(int entries) {
    application();
    setenv("XDG_CONFIG_HOME", data.path().toLocal8Bit().constData(), 1);
    root = std::make_unique<QWidget>();
    shell = std::make_unique<app::BNIApp>(root.get(), data.filePath("config.yaml").toStdString(),
                                          app::PortalService::ClientFactory{},
                                          app::BNIAppOptions{.check_updates_at_start = false});
    auto clock = std::make_shared<core::FakeClock>();
    clock->set_wall(automation::utc_instant({2026, 3, 15, 10, 0, 0}));
    shell->schedules().set_time(clock, automation::utc_local);
    shell->settings().set_session_email("member@example.com");
    const ConfigMap section = referral_section();
    shell->settings().persist_create_referral(section);
    shell->schedules().save_schedules(list_of(entries, section));
    shell->host().state().wizard_offered = true;
    shell->pages().show_dashboard();
    root->resize(1440, 900);
    root->show();
    shell->pages().select_main_tab("automation");
    QWidget* automation = shell->pages().main_tab("automation");
    page = automation->findChild<app::SchedulePage*>(QStringLiteral("schedulePage"));
    automation->findChild<QTabWidget*>(QStringLiteral("automationTabs"))->setCurrentWidget(page);
    QApplication::processEvents();
  }
  ~ScheduleDesk() {
    shell.reset();
    root.reset();
  }
  QTemporaryDir data;
  std::unique_ptr<QWidget> root;
  std::unique_ptr<app::BNIApp> shell;
  app::SchedulePage* page = nullptr;
};

// Everything the "編輯" button does: the list read from disk, the member's lists loaded, the
// editor built, shown, laid out and painted on the offscreen platform.
void BM_OpenReferralScheduleEditor(benchmark::State& state) {
  ScheduleDesk desk(1);
  for (auto _ : state) {
    desk.page->open_schedule_editor(0);
    QApplication::processEvents();
    state.PauseTiming();
    app::ScheduleEditor* editor = desk.page->editor();
    // A tick for every member and partner, laid out, or this measured something else.
    const QWidget* grid =
        editor ? editor->findChild<QWidget*>(QStringLiteral("scheduleMemberGrid")) : nullptr;
    if (editor == nullptr || !editor->isVisible() || grid == nullptr || grid->height() == 0 ||
        editor->findChildren<QCheckBox*>().size() < MEMBERS + PARTNERS) {
      state.SkipWithError("the editor did not open with the whole chapter");
      break;
    }
    delete editor;
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenReferralScheduleEditor)->Unit(benchmark::kMillisecond);

// The list of 25 entries redrawn on its first page (3 rows and the pager), laid out and painted,
// the rows it replaced deleted.
void BM_RenderScheduleList(benchmark::State& state) {
  ScheduleDesk desk(25);
  for (auto _ : state) {
    desk.page->render_schedule_list();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_RenderScheduleList)->Unit(benchmark::kMillisecond);

struct ThreadSwitches {
  std::string name;
  long switches = 0;
};

// Voluntary context switches (each one a sleep that ended) of every thread of this process, by
// thread id.
std::map<std::string, ThreadSwitches> thread_switches() {
  std::map<std::string, ThreadSwitches> out;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const std::string dir = "/proc/self/task/" + tid.toStdString();
    ThreadSwitches& thread = out[tid.toStdString()];
    std::ifstream(dir + "/comm") >> thread.name;
    std::ifstream status(dir + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        thread.switches = std::stol(line.substr(24));
  }
  return out;
}

// Timer events on the GUI thread, by who owns the timer. A QTimer of ours is a child of one of
// our objects or a member of one (the schedule clock's and the portal's idle check are members).
class TimerCensus : public QObject {
 public:
  struct Owner {
    std::string name;
    const void* begin;
    std::size_t size;
  };
  TimerCensus(std::vector<Owner> owners, const QObject* ignored)
      : owners_(std::move(owners)), ignored_(ignored) {}

  std::map<std::string, long> ours, qt;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Timer || watched == ignored_) return false;
    if (auto* timer = qobject_cast<QTimer*>(watched)) {
      const std::string owner = owner_of(timer);
      const std::string what = " timer (" + std::to_string(timer->interval()) + " ms" +
                               (timer->isSingleShot() ? ", single shot)" : ")");
      (owner.empty() ? qt : ours)[(owner.empty() ? "unowned QTimer" : owner) + what]++;
    } else {
      // QTimer::singleShot's own object, or a widget's QBasicTimer: named by class, parent and
      // interval.
      const int id = static_cast<QTimerEvent*>(event)->timerId();
      int interval = -1;
      for (const auto& info : QAbstractEventDispatcher::instance()->registeredTimers(watched))
        if (info.timerId == id) interval = info.interval;
      const QObject* parent = watched->parent();
      qt[std::string(watched->metaObject()->className()) +
         (parent ? std::string(" in ") + parent->metaObject()->className() : "") + " (" +
         std::to_string(interval) + " ms)"]++;
    }
    return false;
  }

 private:
  std::string owner_of(const QTimer* timer) const {
    for (const QObject* o = timer->parent(); o != nullptr; o = o->parent()) {
      const std::string name = o->metaObject()->className();
      if (name.rfind("kestrano::", 0) == 0) return name;
    }
    const auto* at = reinterpret_cast<const char*>(timer);
    for (const Owner& owner : owners_) {
      const auto* begin = static_cast<const char*>(owner.begin);
      if (at >= begin && at < begin + owner.size) return owner.name;
    }
    return "";
  }
  std::vector<Owner> owners_;
  const QObject* ignored_;
};

long total(const std::map<std::string, long>& counts) {
  long sum = 0;
  for (const auto& [name, n] : counts) sum += n;
  return sum;
}

// Runs the event loop for `ms`.
void run_for(int ms, QTimer& stop) {
  QEventLoop loop;
  QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
  stop.start(ms);
  loop.exec();
}

void BM_IdleSignInWakeups(benchmark::State& state) {
  application();
  QTemporaryDir data;
  setenv("XDG_CONFIG_HOME", data.path().toLocal8Bit().constData(), 1);
  auto root = std::make_unique<QWidget>();
  // The program as it starts, clock and all; a fresh data folder holds no schedule to fire.
  auto shell = std::make_unique<app::BNIApp>(root.get(), data.filePath("config.yaml").toStdString(),
                                             app::PortalService::ClientFactory{},
                                             app::BNIAppOptions{.check_updates_at_start = false});
  root->resize(1440, 900);
  root->show();
  app::ScheduleRunner& runner = shell->schedules();
  long ticks = 0;
  QObject::connect(&runner, &app::ScheduleRunner::ticked, root.get(), [&ticks] { ++ticks; });
  QTimer stop;
  stop.setSingleShot(true);
  // Past the start-up's one-off timers (0.5 and 0.8 s) and the clock's first tick (5 s): the
  // stretch then holds the steady state, one tick every 30 s.
  run_for(5'500, stop);
  if (ticks != 1) {
    state.SkipWithError("the schedule clock did not tick 5 s after start");
    return;
  }
  constexpr int STRETCH_MS = 35'000;
  TimerCensus census(
      {{"kestrano::app::ScheduleRunner", &runner, sizeof(app::ScheduleRunner)},
       {"kestrano::app::PortalService", &shell->portal(), sizeof(app::PortalService)},
       {"kestrano::app::BackgroundMode", &shell->background(), sizeof(app::BackgroundMode)},
       {"kestrano::app::BNIApp", shell.get(), sizeof(app::BNIApp)}},
      &stop);
  long awake = 0;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &census,
                   [&awake] { ++awake; });
  const std::string gui_thread = std::to_string(getpid());
  for (auto _ : state) {
    ticks = 0;
    awake = 0;
    const auto before = thread_switches();
    QApplication::instance()->installEventFilter(&census);
    run_for(STRETCH_MS, stop);
    QApplication::instance()->removeEventFilter(&census);
    const auto after = thread_switches();
    // The stop timer's own wake-up is the benchmark's, not the program's.
    --awake;
    const double per_30s = 30'000.0 / STRETCH_MS;
    long gui_switches = 0;
    long other_switches = 0;
    std::printf("\nIdle sign-in screen, %d s after the first schedule tick:\n", STRETCH_MS / 1000);
    for (const auto& [tid, thread] : after) {
      const auto was = before.find(tid);
      const long woke = thread.switches - (was == before.end() ? 0 : was->second.switches);
      (tid == gui_thread ? gui_switches : other_switches) += woke;
      if (woke > 0)
        std::printf("  thread %s %-20s woke %ld times\n", tid.c_str(), thread.name.c_str(), woke);
    }
    for (const auto& [name, n] : census.ours) std::printf("  ours: %-58s %ld\n", name.c_str(), n);
    for (const auto& [name, n] : census.qt) std::printf("  qt:   %-58s %ld\n", name.c_str(), n);
    std::fflush(stdout);
    state.counters["gui_wakeups_per_30s"] = static_cast<double>(gui_switches - 1) * per_30s;
    state.counters["other_threads_wakeups_per_30s"] = static_cast<double>(other_switches) * per_30s;
    state.counters["dispatcher_awake_per_30s"] = static_cast<double>(awake) * per_30s;
    state.counters["our_timer_events_per_30s"] = static_cast<double>(total(census.ours)) * per_30s;
    state.counters["qt_timer_events_per_30s"] = static_cast<double>(total(census.qt)) * per_30s;
    state.counters["schedule_ticks_per_30s"] = static_cast<double>(ticks) * per_30s;
  }
  shell.reset();
  root.reset();
}
BENCHMARK(BM_IdleSignInWakeups)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
