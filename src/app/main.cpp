// kestrano: the desktop program.
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "app/language_chooser.h"
#include "app/localize.h"
#include "app/practice_simulator.h"
#include "app/termination_signals.h"
#include "core/config_store.h"
#include "core/paths.h"
#include "i18n/translator.h"

namespace {

// The practice run's portal address, for this run only (the simulator's port is new each time).
void point_at_simulator(const std::filesystem::path& config, const std::string& sign_in_url) {
  kestrano::ConfigStore store(config);
  store.update_file([&](kestrano::ConfigMap& map) {
    if (!map.contains("login") || !map["login"].is_object()) map["login"] = kestrano::ConfigMap::object();
    map["login"]["base_url"] = sign_in_url;
  });
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrano;
  // Practice mode: its own data folder from the first file touched on.
  const bool demo = std::any_of(argv + 1, argv + argc,
                                [](const char* arg) { return std::string_view(arg) == "--demo"; });
  if (demo) ::setenv(PRACTICE_ENV, "1", 1);
  // The settings path first: it creates the data folder and config.yaml.
  std::filesystem::path config;
  try {
    config = config_path();
  } catch (const std::exception&) {
    config = user_data_dir() / "config.yaml";
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrano"));
  // The program ends through shutdown(): a box closed while the window hides behind the tray
  // icon must not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  // Logging out of the desktop or a kill ends the program through shutdown (browser closed).
  app::quit_on_termination_signals(application);

  app::apply_startup_language(config);
  if (app::termination_requested(application)) return 0;
  app::configure_desktop_style(application);
  app::install_clipboard_bindings(application);

  app::PracticeSimulator simulator;
  if (demo) {
    std::string error;
    if (!simulator.start(error)) {
      app::message_box(nullptr, app::BoxKind::Error, "練習模式",
                       i18n::tr_format("無法啟動練習用的模擬網站：{e}", {{"e", error}}));
      return 1;
    }
    try {
      point_at_simulator(config, simulator.sign_in_url());
    } catch (const std::exception& e) {
      app::message_box(nullptr, app::BoxKind::Error, "練習模式", e.what());
      return 1;
    }
  }

  auto* root = new QWidget;
  root->setObjectName(QStringLiteral("root"));
  root->setAttribute(Qt::WA_StyledBackground, true);
  app::BNIApp window(root, config, app::portal_client_factory(),
                     {.check_updates_at_start = !demo, .practice = demo ? &simulator : nullptr});
  root->show();
  const int code = QApplication::exec();
  window.shutdown();
  return code;
}
