// The sleep lock over D-Bus, against a private dbus-daemon with stand-ins for logind and the
// screen saver. The stand-ins answer from a thread of their own: the inhibitor's calls block,
// and a service on the caller's thread could never answer them.
#include "app/dbus_sleep_inhibitor.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "app_support.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using testing::wait_until;

// The counter is shared by all callers, so two names never match even when the word does: "system"
// might give "system-4" and the next call "session-5". Qt keeps connections in a process-wide
// table by name, and connecting under a name already there returns the old connection instead of
// opening one to the new bus.
QString unique_name(const char* what) {
  static std::atomic<int> next{0};
  return QStringLiteral("%1-%2").arg(QString::fromLatin1(what)).arg(next++);
}

// dbus-daemon on a socket of its own, with no services that could be started on demand.
class PrivateBus {
 public:
  // Returns only after the daemon has printed its address, so a finished constructor means clients
  // can connect. If the daemon does not start, the expectation at the end fails but the address
  // stays empty and the test goes on.
  PrivateBus() {
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                              "Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type>"
                              "<listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                              "</policy></busconfig>\n")
                   .arg(dir_.filePath(QStringLiteral("bus")))
                   .toUtf8());
    // Closing flushes the buffered text to disk, which has to happen before the daemon starts and
    // reads it.
    file.close();
    // The address comes back on standard output, file descriptor 1. Without --nofork the daemon
    // could detach itself, and terminate() would then not reach the process that serves the bus.
    daemon_.start(QStringLiteral("/usr/bin/dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address=1"),
                   QStringLiteral("--nofork")});
    // Waits until a whole line is there, since a first read may bring only part of the address.
    // Each wait is limited to 5 seconds; a timeout or an early exit ends the loop, and readLine()
    // then yields whatever arrived, possibly nothing.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    EXPECT_FALSE(address_.isEmpty()) << "dbus-daemon gave no address";
  }
  ~PrivateBus() {
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  const QString& address() const { return address_; }

 private:
  // Declared before the process so that it is destroyed after it: the configuration and the socket
  // stay on disk until the daemon has gone.
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};

// What the stand-ins were asked, read by the test thread.
struct Seen {
  // Guards the vectors below, which the service thread fills while the test thread reads them.
  std::mutex mutex;
  std::vector<QStringList> inhibits;  // logind's four arguments per call
  std::vector<int> lock_ends;         // our end of each lock's pipe
  // Cookies handed out by Inhibit and cookies given back through UnInhibit, in order of arrival.
  // The two lists are equal when each inhibition was released exactly once, in the order taken.
  std::vector<uint> cookies, released;

  ~Seen() {
    for (int fd : lock_ends) ::close(fd);
  }
};

// logind: each Inhibit hands out the write end of a new pipe; the lock is held until every
// copy of it is closed, which the read end kept here shows as a hang-up.
class FakeLogin1 : public QDBusVirtualObject {
 public:
  explicit FakeLogin1(Seen& seen) : seen_(seen) {}
  QString introspect(const QString&) const override { return {}; }
  // Returning false makes Qt answer the caller with a D-Bus error, so any call other than Inhibit
  // on the manager interface fails as it would on a service lacking that method.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
    if (message.interface() != QStringLiteral("org.freedesktop.login1.Manager") ||
        message.member() != QStringLiteral("Inhibit"))
      return false;
    int ends[2];
    if (::pipe(ends) != 0) return false;
    QStringList arguments;
    for (const QVariant& argument : message.arguments()) arguments << argument.toString();
    {
      // Recorded before the reply goes out. The caller is blocked until that reply, so once
      // start() has returned the test is sure to find the entry.
      std::lock_guard lock(seen_.mutex);
      seen_.inhibits.push_back(arguments);
      seen_.lock_ends.push_back(ends[0]);
    }
    // The raw write end must be closed here as well. If this process kept it, the pipe would
    // always have a writer and hung_up() would stay false after the inhibitor let go.
    const QDBusUnixFileDescriptor handed(ends[1]);  // a copy of its own
    ::close(ends[1]);
    bus.send(message.createReply(QVariant::fromValue(handed)));
    return true;
  }

 private:
  Seen& seen_;
};

class FakeScreenSaver : public QDBusVirtualObject {
 public:
  explicit FakeScreenSaver(Seen& seen) : seen_(seen) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
    if (message.interface() != QStringLiteral("org.freedesktop.ScreenSaver")) return false;
    std::lock_guard lock(seen_.mutex);
    if (message.member() == QStringLiteral("Inhibit")) {
      // Counts up from 41, so the first two calls get 41 and 42. Zero is never handed out, which
      // matters for the fallback in UnInhibit.
      const uint cookie = 41 + static_cast<uint>(seen_.cookies.size());
      seen_.cookies.push_back(cookie);
      bus.send(message.createReply(QVariant::fromValue(cookie)));
      return true;
    }
    if (message.member() == QStringLiteral("UnInhibit")) {
      // A call without arguments yields an invalid variant and so 0, which equals no cookie and
      // makes the comparison in the tests fail.
      seen_.released.push_back(message.arguments().value(0).toUInt());
      bus.send(message.createReply());
      return true;
    }
    return false;
  }

 private:
  Seen& seen_;
};

struct Services {
  bool login1 = false;
  QString screensaver_path;  // empty: no screen saver on the bus
};

// The stand-ins, served from their own thread and connection.
class FakeDesktop : public QThread {
 public:
  // Blocks until run() has registered the services. An inhibitor started earlier could find
  // neither name on the bus.
  FakeDesktop(const QString& address, Services services)
      : address_(address), services_(std::move(services)), name_(unique_name("fake-desktop")) {
    start();
    ready_.acquire();
  }
  // Joins the thread before the members go, so Seen closes its pipe ends only when no handler can
  // touch them any more.
  ~FakeDesktop() override {
    quit();
    wait();
  }
  Seen seen;

 protected:
  void run() override {
    QDBusConnection bus = QDBusConnection::connectToBus(address_, name_);
    FakeLogin1 login1(seen);
    FakeScreenSaver screensaver(seen);
    if (services_.login1) {
      bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &login1);
      bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    if (!services_.screensaver_path.isEmpty()) {
      bus.registerVirtualObject(services_.screensaver_path, &screensaver);
      bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
    ready_.release();
    exec();
    bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    if (!services_.screensaver_path.isEmpty()) bus.unregisterObject(services_.screensaver_path);
    QDBusConnection::disconnectFromBus(name_);
  }

 private:
  QString address_;
  Services services_;
  QString name_;
  QSemaphore ready_;
};

// Asks without waiting, as the timeout is 0. Nothing is ever written to these pipes, so poll()
// reports no event while a writer exists and POLLHUP once the last one has closed.
bool hung_up(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
}

// The inhibitor's own connections; both buses are the private one.
class InhibitorOnPrivateBus : public ::testing::Test {
 protected:
  InhibitorOnPrivateBus() {
    testing::qapp();
    system_name_ = unique_name("system");
    session_name_ = unique_name("session");
  }
  // The inhibitor goes first because it works over the two connections. The locale is global to
  // the process, so it is put back for the tests that follow.
  ~InhibitorOnPrivateBus() override {
    inhibitor_.reset();
    QDBusConnection::disconnectFromBus(system_name_);
    QDBusConnection::disconnectFromBus(session_name_);
    i18n::set_locale("zh_TW");
  }
  DBusSleepInhibitor& inhibitor() {
    if (!inhibitor_)
      inhibitor_.emplace(QDBusConnection::connectToBus(bus_.address(), system_name_),
                         QDBusConnection::connectToBus(bus_.address(), session_name_));
    return *inhibitor_;
  }

  PrivateBus bus_;

 private:
  QString system_name_, session_name_;
  std::optional<DBusSleepInhibitor> inhibitor_;
};

TEST_F(InhibitorOnPrivateBus, TwoStartsTakeOneLockAndStopReleasesBoth) {
  FakeDesktop desktop(bus_.address(),
                      {.login1 = true, .screensaver_path = "/org/freedesktop/ScreenSaver"});
  // The reason given to logind is translated text, so the language has to be fixed before start().
  i18n::set_locale("en");
  ASSERT_TRUE(inhibitor().start());
  // A second start succeeds but takes nothing new, which the counts of one below confirm. One
  // stop() then ends both.
  EXPECT_TRUE(inhibitor().start());
  EXPECT_TRUE(inhibitor().is_active());
  int lock_end = -1;
  {
    std::lock_guard lock(desktop.seen.mutex);
    ASSERT_EQ(desktop.seen.inhibits.size(), 1u);
    EXPECT_EQ(desktop.seen.inhibits[0],
              (QStringList{"idle:sleep", "Kestrano", "Schedules and background work are running",
                           "block"}));
    EXPECT_EQ(desktop.seen.cookies.size(), 1u);
    lock_end = desktop.seen.lock_ends[0];
  }
  EXPECT_FALSE(hung_up(lock_end)) << "the lock must stay held while started";

  EXPECT_TRUE(inhibitor().stop());
  EXPECT_FALSE(inhibitor().is_active());
  // Polled, because the hang-up need not be visible at the moment stop() returns.
  EXPECT_TRUE(wait_until([&] { return hung_up(lock_end); })) << "the lock was not released";
  {
    std::lock_guard lock(desktop.seen.mutex);
    EXPECT_EQ(desktop.seen.released, desktop.seen.cookies);
  }

  // A start after a stop takes a new lock.
  EXPECT_TRUE(inhibitor().start());
  // Held to the end of the test. It is declared after the desktop and so released before the
  // desktop's destructor waits for the service thread.
  std::lock_guard lock(desktop.seen.mutex);
  EXPECT_EQ(desktop.seen.inhibits.size(), 2u);
  EXPECT_EQ(desktop.seen.cookies.size(), 2u);
}

TEST_F(InhibitorOnPrivateBus, ActiveWithEitherServiceAndNotWithNeither) {
  struct Case {
    const char* what;
    Services services;
    bool active;
  };
  const Case cases[] = {
      {"logind only", {.login1 = true, .screensaver_path = ""}, true},
      {"screen saver only",
       {.login1 = false, .screensaver_path = "/org/freedesktop/ScreenSaver"},
       true},
      {"screen saver at its old path", {.login1 = false, .screensaver_path = "/ScreenSaver"}, true},
      {"neither", {.login1 = false, .screensaver_path = ""}, false},
  };
  // Each round gets a fresh desktop and fresh connection names, so no lock or cookie carries over
  // into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDesktop desktop(bus_.address(), c.services);
    const QString system = unique_name("system"), session = unique_name("session");
    {
      DBusSleepInhibitor inhibitor(QDBusConnection::connectToBus(bus_.address(), system),
                                   QDBusConnection::connectToBus(bus_.address(), session));
      // One service that accepts is enough for start() to report true. stop() reports true even in
      // the last case, where nothing was held.
      EXPECT_EQ(inhibitor.start(), c.active);
      EXPECT_EQ(inhibitor.is_active(), c.active);
      EXPECT_TRUE(inhibitor.stop());
      EXPECT_FALSE(inhibitor.is_active());
    }
    QDBusConnection::disconnectFromBus(system);
    QDBusConnection::disconnectFromBus(session);
    std::lock_guard lock(desktop.seen.mutex);
    EXPECT_EQ(desktop.seen.inhibits.size(), c.services.login1 ? 1u : 0u);
    // Holds in the cases without a screen saver too, where both lists are empty.
    EXPECT_EQ(desktop.seen.released, desktop.seen.cookies);
    EXPECT_EQ(desktop.seen.cookies.size(), c.services.screensaver_path.isEmpty() ? 0u : 1u);
  }
}

// A QDBusConnection made from an unknown name is a disconnected one, so start() has to report
// failure without any daemon being involved.
TEST(DBusSleepInhibitor, NoBusAtAllIsNotActive) {
  testing::qapp();
  DBusSleepInhibitor inhibitor(QDBusConnection(QStringLiteral("never-connected")),
                               QDBusConnection(QStringLiteral("never-connected-either")));
  EXPECT_FALSE(inhibitor.start());
  EXPECT_FALSE(inhibitor.is_active());
}

}  // namespace
}  // namespace kestrano::app
