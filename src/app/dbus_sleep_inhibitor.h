#pragma once
// Linux: keeps the computer awake through systemd-logind's sleep lock on the system bus and,
// where the desktop offers it, the screen saver's inhibit call on the session bus.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include "automation/background.h"

namespace kestrano::app {

class DBusSleepInhibitor : public automation::SleepInhibitor {
 public:
  // A hung bus must not freeze the window for longer than this.
  static constexpr int CALL_TIMEOUT_MS = 2000;

  explicit DBusSleepInhibitor(QDBusConnection system = QDBusConnection::systemBus(),
                              QDBusConnection session = QDBusConnection::sessionBus());
  ~DBusSleepInhibitor() override;
  DBusSleepInhibitor(const DBusSleepInhibitor&) = delete;
  DBusSleepInhibitor& operator=(const DBusSleepInhibitor&) = delete;

  bool start() override;
  bool stop() override;
  bool is_active() const override;

 private:
  bool take_login1_lock_(const QString& why);
  bool take_screensaver_cookie_(const QString& why);

  QDBusConnection system_;
  QDBusConnection session_;
  // logind keeps the lock while this descriptor is open anywhere.
  QDBusUnixFileDescriptor login1_fd_;
  bool has_cookie_ = false;
  uint cookie_ = 0;
  QString screensaver_path_;
};

}  // namespace kestrano::app
