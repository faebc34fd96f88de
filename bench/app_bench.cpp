// Desktop shell timings on the offscreen platform: a cold start of a whole process to the painted
// sign-in screen with its resident memory, building and showing the sign-in screen, and a live
// language switch on the dashboard (targets: < 400 ms cold start, < 90 MB idle, < 30 ms switch).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "i18n/translator.h"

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

std::filesystem::path fresh_config(QTemporaryDir& dir) {
  const std::filesystem::path path = dir.filePath("config.yaml").toStdString();
  std::ofstream(path) << "login:\n  email: member@example.com\napp:\n  language: zh_TW\n";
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

void BM_ColdStartToSignInScreen(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string config = fresh_config(dir).string();
  const std::string report = dir.filePath("rss").toStdString();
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
BENCHMARK(BM_ColdStartToSignInScreen)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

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
