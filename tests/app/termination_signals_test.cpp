// Termination signals end the desktop program through its normal shutdown instead of killing it
// with the member's Chrome still running.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>

#include "app/termination_signals.h"
#include "app_support.h"
#include "webdriver/process_signals.h"

namespace kestrano::app {
namespace {

using testing::qapp;

TEST(TerminationSignals, EachOneEndsTheEventLoop) {
  ASSERT_TRUE(quit_on_termination_signals(qapp()));
  EXPECT_FALSE(termination_requested(qapp()));

  // A dialog's loop (the first-run chooser) ends too, and the request stays readable after it.
  QEventLoop dialog_loop;
  QTimer::singleShot(0, [] { ::raise(SIGTERM); });
  QTimer::singleShot(10'000, &dialog_loop, [&] { dialog_loop.exit(7); });
  EXPECT_EQ(dialog_loop.exec(), 0);
  EXPECT_TRUE(termination_requested(qapp()));

  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    QTimer::singleShot(0, [signal] { ::raise(signal); });
    bool timed_out = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      timed_out = true;
      QCoreApplication::exit(7);
    });
    watchdog.start(10'000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << signal;
    EXPECT_FALSE(timed_out) << signal;
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
}

#ifdef __linux__
TEST(TerminationSignals, TheDesktopProgramExitsNormallyOnSigterm) {
  // The sign-in window, and the first-run language chooser (a dialog's loop) before it.
  for (const char* settings : {"app:\n  language: en\nlogin: {}\n", "login: {}\n"}) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    testing::write_text(
        std::filesystem::path(home.path().toStdString()) / "Kestrano" / "config.yaml", settings);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KESTRANO_DESKTOP_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10'000));
    ASSERT_TRUE(testing::wait_until(
        [&] {
          // Past start-up once it has its own SIGTERM handler.
          return (kestrano::testing::proc_signal_mask(program.processId(), "SigCgt") &
                  kestrano::testing::signal_bit(SIGTERM)) != 0;
        },
        20'000));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20'000)) << settings;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << settings;
    EXPECT_EQ(program.exitCode(), 0) << settings;
  }
}
#endif

}  // namespace
}  // namespace kestrano::app
