// The real window signs in through the portal client and headless Chromium against the portal
// simulator.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/session_opener.h"
#include "app_support.h"
#include "portal/portal_bot.h"
#include "support/portal_world.h"

namespace kestrano::app {
namespace {

using testing::find_by_source;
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

QComboBox* language_selector(QWidget* root) {
  for (QComboBox* combo : root->findChildren<QComboBox*>()) {
    if (combo->property("_i18n_language_selector").toBool() && combo->isVisible()) return combo;
  }
  return nullptr;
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
};

TEST_F(RealSignIn, ClickingSignInShowsTheDashboardWithTheAccountAndSwitchesLanguageLive) {
  type_into(shell().email_var, "member@example.com");
  type_into(shell().password_var, "kestrano-demo");
  QTest::mouseClick(shell().login_btn, Qt::LeftButton);
  EXPECT_FALSE(shell().login_btn->isEnabled());

  // Ends with the dashboard, or with the button back on a failure.
  wait_until(
      [&] { return shell()._main_nb || (shell().login_btn && shell().login_btn->isEnabled()); },
      kSignInTimeoutMs);
  ASSERT_TRUE(shell()._main_nb) << text_source(shell().login_status);
  ASSERT_NE(shell().bot, nullptr);
  auto* session = dynamic_cast<PortalClientSession*>(shell().bot.get());
  ASSERT_NE(session, nullptr);
  auto* bot = dynamic_cast<portal::PortalBot*>(&session->client());
  ASSERT_NE(bot, nullptr);
  ASSERT_TRUE(bot->session().driver());
  // The browser really is on the simulator's dashboard, signed in.
  EXPECT_EQ(bot->session().driver()->current_url().rfind(sim.base_url(), 0), 0u);
  EXPECT_TRUE(bot->session().dashboard_ready());

  QWidget* page = shell().container;
  QLabel* account = find_by_source<QLabel>(page, "member@example.com");
  ASSERT_NE(account, nullptr);
  EXPECT_TRUE(account->isVisible());

  QPushButton* logout = find_by_source<QPushButton>(page, "登出");
  ASSERT_NE(logout, nullptr);
  QComboBox* selector = language_selector(shell().root);
  ASSERT_NE(selector, nullptr);
  const int english = selector->findText(QStringLiteral("English"));
  ASSERT_GE(english, 0);
  selector->setCurrentIndex(english);
  emit selector->textActivated(selector->itemText(english));
  EXPECT_EQ(logout->text(), QStringLiteral("Sign out"));
  // The same widgets, translated in place.
  EXPECT_EQ(find_by_source<QPushButton>(shell().container, "登出"), logout);
  EXPECT_EQ(account->text(), QStringLiteral("member@example.com"));

  QTest::mouseClick(logout, Qt::LeftButton);
  ASSERT_TRUE(wait_until([&] { return shell().bot == nullptr && shell().email_var; }));
}

TEST_F(RealSignIn, AWrongPasswordKeepsTheSignInScreenWithTheLoginStageText) {
  type_into(shell().email_var, "member@example.com");
  type_into(shell().password_var, "wrong-password");
  QTest::mouseClick(shell().login_btn, Qt::LeftButton);
  ASSERT_TRUE(wait_until([&] { return shell().login_btn->isEnabled(); }, kSignInTimeoutMs));
  EXPECT_EQ(shell().bot, nullptr);
  EXPECT_EQ(shell()._main_nb, nullptr);
  EXPECT_EQ(text_source(shell().login_status),
            "瀏覽器有起來但 BNI Connect 登入未通過,請檢查帳密與網路,並查看 orvale.log");
}

}  // namespace
}  // namespace kestrano::app
