// kestrano: the desktop program.
#include <QApplication>
#include <QWidget>
#include <exception>

#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "app/language_chooser.h"
#include "app/termination_signals.h"
#include "core/paths.h"

int main(int argc, char** argv) {
  using namespace kestrano;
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

  auto* root = new QWidget;
  root->setObjectName(QStringLiteral("root"));
  root->setAttribute(Qt::WA_StyledBackground, true);
  app::BNIApp window(root, config, app::portal_client_factory());
  root->show();
  const int code = QApplication::exec();
  window.shutdown();
  return code;
}
