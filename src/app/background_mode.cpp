/*
 * Keeps the program useful while its window is closed, by joining a tray icon with a hold on the
 * computer's sleep. The settings decide at start which of the two is switched on, and both can be
 * started and stopped later on their own. Requests from the tray are passed on through this
 * object, which also asks for the window to be hidden on close. Shutting down stops both.
 */
#include "app/background_mode.h"

#include <QtGlobal>
#include <utility>

#include "app/settings.h"
#include "app/tray_icon.h"
#include "core/logging.h"

#if defined(Q_OS_LINUX)
#include "app/dbus_sleep_inhibitor.h"
#elif defined(Q_OS_MACOS)
#include <signal.h>

#include <QProcess>
#include <QStringList>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace kestrano::app {

std::unique_ptr<automation::SleepInhibitor> platform_sleep_inhibitor() {
#if defined(Q_OS_LINUX)
  return std::make_unique<DBusSleepInhibitor>();
#elif defined(Q_OS_MACOS)
  // The three callbacks start the helper process, test whether it is alive and end it. Signal 0
  // delivers nothing and only checks that the pid can be signalled.
  return std::make_unique<automation::CaffeinateInhibitor>(
      [](const std::vector<std::string>& argv) -> int {
        if (argv.empty()) return -1;
        QStringList arguments;
        // argv[0] is the program, so the arguments start at 1.
        for (std::size_t i = 1; i < argv.size(); ++i) arguments << QString::fromStdString(argv[i]);
        qint64 pid = -1;
        const bool started =
            QProcess::startDetached(QString::fromStdString(argv[0]), arguments, QString(), &pid);
        return started ? static_cast<int>(pid) : -1;
      },
      [](int pid) { return ::kill(pid, 0) == 0; }, [](int pid) { ::kill(pid, SIGTERM); });
#elif defined(Q_OS_WIN)
  // SetThreadExecutionState returns the previous state, or 0 on failure, hence the comparison.
  return std::make_unique<automation::ExecutionStateInhibitor>(
      [](unsigned flags) { return SetThreadExecutionState(flags) != 0; });
#else
  return nullptr;
#endif
}

// A part left empty by the caller gets the platform's own version, so a caller can swap in
// substitutes. The inhibitor is kept as a factory here and made only when first needed.
BackgroundMode::BackgroundMode(Settings& settings, Parts parts, QObject* parent)
    : QObject(parent),
      settings_(settings),
      make_inhibitor_(parts.make_inhibitor ? std::move(parts.make_inhibitor)
                                           : InhibitorFactory(platform_sleep_inhibitor)),
      autostart_(parts.autostart ? std::move(parts.autostart) : automation::platform_autostart()),
      tray_(std::make_unique<TrayIcon>(std::move(parts.tray_backend))) {
  connect(tray_.get(), &TrayIcon::show_window_requested, this,
          &BackgroundMode::show_window_requested);
  connect(tray_.get(), &TrayIcon::fire_now_requested, this, &BackgroundMode::fire_now_requested);
  connect(tray_.get(), &TrayIcon::quit_requested, this, &BackgroundMode::quit_requested);
}

BackgroundMode::~BackgroundMode() {
  shutdown();
}

void BackgroundMode::start_from_settings() {
  // A failed sleep hold is only logged, and the tray is still tried.
  if (settings_.prevent_sleep() && !ensure_sleep_inhibitor_started())
    logging::get(logging::GUI)->warn("啟動時無法啟用防睡眠");
  if (settings_.tray_enabled() && tray_available()) ensure_tray_started();
}

bool BackgroundMode::tray_available() const {
  return tray_->available();
}

std::string BackgroundMode::tray_unavailable_reason() const {
  return TrayIcon::unavailable_reason();
}

bool BackgroundMode::ensure_tray_started() {
  return tray_->start();
}

void BackgroundMode::stop_tray() {
  tray_->stop();
}

bool BackgroundMode::tray_running() const {
  return tray_->is_running();
}

bool BackgroundMode::ensure_sleep_inhibitor_started() {
  // The flag, not the pointer, records the attempt: a factory that returned null is not called
  // again, and each later call returns false.
  if (!inhibitor_made_) {
    inhibitor_made_ = true;
    inhibitor_ = make_inhibitor_();
  }
  return inhibitor_ != nullptr && inhibitor_->start();
}

void BackgroundMode::stop_sleep_inhibitor() {
  if (inhibitor_ != nullptr) inhibitor_->stop();
}

bool BackgroundMode::sleep_inhibitor_active() const {
  return inhibitor_ != nullptr && inhibitor_->is_active();
}

// Returns true when the close was turned into hiding the window; on false nothing has changed and
// no signal is sent.
bool BackgroundMode::on_close_to_tray() {
  if (!closes_to_tray()) return false;
  tray_->update_status_text("排程運作中(雙擊圖示開視窗)");
  emit hide_window_requested();
  return true;
}

void BackgroundMode::refresh_language() {
  tray_->refresh_language();
}

// Also run by the destructor, while the tray and inhibitor still exist, so it can run a second
// time after an explicit call.
void BackgroundMode::shutdown() {
  tray_->stop();
  stop_sleep_inhibitor();
}

}  // namespace kestrano::app
