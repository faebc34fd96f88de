// A practice run's window signs in to its own simulator with the filled-in account and shows the
// practice dashboard.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/localize.h"
#include "app/practice_simulator.h"
#include "app_support.h"
#include "portal/portal_bot.h"

namespace kestrano::app {
namespace {

using testing::ShellFixture;
using testing::wait_until;

// Unlike the tests on the fake portal, this one signs in through portal_client_factory with a
// headless browser against a running simulator. It checks the sign-in screen, clicks the login
// button without typing anything, waits for the dashboard and then resets the practice data.
TEST(PracticeWindow, TheFilledInAccountSignsInToThePracticeDashboard) {
  testing::qapp();
  // Declared before the shell, which keeps a pointer to it, and started before its address goes
  // into the settings.
  PracticeSimulator sim;
  std::string error;
  ASSERT_TRUE(sim.start(error)) << error;
  ShellFixture f("login:\n  base_url: \"" + sim.sign_in_url() +
                     "\"\nbrowser:\n  headless: true\n  wait_time: 2\n  pace_scale: 0.1\n",
                 portal_client_factory(),
                 {.check_updates_at_start = false, .practice = &sim});
  f.root()->resize(1280, 860);
  f.root()->show();
  EXPECT_EQ(title_source(f.root()), "Kestrano（練習模式）");
  ASSERT_NE(f.named<QLabel>("practiceBanner"), nullptr);
  EXPECT_EQ(utf8(f.named<QLineEdit>("emailEdit")->text()), PRACTICE_EMAIL);
  EXPECT_NE(utf8(f.named<QLabel>("practiceNote")->text()).find(sim.base_url()), std::string::npos);
  EXPECT_EQ(f.named<QPushButton>("checkUpdateLink"), nullptr);

  QTest::mouseClick(f.named<QPushButton>("loginButton"), Qt::LeftButton);
  // The main tabs exist only once the dashboard is built. A real browser may be slow, hence up to
  // two minutes; a failure prints the login status.
  ASSERT_TRUE(wait_until([&] { return f.named<QTabWidget>("mainTabs") != nullptr; }, 120000))
      << text_source(f.named<QLabel>("loginStatus"));
  EXPECT_TRUE(f.portal().signed_in());
  EXPECT_NE(f.named<QLabel>("practiceBanner"), nullptr) << "on every screen";
  ASSERT_NE(f.named<QPushButton>("resetPracticeLink"), nullptr);
  f.named<QPushButton>("resetPracticeLink")->click();
  ASSERT_FALSE(f.boxes.empty());
  EXPECT_EQ(f.boxes.back().message, "練習資料已重設。");
  // Shuts the shell down while the simulator is still running.
  f.shell().shutdown();
}

}  // namespace
}  // namespace kestrano::app
