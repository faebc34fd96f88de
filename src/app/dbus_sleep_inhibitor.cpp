#include "app/dbus_sleep_inhibitor.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QStringList>
#include <utility>

#include "app/localize.h"
#include "core/logging.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

const QString LOGIN1_SERVICE = QStringLiteral("org.freedesktop.login1");
const QString SCREENSAVER_SERVICE = QStringLiteral("org.freedesktop.ScreenSaver");
const QString APP_NAME = QStringLiteral("Kestrano");

QDBusMessage call(QDBusConnection& bus, const QDBusMessage& message) {
  return bus.call(message, QDBus::Block, DBusSleepInhibitor::CALL_TIMEOUT_MS);
}

bool answered(const QDBusMessage& reply) {
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

// Asked of the bus itself, with our own timeout rather than the interface's default one.
bool has_owner(QDBusConnection& bus, const QString& service) {
  QDBusMessage ask = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  ask << service;
  const QDBusMessage reply = call(bus, ask);
  return answered(reply) && reply.arguments().first().toBool();
}

}  // namespace

DBusSleepInhibitor::DBusSleepInhibitor(QDBusConnection system, QDBusConnection session)
    : system_(std::move(system)), session_(std::move(session)) {}

DBusSleepInhibitor::~DBusSleepInhibitor() {
  stop();
}

bool DBusSleepInhibitor::start() {
  if (is_active()) return true;
  const QString why = qs(i18n::tr("排程與背景工作執行中"));
  // Both are taken when both exist: logind stops the sleep, the screen saver the idle blanking
  // that some desktops follow with a sleep of their own.
  const bool locked = take_login1_lock_(why);
  const bool cookie = take_screensaver_cookie_(why);
  if (!locked && !cookie)
    logging::get(logging::GUI)->warn("防睡眠: login1 與 ScreenSaver 都無法使用");
  return is_active();
}

bool DBusSleepInhibitor::take_login1_lock_(const QString& why) {
  if (!system_.isConnected()) return false;
  QDBusMessage inhibit = QDBusMessage::createMethodCall(
      LOGIN1_SERVICE, QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  inhibit << QStringLiteral("idle:sleep") << APP_NAME << why << QStringLiteral("block");
  const QDBusMessage reply = call(system_, inhibit);
  if (!answered(reply)) {
    logging::get(logging::GUI)->debug("login1 Inhibit 失敗: {}", utf8(reply.errorMessage()));
    return false;
  }
  const auto fd = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
  if (!fd.isValid()) return false;
  login1_fd_ = fd;
  return true;
}

bool DBusSleepInhibitor::take_screensaver_cookie_(const QString& why) {
  if (!session_.isConnected() || !has_owner(session_, SCREENSAVER_SERVICE)) return false;
  // Older desktops serve the interface only at /ScreenSaver.
  for (const QString& path :
       {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        SCREENSAVER_SERVICE, path, SCREENSAVER_SERVICE, QStringLiteral("Inhibit"));
    inhibit << APP_NAME << why;
    const QDBusMessage reply = call(session_, inhibit);
    if (!answered(reply)) {
      logging::get(logging::GUI)
          ->debug("ScreenSaver Inhibit ({}) 失敗: {}", utf8(path), utf8(reply.errorMessage()));
      continue;
    }
    bool is_number = false;
    const uint cookie = reply.arguments().first().toUInt(&is_number);
    if (!is_number) continue;
    cookie_ = cookie;
    has_cookie_ = true;
    screensaver_path_ = path;
    return true;
  }
  return false;
}

bool DBusSleepInhibitor::stop() {
  // The last copy of the descriptor closes it, which releases logind's lock.
  login1_fd_ = QDBusUnixFileDescriptor();
  if (has_cookie_) {
    has_cookie_ = false;
    QDBusMessage uninhibit = QDBusMessage::createMethodCall(
        SCREENSAVER_SERVICE, screensaver_path_, SCREENSAVER_SERVICE, QStringLiteral("UnInhibit"));
    uninhibit << cookie_;
    const QDBusMessage reply = call(session_, uninhibit);
    // The screen saver also drops the cookie when this connection closes, so a failure here
    // only delays the release.
    if (reply.type() == QDBusMessage::ErrorMessage)
      logging::get(logging::GUI)
          ->debug("ScreenSaver UnInhibit 失敗: {}", utf8(reply.errorMessage()));
  }
  return true;
}

bool DBusSleepInhibitor::is_active() const {
  return login1_fd_.isValid() || has_cookie_;
}

}  // namespace kestrano::app
