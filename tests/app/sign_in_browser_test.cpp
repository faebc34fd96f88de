// The real window signs in through the portal client and headless Chromium against the portal
// simulator.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "app/thank_you_workspace.h"
#include "app_support.h"
#include "portal/portal_bot.h"
#include "secrets/vault.h"
#include "support/files.h"
#include "support/portal_world.h"
#include "support/scoped_env.h"

namespace kestrano::app {
namespace {

using testing::ShellFixture;
using testing::wait_until;

// Binding this reference at namespace scope runs install() during static initialisation, so the
// simulator world is in place before a test body here reads it.
kestrano::testing::PortalWorld& world = kestrano::testing::PortalWorld::install();

// Two minutes, as a ceiling and not a delay: the waits that use it end as soon as their condition
// holds.
constexpr int kSignInTimeoutMs = 120000;

// The sign-in URL is taken from the running simulator, so the window's browser goes there and not
// to the real portal. The two-space indents matter: they nest base_url under login and the other
// three keys under browser.
std::string config_for(const sim::SimServer& sim) {
  return "login:\n  base_url: \"" + sim.sign_in_url() +
         "\"\nbrowser:\n  headless: true\n  wait_time: 2\n  pace_scale: 0.1\n";
}

// Key events pass through the field's own input handling and raise its edit signals, which a plain
// setText() would not do in full.
void type_into(QLineEdit* field, const char* text) {
  field->setFocus();
  QTest::keyClicks(field, QString::fromUtf8(text));
}

// Gives each test a reset simulator and a newly built window. The window keeps its real portal
// client, so shutdown must come before the fixture is destroyed, and what one test saves or signs
// into is not carried over by the fixture object.
class RealSignIn : public ::testing::Test {
 protected:
  sim::SimServer& sim = world.sim();
  std::unique_ptr<ShellFixture> fixture;

  void SetUp() override {
    // The reset comes before the window is built, so a start-up sign-in would already meet the
    // clean simulator.
    sim.reset();
    fixture = std::make_unique<ShellFixture>(config_for(sim), portal_client_factory());
    fixture->root()->resize(1280, 860);
    fixture->root()->show();
  }
  void TearDown() override {
    // Closes Chrome before the next test signs in.
    fixture->shell().shutdown();
    fixture.reset();
  }
  BNIApp& shell() { return fixture->shell(); }
  // Types the simulator's account and `password`, ticks the three remember boxes and presses the
  // button; returns once the dashboard shows or the button is back.
  void sign_in_remembering(const char* password) {
    type_into(named<QLineEdit>("emailEdit"), kestrano::testing::SIM_EMAIL);
    type_into(named<QLineEdit>("passwordEdit"), password);
    named<QCheckBox>("rememberEmailCheck")->setChecked(true);
    named<QCheckBox>("rememberPasswordCheck")->setChecked(true);
    named<QCheckBox>("autoLoginStartupCheck")->setChecked(true);
    // A successful sign-in can destroy the button together with its page. QPointer turns null when
    // that happens, so the condition below can test it, where a raw pointer would dangle.
    QPointer<QPushButton> login = named<QPushButton>("loginButton");
    QTest::mouseClick(login, Qt::LeftButton);
    // The result is dropped on purpose: success, failure and timeout all return here, so the
    // caller has to check mainTabs itself.
    wait_until([&] { return named<QTabWidget>("mainTabs") || (login && login->isEnabled()); },
               kSignInTimeoutMs);
  }
  // Reads the text on disk, not the settings in memory, so it shows what the next start would
  // find. The match is literal and needs exactly one space after the colon.
  bool flag_in_file() {
    return kestrano::testing::file_text(fixture->config_path())
               .find("auto_login_on_startup: true") != std::string::npos;
  }
  // Asked on the portal lane: the traffic tab fetches its figures through the same browser
  // right after the dashboard shows.
  void expect_on_signed_in_dashboard() {
    std::string url;
    bool ready = false;
    // The locals are captured by reference and read right after the call, so this relies on the
    // job having finished by then. Without a driver the job returns early, url stays empty and
    // ready stays false, and the checks below report it.
    const std::string error = testing::on_portal_lane(shell(), [&](portal::PortalBot& bot) {
      if (!bot.session().driver()) return;
      url = bot.session().driver()->current_url();
      ready = bot.session().dashboard_ready();
    });
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(error, "");
    // rfind with start position 0 can match only at the very beginning, which makes this a "starts
    // with" test.
    EXPECT_EQ(url.rfind(sim.base_url(), 0), 0u) << url;
    EXPECT_TRUE(ready);
  }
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
  // The wait below depends on this: an enabled button counts as a finished, failed attempt, so a
  // button still enabled after the click would end the wait at once.
  EXPECT_FALSE(login->isEnabled());

  // Ends with the dashboard, or with the button back on a failure.
  wait_until([&] { return named<QTabWidget>("mainTabs") || (login && login->isEnabled()); },
             kSignInTimeoutMs);
  ASSERT_NE(named<QTabWidget>("mainTabs"), nullptr) << text_source(named<QLabel>("loginStatus"));
  ASSERT_TRUE(shell().portal().signed_in());
  ASSERT_NE(dynamic_cast<portal::PortalBot*>(shell().portal().client().get()), nullptr);
  // The browser really is on the simulator's dashboard, signed in.
  expect_on_signed_in_dashboard();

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
  // Qt emits textActivated for a user's choice but not for setCurrentIndex(), so the signal is
  // raised by hand to run the language switch.
  emit selector->textActivated(selector->itemText(english));
  EXPECT_EQ(logout->text(), QStringLiteral("Sign out"));
  // The same widgets, translated in place.
  EXPECT_EQ(named<QPushButton>("logoutButton"), logout);
  EXPECT_EQ(account->text(), QStringLiteral("member@example.com"));

  QTest::mouseClick(logout, Qt::LeftButton);
  // Both conditions are needed: the session must be signed out and the sign-in form must be back
  // on screen.
  ASSERT_TRUE(wait_until(
      [&] { return !shell().portal().signed_in() && named<QLineEdit>("emailEdit") != nullptr; }));
}

TEST_F(RealSignIn, AWrongPasswordKeepsTheSignInScreenWithTheLoginStageText) {
  const testing::ScopedWaitLimit limit(shell().settings(), 3);  // the dashboard never comes
  type_into(named<QLineEdit>("emailEdit"), "member@example.com");
  type_into(named<QLineEdit>("passwordEdit"), "wrong-password");
  QPointer<QPushButton> login = named<QPushButton>("loginButton");
  QTest::mouseClick(login, Qt::LeftButton);
  // If the sign-in page were replaced, login would turn null, the condition could not come true
  // and the assertion would fail on the timeout.
  ASSERT_TRUE(wait_until([&] { return login && login->isEnabled(); }, kSignInTimeoutMs));
  EXPECT_FALSE(shell().portal().signed_in());
  EXPECT_EQ(named<QTabWidget>("mainTabs"), nullptr);
  EXPECT_EQ(text_source(named<QLabel>("loginStatus")),
            "瀏覽器有起來但 BNI Connect 登入未通過,請檢查帳密與網路,並查看 orvale.log");
}

TEST_F(RealSignIn, ARememberedPasswordSignsInAtTheNextStartWithoutTyping) {
  // The guard lives to the end of the test, so the first sign-in and the restart run under the
  // same environment.
  kestrano::testing::ScopedEnv vault_on("BNI_REMOTE_DISABLE_VAULT", nullptr);
  sign_in_remembering(kestrano::testing::SIM_PASSWORD);
  ASSERT_NE(named<QTabWidget>("mainTabs"), nullptr) << text_source(named<QLabel>("loginStatus"));
  EXPECT_TRUE(flag_in_file());
  EXPECT_EQ(
      kestrano::testing::file_text(fixture->config_path()).find(kestrano::testing::SIM_PASSWORD),
      std::string::npos);
  for (const auto& path : {secrets::vault_path(), secrets::vault_key_path()}) {
    SCOPED_TRACE(path.string());
    const auto perms = std::filesystem::status(path).permissions();
    // Masking with perms::all keeps the nine read, write and execute bits and drops the special
    // ones. The result must be 0600: the owner reads and writes, nobody else has access.
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

  // The restart needs the same resize and show that SetUp did for the first window.
  fixture->restart();
  fixture->root()->resize(1280, 860);
  fixture->root()->show();
  // Nothing is typed: the start-up sign-in uses the vault's password.
  ASSERT_NE(named<QLineEdit>("emailEdit"), nullptr);
  // The login button is not watched here, because nobody pressed it and its being enabled would
  // prove nothing. A failed start-up sign-in therefore uses up the whole timeout.
  wait_until([&] { return named<QTabWidget>("mainTabs") != nullptr; }, kSignInTimeoutMs);
  ASSERT_NE(named<QTabWidget>("mainTabs"), nullptr) << text_source(named<QLabel>("loginStatus"));
  expect_on_signed_in_dashboard();
}

// The boxes are ticked before the button is pressed, so this pins the order of work: the password
// and the start-up flag may be stored only once the portal has accepted them.
TEST_F(RealSignIn, AWrongPasswordWithBothBoxesTickedRemembersNothing) {
  const testing::ScopedWaitLimit limit(shell().settings(), 3);  // the dashboard never comes
  kestrano::testing::ScopedEnv vault_on("BNI_REMOTE_DISABLE_VAULT", nullptr);
  sign_in_remembering("wrong-password");
  EXPECT_EQ(named<QTabWidget>("mainTabs"), nullptr);
  EXPECT_FALSE(shell().portal().signed_in());
  EXPECT_EQ(secrets::load_bni_password(kestrano::testing::SIM_EMAIL), "");
  EXPECT_FALSE(flag_in_file());
}

}  // namespace
}  // namespace kestrano::app
