#pragma once
// Background operation as the window sees it: the tray icon, the sleep lock and the
// start-at-log-in item, started from the settings at start-up and switched by the background
// mode page.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "automation/background.h"

namespace kestrano::app {

class Settings;
class TrayBackend;
class TrayIcon;

class BackgroundMode : public QObject {
  Q_OBJECT

 public:
  using InhibitorFactory = std::function<std::unique_ptr<automation::SleepInhibitor>()>;
  // What tests replace; each one left empty is this system's own.
  struct Parts {
    // Called once, on the first use of the sleep lock; may return null (no form here).
    InhibitorFactory make_inhibitor;
    std::unique_ptr<automation::Autostart> autostart;
    std::unique_ptr<TrayBackend> tray_backend;
  };

  explicit BackgroundMode(Settings& settings, Parts parts = {}, QObject* parent = nullptr);
  ~BackgroundMode() override;

  // At start-up: background.prevent_sleep starts the sleep lock (a failure is only logged),
  // background.tray_enabled starts the tray icon where there is a notification area.
  void start_from_settings();

  bool tray_available() const;
  // Why there is no tray icon here, as a source text; empty when nothing more is known.
  std::string tray_unavailable_reason() const;
  // True when the icon shows; from then on closing the window hides it.
  bool ensure_tray_started();
  // Closing the window ends the program again.
  void stop_tray();
  bool tray_running() const;
  bool closes_to_tray() const { return tray_running(); }

  // True only while the computer is really kept awake.
  bool ensure_sleep_inhibitor_started();
  void stop_sleep_inhibitor();
  bool sleep_inhibitor_active() const;

  automation::Autostart& autostart() { return *autostart_; }
  TrayIcon& tray() { return *tray_; }

  // The window's close button: true when the window is to be hidden instead of closed (the
  // tray icon shows); it then emits hide_window_requested and says so on the icon.
  bool on_close_to_tray();
  // Menu texts and status text of the icon after a language change.
  void refresh_language();
  // The tray icon, then the sleep lock.
  void shutdown();

 signals:
  void hide_window_requested();
  // From the tray icon.
  void show_window_requested();
  void fire_now_requested();
  void quit_requested();

 private:
  Settings& settings_;
  InhibitorFactory make_inhibitor_;
  std::unique_ptr<automation::SleepInhibitor> inhibitor_;
  bool inhibitor_made_ = false;
  std::unique_ptr<automation::Autostart> autostart_;
  std::unique_ptr<TrayIcon> tray_;
};

// This system's sleep lock: login1 and the screen saver over D-Bus on Linux, caffeinate on
// macOS, SetThreadExecutionState on Windows; null elsewhere.
std::unique_ptr<automation::SleepInhibitor> platform_sleep_inhibitor();

}  // namespace kestrano::app
