// Phone-remote screens on the offscreen platform: the control panel's QR code at box 5 (goal
// < 2 ms), a language switch of the automation tab with its QR code (< 30 ms), stopping an idle
// agent (< 100 ms) and a status refresh that reads the device state and the vault (< 5 ms).
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "app/bni_app.h"
#include "app/navigator.h"
#include "app/settings.h"
#include "app/desktop_ui.h"
#include "app/idle_agent_parts.h"
#include "app/qr_image.h"
#include "app/remote_screens.h"
#include "i18n/translator.h"
#include "remote/errors.h"
#include "secrets/vault.h"

namespace {

using namespace kestrano;

QApplication& application() { return bench::offscreen_application(); }

using app::IdleRelay;
using app::NoJobs;

// A shell on a throw-away data folder with an enrolled device (state file and vault) and the
// dashboard shown.
struct Desk {
  // The order matters: the QApplication has to exist before the first QWidget, and the environment
  // is set before the shell is built, so that whatever the shell reads from it already points at
  // the temporary folder.
  Desk() {
    application();
    setenv("XDG_CONFIG_HOME", data.path().toLocal8Bit().constData(), 1);
    unsetenv("BNI_REMOTE_DISABLE_VAULT");
    const std::filesystem::path config = data.filePath("config.yaml").toStdString();
    root = std::make_unique<QWidget>();
    shell = std::make_unique<app::BNIApp>(root.get(), config, app::PortalService::ClientFactory{},
                                          app::BNIAppOptions{.check_updates_at_start = false});
    remote::DeviceState{"https://relay.example/api", "3f6c2a91-7d4e-4b8a-9c15-2e7f0d6b8a43",
                        "bench-token", "A1B2-C3D4-E5F6-0718", "", ""}
        .save();
    shell->settings().store().persist_login_setting({{"email", "member@example.com"}});
    shell->settings().set_session_email("member@example.com");
    secrets::store_bni_password("member@example.com", "bench-pw");
    shell->remote().host().agent_factory = [](const remote::DeviceState& state) {
      return std::make_shared<remote::RemoteAgent>(state, std::make_shared<NoJobs>(),
                                                   std::make_shared<IdleRelay>());
    };
    // BM_StopAnIdleAgent relies on this flag: it starts its agent through
    // start_remote_agent_if_enabled.
    shell->remote().persist_remote_config({{"enabled", true}});
    shell->host().state().wizard_offered = true;
    shell->pages().show_dashboard();
    root->resize(1440, 900);
    root->show();
    QApplication::processEvents();
  }
  // Tears down in reverse of the setup: the agent first, while the shell that runs it still
  // exists, then the shell, then the root widget, to which the shell was given a plain pointer.
  ~Desk() {
    shell->remote().stop_remote_agent();
    shell.reset();
    root.reset();
  }
  // Declared first, so it is destroyed last: the folder outlives the shell and the widgets that
  // use files in it.
  QTemporaryDir data;
  std::unique_ptr<QWidget> root;
  std::unique_ptr<app::BNIApp> shell;
};

void BM_QrImageOfTheControlPanelLink(benchmark::State& state) {
  application();
  const std::string url = "https://www.kestrano.example/tools/bni/kestrano/remote/?lang=fil";
  for (auto _ : state) benchmark::DoNotOptimize(app::make_qr_image(url, 5, 2, 1.0));
}
BENCHMARK(BM_QrImageOfTheControlPanelLink)->Unit(benchmark::kMicrosecond);

void BM_LanguageSwitchOfTheAutomationTab(benchmark::State& state) {
  Desk desk;
  desk.shell->pages().select_main_tab("automation");
  auto* pages = desk.root->findChild<QTabWidget*>(QStringLiteral("automationTabs"));
  // Brings the phone page to the front before timing, so the switch is measured with that page as
  // the current one.
  pages->setCurrentWidget(desk.root->findChild<QWidget*>(QStringLiteral("phoneIntroPage")));
  QApplication::processEvents();
  bool english = false;
  for (auto _ : state) {
    // Flips on each pass, so every iteration is a real change of language: the first goes to "en",
    // the second to "fil", the third to "en" again.
    english = !english;
    i18n::set_locale(english ? "en" : "fil");
    app::refresh_all_windows();
    QApplication::processEvents();
  }
  // The locale is set for the whole process, not for this Desk, so it is put back for the
  // benchmarks that run afterwards.
  i18n::set_locale("zh_TW");
}
BENCHMARK(BM_LanguageSwitchOfTheAutomationTab)->Unit(benchmark::kMillisecond);

void BM_StopAnIdleAgent(benchmark::State& state) {
  Desk desk;
  for (auto _ : state) {
    state.PauseTiming();
    // The previous iteration stopped the agent, so each one needs a new start; it happens while
    // the timer is paused, and only the stop is measured.
    desk.shell->remote().start_remote_agent_if_enabled();
    state.ResumeTiming();
    desk.shell->remote().stop_remote_agent(0.5);
  }
}
BENCHMARK(BM_StopAnIdleAgent)->Unit(benchmark::kMillisecond);

void BM_StatusRefresh(benchmark::State& state) {
  Desk desk;
  desk.shell->pages().select_main_tab("automation");
  for (auto _ : state) desk.shell->remote().refresh_remote_status_label();
}
BENCHMARK(BM_StatusRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
