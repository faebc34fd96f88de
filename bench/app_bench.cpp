// Desktop shell timings on the offscreen platform: building and showing the sign-in screen,
// and a live language switch on the dashboard (targets: < 400 ms cold start, < 30 ms switch).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "i18n/translator.h"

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
    benchmark::DoNotOptimize(shell.login_btn.data());
  }
}
BENCHMARK(BM_SignInScreenShown)->Unit(benchmark::kMillisecond);

void BM_DashboardLanguageSwitch(benchmark::State& state) {
  application();
  QTemporaryDir dir;
  auto root = std::make_unique<QWidget>();
  app::BNIApp shell(root.get(), fresh_config(dir));
  shell._wizard_offered = true;
  shell.show_mode_screen();
  root->show();
  QApplication::processEvents();
  bool english = false;
  for (auto _ : state) {
    english = !english;
    i18n::set_locale(english ? "en" : "zh_TW");
    shell._refresh_language();
    QApplication::processEvents();
  }
  i18n::set_locale("zh_TW");
}
BENCHMARK(BM_DashboardLanguageSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
