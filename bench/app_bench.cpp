// Desktop shell timings on the offscreen platform: a cold start of a whole process to the painted
// sign-in screen with its resident memory, building and showing the sign-in screen, and a live
// language switch on the dashboard (targets: < 400 ms cold start, < 90 MB idle, < 30 ms switch).
// The cold start is also a ratio against a bare Qt window (one label) started the same way in
// the same run (goals: time < 1.15x, resident memory < 1.4x).
//
// Thank-you and traffic-light screens: the review table with 200 rows built and painted
// (< 100 ms) and a language switch on it (< 50 ms); the traffic tab built and painted (< 40 ms)
// and one re-score (< 5 ms). The GUI thread during a 20-row automatic thank-you run on the portal
// simulator at pacing 0: the longest gap between ticks of a 10 ms timer (max_gap_ms, < 50 ms),
// and, without a browser, the run page shown from the dashboard (the start of that gap).
//
// Referral and one-to-one workspaces on a chapter of 200 cached members (30 starred), 30 saved
// templates or topics and 60 cross-chapter partners: each workspace built, shown and painted
// (< 150 ms); one keystroke in the member search, laid out and painted (< 16 ms); and the
// longest gap of a 10 ms GUI heartbeat while a 20-item referral batch runs from the workspace on
// the fake portal without delay (max_gap_ms, < 50 ms).
//
// Updates: the cold start again while a due update check waits on a server that answers after 5 s,
// and the longest gap of a 10 ms GUI heartbeat while the one-click update downloads 50 MB from a
// local HTTPS server (target: < 50 ms).
#include <benchmark/benchmark.h>

#include "offscreen_app.h"
#include "pending_rows.h"

#include <spawn.h>
#include <sys/wait.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/batch_run_page.h"
#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "app/member_checklist.h"
#include "app/navigator.h"
#include "app/page_host.h"
#include "app/portal_service.h"
#include "app/practice_simulator.h"
#include "app/referral_workspace.h"
#include "app/settings.h"
#include "app/thank_you_workspace.h"
#include "app/traffic_light.h"
#include "app/update_dialogs.h"
#include "i18n/translator.h"
#include "net/tls_test_server.h"
#include "portal/portal_bot.h"
#include "portal_sim/sim_server.h"
#include "support/fake_portal.h"

extern char** environ;

namespace {

using namespace kestrano;

QApplication& application() { return bench::offscreen_application(); }

std::filesystem::path fresh_config(QTemporaryDir& dir, const std::string& extra = "") {
  const std::filesystem::path path = dir.filePath("config.yaml").toStdString();
  std::ofstream(path) << "login:\n  email: member@example.com\napp:\n  language: zh_TW\n" << extra;
  return path;
}

void BM_SignInScreenShown(benchmark::State& state) {
  application();
  QTemporaryDir dir;
  const auto config = fresh_config(dir);
  for (auto _ : state) {
    auto root = std::make_unique<QWidget>();
    app::BNIApp shell(root.get(), config);
    root->show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(root->findChild<QPushButton*>(QStringLiteral("loginButton")));
  }
}
BENCHMARK(BM_SignInScreenShown)->Unit(benchmark::kMillisecond);

void BM_DashboardLanguageSwitch(benchmark::State& state) {
  application();
  QTemporaryDir dir;
  auto root = std::make_unique<QWidget>();
  app::BNIApp shell(root.get(), fresh_config(dir));
  shell.host().state().wizard_offered = true;
  shell.pages().show_dashboard();
  root->show();
  QApplication::processEvents();
  bool english = false;
  for (auto _ : state) {
    english = !english;
    i18n::set_locale(english ? "en" : "zh_TW");
    app::refresh_all_windows();
    QApplication::processEvents();
  }
  i18n::set_locale("zh_TW");
}
BENCHMARK(BM_DashboardLanguageSwitch)->Unit(benchmark::kMillisecond);

std::vector<portal::TrackingRow> review_fixture(int count) {
  std::vector<portal::TrackingRow> rows;
  for (int i = 0; i < count; ++i) {
    portal::TrackingRow row;
    row.name = "客戶 " + std::to_string(i) + (i % 3 == 0 ? " NT$" + std::to_string(1000 + i) : "");
    row.status = "尚未聯絡";
    row.status_category = "not_contacted";
    rows.push_back(row);
  }
  return rows;
}

// The shell of the thank-you and traffic benchmarks, shown at the gallery's size.
struct Shown {
  QTemporaryDir dir;
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  std::unique_ptr<app::BNIApp> shell;
  explicit Shown(const std::string& extra_yaml = "") {
    // The shell's data folder (log, machine id, driver cache) stays in the throw-away folder.
    setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
    const std::filesystem::path config = fresh_config(dir);
    std::ofstream(config, std::ios::app) << extra_yaml;
    shell = std::make_unique<app::BNIApp>(root.get(), config, app::PortalService::ClientFactory{},
                                          app::BNIAppOptions{.check_updates_at_start = false});
    shell->host().state().wizard_offered = true;
    // Nobody is there to answer a box.
    shell->seams().show_box = [](app::BoxKind, const std::string&, const std::string&) {
      return app::BoxAnswer::Ok;
    };
    root->setGeometry(0, 0, 1440, 900);
    root->show();
  }
  void paint() {
    QApplication::processEvents();
    root->repaint();
  }
  // The thank-you workspace on screen (opened when another screen is shown).
  app::ThankYouWorkspace& thank_you() {
    if (auto* shown = qobject_cast<app::ThankYouWorkspace*>(shell->pages().current())) return *shown;
    shell->pages().open_workspace("thank_you");
    return *qobject_cast<app::ThankYouWorkspace*>(shell->pages().current());
  }
};

void BM_ReviewTable200RowsBuiltAndPainted(benchmark::State& state) {
  application();
  Shown shown;
  const auto rows = review_fixture(200);
  for (auto _ : state) {
    shown.thank_you().render_semi_auto_form(rows);
    shown.paint();
  }
}
BENCHMARK(BM_ReviewTable200RowsBuiltAndPainted)->Unit(benchmark::kMillisecond);

void BM_ReviewTable200RowsLanguageSwitch(benchmark::State& state) {
  application();
  Shown shown;
  shown.thank_you().render_semi_auto_form(review_fixture(200));
  shown.paint();
  bool english = false;
  for (auto _ : state) {
    english = !english;
    i18n::set_locale(english ? "en" : "zh_TW");
    app::refresh_all_windows();
    shown.paint();
  }
  i18n::set_locale("zh_TW");
}
BENCHMARK(BM_ReviewTable200RowsLanguageSwitch)->Unit(benchmark::kMillisecond);

void BM_TrafficTabBuiltAndPainted(benchmark::State& state) {
  application();
  Shown shown;
  for (auto _ : state) {
    auto* section = new app::TrafficLightSection(shown.shell->host(), shown.root.get());
    section->setGeometry(0, 0, 1400, 760);
    section->show();
    shown.paint();
    state.PauseTiming();
    delete section;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TrafficTabBuiltAndPainted)->Unit(benchmark::kMillisecond);

void BM_TrafficRescore(benchmark::State& state) {
  application();
  Shown shown;
  auto* section = new app::TrafficLightSection(shown.shell->host(), shown.root.get());
  section->show();
  auto* entry = section->findChild<QLineEdit*>(QStringLiteral("trafficEntry_one_to_one_count"));
  if (!entry) return state.SkipWithError("no entry");
  int figure = 0;
  for (auto _ : state) {
    entry->setText(QString::number(++figure % 30));
    section->tl_recalculate();
  }
}
BENCHMARK(BM_TrafficRescore)->Unit(benchmark::kMicrosecond);

// From the dashboard on screen to the automatic run's page on screen: what the GUI thread
// does at the start of every run, before the first row.
void BM_RunPageShownFromDashboard(benchmark::State& state) {
  application();
  Shown shown;
  // A signed-in session with nothing pending: the run ends as soon as it starts.
  kestrano::testing::FakePortal idle;
  shown.shell->portal().adopt(idle.make_client());
  for (auto _ : state) {
    state.PauseTiming();
    shown.shell->pages().show_dashboard();
    shown.paint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
    shown.thank_you().start_full_auto();
    shown.paint();
    state.PauseTiming();
    while (shown.shell->portal().busy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
    state.ResumeTiming();
  }
  shown.shell->portal().sign_out();
}
BENCHMARK(BM_RunPageShownFromDashboard)->Unit(benchmark::kMillisecond);

using kestrano::bench::pending_rows;

// The automatic run drives Chrome on the portal lane; the GUI thread only takes its log lines.
void BM_GuiHeartbeatDuringAutomaticRun(benchmark::State& state) {
  application();
  const int rows = 20;
  sim::SimServer sim;
  ::setenv("KESTRANO_PACE_SCALE", "0", 1);
  Shown shown("browser:\n  headless: true\nlogging:\n  level: WARNING\n");
  shown.shell->settings().store().config()["login"]["base_url"] = sim.sign_in_url();
  auto client = std::make_shared<portal::PortalBot>(shown.shell->settings().snapshot());
  client->set_credentials("member@example.com", "kestrano-demo");
  if (!client->open_session().ok) return state.SkipWithError("sign-in failed");
  // The dashboard first: with a session its traffic tab would start a fetch of its own.
  shown.shell->pages().show_dashboard();
  shown.shell->portal().adopt(client);
  double longest = 0;
  for (auto _ : state) {
    sim.reset(pending_rows(rows));
    QElapsedTimer since, run_clock;
    since.start();
    run_clock.start();
    double gap = 0, gap_at = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      const double this_gap = static_cast<double>(since.nsecsElapsed()) / 1e6;
      if (this_gap > gap) gap = this_gap, gap_at = static_cast<double>(run_clock.elapsed()) / 1e3;
      since.restart();
    });
    heartbeat.start();
    shown.thank_you().start_full_auto();
    // The run ends with its end buttons; the real event loop runs until then.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!shown.shell->portal().busy() &&
          shown.root->findChild<QWidget*>(QStringLiteral("runEndButtons")))
        loop.quit();
    });
    poll.start(100);
    loop.exec();
    heartbeat.stop();
    longest = std::max(longest, gap);
    // When in the run (seconds from its start) the longest gap ended.
    state.counters["max_gap_at_s"] = gap_at;
    state.counters["run_s"] = static_cast<double>(run_clock.elapsed()) / 1e3;
    state.counters["records"] = static_cast<double>(sim.records().size());
  }
  state.counters["max_gap_ms"] = longest;
  // Closes the browser once the lane is idle.
  shown.shell->portal().sign_out();
  sim.stop();
}
BENCHMARK(BM_GuiHeartbeatDuringAutomaticRun)->Iterations(1)->Unit(benchmark::kMillisecond);

// The chapter of the workspace benchmarks: 200 members named as the portal lists them
// ("陳志豪 Jason Chen"), the first 30 starred, 30 saved templates and topics, and 60 partners
// in six other chapters.
std::vector<std::string> chapter_members() {
  static const std::pair<const char*, const char*> surnames[] = {
      {"陳", "Chen"}, {"林", "Lin"}, {"黃", "Huang"}, {"張", "Chang"}, {"李", "Lee"},
      {"王", "Wang"}, {"吳", "Wu"},  {"劉", "Liu"},   {"蔡", "Tsai"},  {"楊", "Yang"}};
  static const std::pair<const char*, const char*> given[] = {
      {"志豪", "Jason"}, {"怡君", "Grace"},  {"建宏", "David"}, {"雅婷", "Tina"},
      {"承翰", "Henry"}, {"淑芬", "Fiona"},  {"家豪", "Kevin"}, {"佩珊", "Sandy"},
      {"博文", "Brian"}, {"雅雯", "Vivian"}, {"文傑", "Jeff"},  {"佳穎", "Joyce"},
      {"俊宏", "Eric"},  {"詩涵", "Sharon"}, {"國華", "Tony"},  {"美玲", "Linda"},
      {"偉倫", "Allen"}, {"怡婷", "Emily"},  {"冠宇", "Ryan"},  {"珮瑜", "Peggy"}};
  std::vector<std::string> names;
  for (const auto& [family, family_en] : surnames)
    for (const auto& [name, name_en] : given)
      names.push_back(std::string(family) + name + " " + name_en + " " + family_en);
  return names;
}

void store_workspace_fixture(app::Settings& settings) {
  const std::vector<std::string> members = chapter_members();
  ConfigMap cache = ConfigMap::array(), favourites = ConfigMap::array();
  for (std::size_t i = 0; i < members.size(); ++i) {
    cache.push_back(members[i]);
    if (i < 30) favourites.push_back(members[i]);
  }
  ConfigMap templates = ConfigMap::array(), topics = ConfigMap::array(),
            partners = ConfigMap::array();
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(i + 1);
    templates.push_back({{"label", "常用範本 " + n},
                         {"referral_name", "客戶 " + n + " 辦公室裝修"},
                         {"phone", "0912 345 6" + std::to_string(10 + i)},
                         {"email", "client" + n + "@example.com"},
                         {"address", "台北市信義區松仁路 " + n + " 號"},
                         {"comments", "約 60 坪,預計明年進場,想先看過往案例。"}});
    topics.push_back({{"label", "一對一主題 " + n},
                      {"location", "星巴克 信義威秀門市"},
                      {"topic", "近況更新、本月想認識的客戶類型、上次引薦的後續。"},
                      {"tips", "最近哪一類客戶最多?/有沒有想認識的同業?"}});
  }
  for (int i = 0; i < 60; ++i) {
    const std::string& name = members[static_cast<std::size_t>(199 - i)];
    partners.push_back({{"name", name},
                        {"company", "夥伴企業 " + std::to_string(i + 1) + " 有限公司"},
                        {"chapter", "外分會 " + std::to_string(i % 6 + 1)}});
  }
  settings.persist_create_referral({{"members_cache", cache},
                                    {"favorites", favourites},
                                    {"templates", templates},
                                    {"cross_chapter_partners", partners},
                                    {"defaults", {{"phone", "0912 345 678"}}}});
  settings.persist_one2one(
      {{"topics", topics}, {"locations", ConfigMap::array({"星巴克 信義威秀門市"})}});
}

// A blank screen in place of the last one, whose widgets are deleted before the clock runs on.
void replace_screen(Shown& shown) {
  shown.shell->host().show_page(new QWidget);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

void workspace_built_and_painted(benchmark::State& state, const char* key) {
  application();
  Shown shown;
  store_workspace_fixture(shown.shell->settings());
  for (auto _ : state) {
    shown.shell->pages().open_workspace(key);
    shown.paint();
    state.PauseTiming();
    replace_screen(shown);
    state.ResumeTiming();
  }
}

void BM_ReferralWorkspaceBuiltAndPainted(benchmark::State& state) {
  workspace_built_and_painted(state, "referral");
}
BENCHMARK(BM_ReferralWorkspaceBuiltAndPainted)->Unit(benchmark::kMillisecond);

void BM_OneToOneWorkspaceBuiltAndPainted(benchmark::State& state) {
  workspace_built_and_painted(state, "one_to_one");
}
BENCHMARK(BM_OneToOneWorkspaceBuiltAndPainted)->Unit(benchmark::kMillisecond);

// Typing "chen" and taking it back again, one key at a time: rows hidden and shown again.
void BM_MemberSearchKeystroke(benchmark::State& state) {
  application();
  Shown shown;
  store_workspace_fixture(shown.shell->settings());
  QWidget* page = shown.shell->pages().open_workspace("referral");
  shown.paint();
  auto* search = page->findChild<QLineEdit*>(QStringLiteral("memberSearchEdit"));
  if (search == nullptr) return state.SkipWithError("no member search");
  const QString typed[] = {
      QStringLiteral("c"),   QStringLiteral("ch"), QStringLiteral("che"), QStringLiteral("chen"),
      QStringLiteral("che"), QStringLiteral("ch"), QStringLiteral("c"),   QString()};
  std::size_t key = 0;
  for (auto _ : state) {
    search->setText(typed[key++ % std::size(typed)]);
    shown.paint();
  }
  // How many rows the longest search leaves (names of the family Chen).
  search->setText(QStringLiteral("chen"));
  if (auto* list = page->findChild<app::MemberChecklist*>())
    state.counters["shown_after_chen"] = static_cast<double>(list->shown().size());
}
BENCHMARK(BM_MemberSearchKeystroke)->Unit(benchmark::kMillisecond);

// The referral batch runs on the portal lane; the GUI thread builds the run page and takes
// one progress report per item. The gap is measured from the press of "批次送出引薦" until the
// run page reports the end (what follows, the box and the dashboard, waits on the member).
void BM_GuiHeartbeatDuringReferralBatch(benchmark::State& state) {
  application();
  constexpr int kItems = 20;
  // Declared first: the session's client reports to it until the shell is gone.
  kestrano::testing::FakePortal fake;
  Shown shown;
  store_workspace_fixture(shown.shell->settings());
  shown.shell->seams().show_box = [](app::BoxKind kind, const std::string&, const std::string&) {
    return kind == app::BoxKind::Question ? app::BoxAnswer::Yes : app::BoxAnswer::Ok;
  };
  shown.shell->portal().adopt(fake.make_client(shown.shell->settings().snapshot()));
  const std::vector<std::string> members = chapter_members();
  double longest = 0, batch_ms = 0;
  for (auto _ : state) {
    auto* workspace =
        qobject_cast<app::ReferralWorkspace*>(shown.shell->pages().open_workspace("referral"));
    if (workspace == nullptr) return state.SkipWithError("no referral workspace");
    // Past the workspace's own ticking of the favourites at start.
    QElapsedTimer opened;
    opened.start();
    while (opened.elapsed() < 250) QApplication::processEvents(QEventLoop::AllEvents, 10);
    workspace->members().clear_all();
    for (int i = 0; i < kItems; ++i)
      workspace->members().set_checked(members[static_cast<std::size_t>(i)], true);
    workspace->findChild<QPlainTextEdit*>(QStringLiteral("referralContentEdit"))
        ->setPlainText(QStringLiteral("王太太 家庭保險規劃\n兩個孩子,想了解醫療險與教育基金。"));
    QElapsedTimer since, batch;
    double gap = 0;
    bool measuring = true;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      if (!measuring) return;
      gap = std::max(gap, static_cast<double>(since.nsecsElapsed()) / 1e6);
      since.restart();
    });
    heartbeat.start(10);
    since.start();
    batch.start();
    workspace->cr_submit_batch();
    auto* page = qobject_cast<app::BatchRunPage*>(shown.shell->pages().current());
    if (page == nullptr) return state.SkipWithError("the batch did not start");
    QEventLoop loop;
    QObject::connect(page, &app::BatchRunPage::finished, &loop, [&] {
      // The gap still open when the end comes counts too.
      gap = std::max(gap, static_cast<double>(since.nsecsElapsed()) / 1e6);
      batch_ms = static_cast<double>(batch.nsecsElapsed()) / 1e6;
      measuring = false;
      loop.quit();
    });
    loop.exec();
    heartbeat.stop();
    state.SetIterationTime(batch_ms / 1e3);
    longest = std::max(longest, gap);
    while (shown.shell->portal().busy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    replace_screen(shown);
  }
  const auto batches = fake.batches();
  state.counters["items"] =
      batches.empty() ? 0.0 : static_cast<double>(batches.back().items.size());
  state.counters["max_gap_ms"] = longest;
  shown.shell->portal().sign_out();
  while (shown.shell->portal().busy()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  QApplication::processEvents();
}
// The time shown is the batch's, from the press to its end.
BENCHMARK(BM_GuiHeartbeatDuringReferralBatch)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

constexpr const char* kChildFlag = "--cold-start-child";
constexpr const char* kPracticeChildFlag = "--practice-start-child";
constexpr const char* kBareChildFlag = "--bare-window-child";

// Resident memory in KiB: anonymous (heap, stacks, glyph caches) and file-backed (libraries,
// fonts and other mapped files) apart, so a difference can be told apart by kind.
struct Resident {
  long total = 0;
  long anon = 0;
  long file = 0;
};

Resident resident_now() {
  std::ifstream status("/proc/self/status");
  Resident r;
  std::string line;
  auto read = [&line](const char* key, long& out) {
    const std::size_t n = std::strlen(key);
    if (line.compare(0, n, key) == 0) out = std::strtol(line.c_str() + n, nullptr, 10);
  };
  while (std::getline(status, line)) {
    read("VmRSS:", r.total);
    read("RssAnon:", r.anon);
    read("RssFile:", r.file);
  }
  return r;
}

// A child's start, one line per step: its name, the monotonic clock in ns (the parent's
// clock too, so the steps count from the spawn) and the resident memory then.
class StartSteps {
 public:
  explicit StartSteps(const char* path) : out_(path) {}
  void step(const char* name) {
    const Resident r = resident_now();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    out_ << name << ' ' << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << ' '
         << r.total << ' ' << r.anon << ' ' << r.file << '\n';
  }
  // Leaves without tearing down (teardown is not start-up).
  [[noreturn]] void done() {
    step("painted");
    out_.close();
    std::fflush(nullptr);
    std::_Exit(0);
  }

 private:
  std::ofstream out_;
};

// The start-up of the desktop program up to the first painted sign-in screen. A practice
// start first starts its simulator and waits until it answers, as `kestrano --demo`.
int cold_start_child(const char* config, const char* report, bool practice) {
  static int argc = 1;
  static char name[] = "kestrano";
  static char* argv[] = {name, nullptr};
  StartSteps steps(report);
  QApplication application(argc, argv);
  steps.step("application");
  if (auto saved = i18n::load_saved_language(config)) i18n::set_locale(*saved);
  app::configure_desktop_style(application);
  app::install_clipboard_bindings(application);
  steps.step("style");
  auto* simulator = new app::PracticeSimulator;
  if (practice) {
    std::string error;
    if (!simulator->start(error)) return 1;
  }
  auto* root = new QWidget;
  new app::BNIApp(root, config, {},
                  {.check_updates_at_start = true, .practice = practice ? simulator : nullptr});
  steps.step("window");
  root->show();
  QApplication::processEvents();
  root->repaint();
  steps.done();
}

// What any Qt Widgets program pays: the same binary and start, one label in a window, painted.
int bare_window_child(const char* report) {
  static int argc = 1;
  static char name[] = "kestrano";
  static char* argv[] = {name, nullptr};
  StartSteps steps(report);
  QApplication application(argc, argv);
  steps.step("application");
  auto* root = new QWidget;
  auto* layout = new QVBoxLayout(root);
  layout->addWidget(new QLabel(QStringLiteral("Kestrano"), root));
  root->show();
  QApplication::processEvents();
  root->repaint();
  steps.done();
}

struct Step {
  double ms = 0;  // from the spawn
  Resident kib;
};

struct ChildStart {
  double ms = 0;  // spawn to exit
  std::map<std::string, Step> steps;
};

// Starts this program again as the child `flag`; empty when it fails.
std::optional<ChildStart> start_child(const std::string& flag, const std::string& config,
                                      const std::string& report) {
  std::string self = "/proc/self/exe";
  std::string flag_arg = flag;
  char* argv[] = {self.data(), flag_arg.data(), const_cast<char*>(config.c_str()),
                  const_cast<char*>(report.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  ChildStart run;
  run.ms = std::chrono::duration<double, std::milli>(end - start).count();
  std::ifstream in(report);
  std::string name;
  long long ns = 0;
  Step step;
  while (in >> name >> ns >> step.kib.total >> step.kib.anon >> step.kib.file) {
    step.ms = static_cast<double>(ns - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           start.time_since_epoch())
                                           .count()) /
              1e6;
    run.steps[name] = step;
  }
  if (!run.steps.contains("painted")) return std::nullopt;
  return run;
}

// Means over the runs of one child.
struct ChildMeans {
  struct Sums {
    double ms = 0;
    double total = 0;
    double anon = 0;
    double file = 0;
  };
  int runs = 0;
  double ms_sum = 0;
  std::map<std::string, Sums> steps;

  void add(const ChildStart& run) {
    ++runs;
    ms_sum += run.ms;
    for (const auto& [name, s] : run.steps) {
      Sums& m = steps[name];
      m.ms += s.ms;
      m.total += static_cast<double>(s.kib.total);
      m.anon += static_cast<double>(s.kib.anon);
      m.file += static_cast<double>(s.kib.file);
    }
  }
  double ms() const { return ms_sum / runs; }
  double step_ms(const char* step) const { return steps.at(step).ms / runs; }
  double mb(const char* step) const { return steps.at(step).total / runs / 1024; }
  double anon_mb(const char* step) const { return steps.at(step).anon / runs / 1024; }
  double file_mb(const char* step) const { return steps.at(step).file / runs / 1024; }
};

void report_memory(benchmark::State& state, const ChildMeans& child) {
  state.counters["rss_MB"] = child.mb("painted");
  state.counters["anon_MB"] = child.anon_mb("painted");
  state.counters["file_MB"] = child.file_mb("painted");
}

// The bare window on its own.
void BM_ColdStartBareWindow(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string report = dir.filePath("steps").toStdString();
  ChildMeans bare;
  for (auto _ : state) {
    auto run = start_child(kBareChildFlag, "-", report);
    if (!run) {
      state.SkipWithError("the child process failed");
      return;
    }
    state.SetIterationTime(run->ms / 1000.0);
    bare.add(*run);
  }
  report_memory(state, bare);
  state.counters["application_MB"] = bare.mb("application");
  state.counters["application_ms"] = bare.step_ms("application");
  state.counters["paint_ms"] = bare.step_ms("painted") - bare.step_ms("application");
}
BENCHMARK(BM_ColdStartBareWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Runs the program's child on `config` until the state ends, each run next to one of the bare
// window, and reports both and their ratios: the program's cost over what any Qt program pays
// on the same machine at the same moment. The memory counters of the steps are what each step
// added (application: QApplication and the platform; style: language, fonts and style sheet;
// window: the window and the sign-in screen built; paint: shown and painted).
void run_cold_starts(benchmark::State& state, const std::string& config, const std::string& report,
                     bool practice = false) {
  ChildMeans program;
  ChildMeans bare;
  for (auto _ : state) {
    auto base = start_child(kBareChildFlag, config, report);
    auto run = start_child(practice ? kPracticeChildFlag : kChildFlag, config, report);
    if (!base || !run) {
      state.SkipWithError("the child process failed");
      return;
    }
    state.SetIterationTime(run->ms / 1000.0);
    bare.add(*base);
    program.add(*run);
  }
  report_memory(state, program);
  state.counters["bare_ms"] = bare.ms();
  state.counters["bare_rss_MB"] = bare.mb("painted");
  state.counters["ratio_time"] = program.ms() / bare.ms();
  state.counters["ratio_rss"] = program.mb("painted") / bare.mb("painted");
  state.counters["application_MB"] = program.mb("application");
  state.counters["style_MB"] = program.mb("style") - program.mb("application");
  state.counters["window_MB"] = program.mb("window") - program.mb("style");
  state.counters["paint_MB"] = program.mb("painted") - program.mb("window");
  state.counters["application_ms"] = program.step_ms("application");
  state.counters["style_ms"] = program.step_ms("style") - program.step_ms("application");
  state.counters["window_ms"] = program.step_ms("window") - program.step_ms("style");
  state.counters["paint_ms"] = program.step_ms("painted") - program.step_ms("window");
}

void BM_ColdStartToSignInScreen(benchmark::State& state) {
  QTemporaryDir dir;
  run_cold_starts(state, fresh_config(dir).string(), dir.filePath("rss").toStdString());
}
BENCHMARK(BM_ColdStartToSignInScreen)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// `kestrano --demo` up to its filled-in sign-in screen, the simulator started and answering
// (goal: under 1 s on two cores; compare with the plain start above).
void BM_PracticeStartToSignInScreen(benchmark::State& state) {
  QTemporaryDir dir;
  run_cold_starts(state, fresh_config(dir).string(), dir.filePath("rss").toStdString(), true);
}
BENCHMARK(BM_PracticeStartToSignInScreen)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The same start with a due update check (no earlier check in the data folder) against a
// vendor server that holds every answer for 5 s.
void BM_ColdStartWhileUpdateCheckWaits(benchmark::State& state) {
  std::atomic<bool> stopping{false};
  std::atomic<int> checks{0};
  httplib::Server slow;
  slow.Get(R"(/tools/bni/kestrano/version.*\.json)",
           [&](const httplib::Request&, httplib::Response& res) {
             ++checks;
             for (int i = 0; i < 100 && !stopping; ++i)
               std::this_thread::sleep_for(std::chrono::milliseconds(50));
             res.set_content(R"({"latest_version": "1.0.69"})", "application/json");
           });
  const int port = slow.bind_to_any_port("127.0.0.1");
  std::thread server([&] { slow.listen_after_bind(); });
  QTemporaryDir dir;
  const std::string vendor =
      "vendor:\n  base_url: \"http://127.0.0.1:" + std::to_string(port) + "\"\n";
  run_cold_starts(state, fresh_config(dir, vendor).string(), dir.filePath("rss").toStdString());
  // Requests that reached the server before their program had started (and left).
  state.counters["checks_received"] = checks.load();
  stopping = true;
  slow.stop();
  server.join();
}
BENCHMARK(BM_ColdStartWhileUpdateCheckWaits)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The one-click update's download as the desktop runs it (worker thread, progress posted to
// the window, the progress dialog shown) while a 10 ms timer measures how late the GUI
// thread gets to it.
void BM_GuiLatencyDuringDownload(benchmark::State& state) {
  application();
  QTemporaryDir dir;
  const std::filesystem::path folder = dir.filePath("dl").toStdString();
  const std::filesystem::path ca = dir.filePath("ca.pem").toStdString();
  testing::TlsTestServer server(ca);
  const std::string body(50u << 20, 'z');
  server.router().Get("/K.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/zip");
  });
  server.start();
  setenv("KESTRANO_CA_BUNDLE", ca.c_str(), 1);
  auto root = std::make_unique<QWidget>();
  app::BNIApp shell(root.get(), fresh_config(dir), app::PortalService::ClientFactory{},
                    app::BNIAppOptions{.check_updates_at_start = false});
  std::string last_title;
  shell.seams().show_box = [&](app::BoxKind, const std::string& title, const std::string&) {
    last_title = title;
    return app::BoxAnswer::Ok;
  };
  shell.updates().update_platform_key = [] { return std::string("win"); };
  shell.updates().downloads_folder = [folder] { return folder; };
  shell.updates().run_command = [](const std::string&, const std::vector<std::string>&) {};
  root->show();
  QApplication::processEvents();
  ConfigMap info = {{"latest_version", "1.0.70"}, {"downloads", {{"win", server.url("/K.zip")}}}};
  double worst_ms = 0;
  for (auto _ : state) {
    last_title.clear();
    QElapsedTimer since_beat;
    since_beat.start();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      worst_ms = std::max(worst_ms, static_cast<double>(since_beat.nsecsElapsed()) / 1e6);
      since_beat.restart();
    });
    heartbeat.start(10);
    shell.updates().download_update_zip(info);
    // The heartbeat wakes the loop at least every 10 ms.
    while (last_title.empty()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    heartbeat.stop();
    if (last_title != "下載完成") {
      state.SkipWithError(last_title.c_str());
      break;
    }
  }
  // The heartbeat's period is 10 ms: the latency is what comes on top of it.
  state.counters["worst_gap_ms"] = worst_ms;
  state.counters["worst_latency_ms"] = std::max(0.0, worst_ms - 10.0);
  unsetenv("KESTRANO_CA_BUNDLE");
  server.stop();
}
BENCHMARK(BM_GuiLatencyDuringDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kBareChildFlag) == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return bare_window_child(argv[3]);
  }
  if (argc == 4 &&
      (std::strcmp(argv[1], kChildFlag) == 0 || std::strcmp(argv[1], kPracticeChildFlag) == 0)) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return cold_start_child(argv[2], argv[3], std::strcmp(argv[1], kPracticeChildFlag) == 0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
