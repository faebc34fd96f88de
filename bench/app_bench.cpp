// Desktop shell timings on the offscreen platform: a cold start of a whole process to the painted
// sign-in screen with its resident memory, building and showing the sign-in screen, and a live
// language switch on the dashboard (targets: < 400 ms cold start, < 90 MB idle, < 30 ms switch);
// the cold start again while a due update check waits on a server that answers after 5 s, and
// the longest gap of a 10 ms GUI heartbeat while the one-click update downloads 50 MB from a
// local HTTPS server (target: < 50 ms).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "i18n/translator.h"
#include "net/tls_test_server.h"

extern char** environ;

namespace {

using namespace kestrano;

QApplication& application() {
  static int argc = 1;
  static char name[] = "app_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* a = new QApplication(argc, argv);
    app::configure_desktop_style(*a);
    return a;
  }();
  return *app;
}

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
  shell.wizard_offered = true;
  shell.show_mode_screen();
  root->show();
  QApplication::processEvents();
  bool english = false;
  for (auto _ : state) {
    english = !english;
    i18n::set_locale(english ? "en" : "zh_TW");
    shell.refresh_language();
    QApplication::processEvents();
  }
  i18n::set_locale("zh_TW");
}
BENCHMARK(BM_DashboardLanguageSwitch)->Unit(benchmark::kMillisecond);

constexpr const char* kChildFlag = "--cold-start-child";

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The start-up of the desktop program up to the first painted sign-in screen; writes its
// resident memory to `report` and leaves without tearing down (teardown is not start-up).
int cold_start_child(const char* config, const char* report) {
  static int argc = 1;
  static char name[] = "kestrano";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  if (auto saved = i18n::load_saved_language(config)) i18n::set_locale(*saved);
  app::configure_desktop_style(application);
  app::install_clipboard_bindings(application);
  auto* root = new QWidget;
  new app::BNIApp(root, config);
  root->show();
  QApplication::processEvents();
  root->repaint();
  std::ofstream(report) << resident_kib();
  std::fflush(nullptr);
  std::_Exit(0);
}

// Runs the cold-start child on `config` until the state ends; reports its resident memory.
void run_cold_starts(benchmark::State& state, const std::string& config,
                     const std::string& report) {
  std::string self = "/proc/self/exe";
  long rss_kib = 0;
  for (auto _ : state) {
    char* argv[] = {self.data(), const_cast<char*>(kChildFlag), const_cast<char*>(config.c_str()),
                    const_cast<char*>(report.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start the child process");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child process failed");
      return;
    }
    state.SetIterationTime(took.count());
    std::ifstream(report) >> rss_kib;
  }
  state.counters["rss_MB"] = static_cast<double>(rss_kib) / 1024.0;
}

void BM_ColdStartToSignInScreen(benchmark::State& state) {
  QTemporaryDir dir;
  run_cold_starts(state, fresh_config(dir).string(), dir.filePath("rss").toStdString());
}
BENCHMARK(BM_ColdStartToSignInScreen)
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
  app::BNIApp shell(root.get(), fresh_config(dir), nullptr,
                    app::BNIAppOptions{.check_updates_at_start = false});
  std::string last_title;
  shell.show_box = [&](app::BoxKind, const std::string& title, const std::string&) {
    last_title = title;
    return app::BoxAnswer::Ok;
  };
  shell.update_platform_key = [] { return std::string("win"); };
  shell.downloads_folder = [folder] { return folder; };
  shell.run_command = [](const std::string&, const std::vector<std::string>&) {};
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
    shell.download_update_zip(info);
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
  if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return cold_start_child(argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
