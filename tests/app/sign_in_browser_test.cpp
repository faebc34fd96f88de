// The real window signs in through the portal client and headless Chromium against the portal
// simulator.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/session_opener.h"
#include "app_support.h"
#include "portal/portal_bot.h"
#include "support/portal_world.h"

namespace kestrano::app {
namespace {

using testing::ShellFixture;
using testing::wait_until;

kestrano::testing::PortalWorld& world = kestrano::testing::PortalWorld::install();

constexpr int kSignInTimeoutMs = 120000;

std::string config_for(const sim::SimServer& sim) {
  return "login:\n  base_url: \"" + sim.sign_in_url() +
         "\"\nbrowser:\n  headless: true\n  wait_time: 2\n  pace_scale: 0.1\n";
}

void type_into(QLineEdit* field, const char* text) {
  field->setFocus();
  QTest::keyClicks(field, QString::fromUtf8(text));
}

class RealSignIn : public ::testing::Test {
 protected:
  sim::SimServer& sim = world.sim();
  std::unique_ptr<ShellFixture> fixture;

  void SetUp() override {
    sim.reset();
    fixture = std::make_unique<ShellFixture>(config_for(sim), make_session_opener());
    fixture->root()->resize(1280, 860);
    fixture->root()->show();
  }
  void TearDown() override {
    // Closes Chrome before the next test signs in.
    fixture->shell().shutdown();
    fixture.reset();
  }
  BNIApp& shell() { return fixture->shell(); }
  template <typename T>
  T* named(const char* name) {
    return fixture->named<T>(name);
  }
};

TEST_F(RealSignIn, ClickingSignInShowsTheDashboardWithTheAccountAndSwitchesLanguageLive) {
  type_into(named<QLineEdit>("emailEdit"), "member@example.com");
  type_into(named<QLineEdit>("passwordEdit"), "kestrano-demo");
  QPointer<QPushButton> login = named<QPushButton>("loginButton");
  QTest::mouseClick(login, Qt::LeftButton);
  EXPECT_FALSE(login->isEnabled());

  // Ends with the dashboard, or with the button back on a failure.
  wait_until([&] { return named<QTabWidget>("mainTabs") || (login && login->isEnabled()); },
             kSignInTimeoutMs);
  ASSERT_NE(named<QTabWidget>("mainTabs"), nullptr) << text_source(named<QLabel>("loginStatus"));
  ASSERT_NE(shell().bot, nullptr);
  auto* session = dynamic_cast<PortalClientSession*>(shell().bot.get());
  ASSERT_NE(session, nullptr);
  auto* bot = dynamic_cast<portal::PortalBot*>(&session->client());
  ASSERT_NE(bot, nullptr);
  ASSERT_TRUE(bot->session().driver());
  // The browser really is on the simulator's dashboard, signed in.
  EXPECT_EQ(bot->session().driver()->current_url().rfind(sim.base_url(), 0), 0u);
  EXPECT_TRUE(bot->session().dashboard_ready());

  QLabel* account = named<QLabel>("accountLabel");
  ASSERT_NE(account, nullptr);
  EXPECT_TRUE(account->isVisible());
  EXPECT_EQ(account->text(), QStringLiteral("member@example.com"));

  QPushButton* logout = named<QPushButton>("logoutButton");
  ASSERT_NE(logout, nullptr);
  auto* selector = named<QComboBox>("languageSwitcher");
  ASSERT_NE(selector, nullptr);
  EXPECT_TRUE(selector->isVisible());
  const int english = selector->findText(QStringLiteral("English"));
  ASSERT_GE(english, 0);
  selector->setCurrentIndex(english);
  emit selector->textActivated(selector->itemText(english));
  EXPECT_EQ(logout->text(), QStringLiteral("Sign out"));
  // The same widgets, translated in place.
  EXPECT_EQ(named<QPushButton>("logoutButton"), logout);
  EXPECT_EQ(account->text(), QStringLiteral("member@example.com"));

  QTest::mouseClick(logout, Qt::LeftButton);
  ASSERT_TRUE(wait_until(
      [&] { return shell().bot == nullptr && named<QLineEdit>("emailEdit") != nullptr; }));
}

TEST_F(RealSignIn, AWrongPasswordKeepsTheSignInScreenWithTheLoginStageText) {
  type_into(named<QLineEdit>("emailEdit"), "member@example.com");
  type_into(named<QLineEdit>("passwordEdit"), "wrong-password");
  QPointer<QPushButton> login = named<QPushButton>("loginButton");
  QTest::mouseClick(login, Qt::LeftButton);
  ASSERT_TRUE(wait_until([&] { return login && login->isEnabled(); }, kSignInTimeoutMs));
  EXPECT_EQ(shell().bot, nullptr);
  EXPECT_EQ(named<QTabWidget>("mainTabs"), nullptr);
  EXPECT_EQ(text_source(named<QLabel>("loginStatus")),
            "瀏覽器有起來但 BNI Connect 登入未通過,請檢查帳密與網路,並查看 orvale.log");
}

}  // namespace
}  // namespace kestrano::app
