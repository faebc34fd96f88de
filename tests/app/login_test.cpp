/*
 * Drives the sign-in screen of a real shell with a fake portal behind it, from typed credentials
 * to the dashboard or back to the form. A click starts work that finishes later, so the tests wait
 * until the portal is signed in or the button is enabled again before they look at results. Much
 * of the checking concerns the address, which lives in the configuration file and in the settings
 * in memory, and the two may differ. Other cases cover requests that need a session, and the
 * layout and labelling of the form.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <mutex>

#include "app/desktop_ui.h"
#include "app/sign_in_screen.h"
#include "app_support.h"
#include "i18n/translator.h"
#include "secrets/vault.h"
#include "support/scoped_env.h"

namespace kestrano::app {
namespace {

using testing::file_text;
using testing::ShellFixture;
using testing::wait_until;
using testing::write_text;

using testing::FakePortal;

// A portal that refuses the sign-in at `stage` ("" lets it in).
void refuse_at(FakePortal& fake, const std::string& stage, const std::string& browser_error = "") {
  // Held until the function returns, because the portal's answer is also read by the sign-in
  // running in the background.
  auto lock = fake.lock();
  // The first value is success, true only for an empty stage. With "login" it is false and the
  // stage tells the screen which message to show.
  fake.opening = {stage.empty(), stage, "", browser_error};
}

void type_credentials(ShellFixture& f, const std::string& email, const std::string& password) {
  f.named<QLineEdit>("emailEdit")->setText(QString::fromStdString(email));
  f.named<QLineEdit>("passwordEdit")->setText(QString::fromStdString(password));
}

QPushButton* login_button(ShellFixture& f) {
  return f.named<QPushButton>("loginButton");
}

QCheckBox* remember_check(ShellFixture& f) {
  return f.named<QCheckBox>("rememberEmailCheck");
}

// Gives the stored source text, so the comparisons do not depend on the language shown.
std::string login_status(ShellFixture& f) {
  return text_source(f.named<QLabel>("loginStatus"));
}

TEST(SignIn, EmptyFieldsWarnAndStartNothing) {
  auto fake = std::make_shared<FakePortal>();
  // The second address is only spaces: it has to count as empty, which means it is trimmed before
  // the check.
  const std::pair<std::string, std::string> cases[] = {
      {"", "secret"}, {"   ", "secret"}, {"a@b.com", ""}};
  for (const auto& [email, password] : cases) {
    ShellFixture f("login: {}\n", fake);
    type_credentials(f, email, password);
    f.screen<SignInScreen>()->on_login_click();
    ASSERT_EQ(f.boxes.size(), 1u) << email;
    EXPECT_EQ(f.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(f.boxes[0].title, "提醒");
    EXPECT_EQ(f.boxes[0].message, "請輸入帳號與密碼");
    // Checked right after the click, with no wait: the warning has to come before any background
    // task is started.
    EXPECT_EQ(f.shell().tasks().active_count(), 0);
    EXPECT_TRUE(login_button(f)->isEnabled());
  }
  // One portal serves all three rounds, so this covers every one of them.
  EXPECT_EQ(fake->count("open_session"), 0);
}

TEST(SignIn, AKeptAddressIsShownAndTickedElseTheFieldStartsEmpty) {
  ShellFixture f("login:\n  email: kept@example.com\n");
  EXPECT_EQ(f.named<QLineEdit>("emailEdit")->text(), QStringLiteral("kept@example.com"));
  EXPECT_TRUE(remember_check(f)->isChecked());
  // An empty login section stands for a program that has remembered nobody.
  ShellFixture g("login: {}\n");
  EXPECT_TRUE(g.named<QLineEdit>("emailEdit")->text().isEmpty());
  EXPECT_FALSE(remember_check(g)->isChecked());
}

TEST(SignIn, UntickedRememberKeepsTheStoredAddressAndShowsTheDashboard) {
  auto fake = std::make_shared<FakePortal>();
  ShellFixture f("login:\n  email: kept@example.com\n  password: plain\n", fake);
  remember_check(f)->setChecked(false);
  // The spaces around the address are deliberate; the expectations below have it trimmed in
  // memory, at the portal and on the dashboard.
  type_credentials(f, "  other@example.com ", "pw");
  f.screen<SignInScreen>()->on_login_click();
  // Disabled while the attempt runs, so a second click cannot start another.
  EXPECT_FALSE(login_button(f)->isEnabled());
  ASSERT_TRUE(wait_until([&] { return f.portal().signed_in(); }));

  // Read back from disk, since the settings in memory hold a different address by now.
  const ConfigMap file = read_config_file(f.config_path());
  EXPECT_EQ(file["login"]["email"], "kept@example.com");
  // The plain password in the file is removed by the sign-in even though the box is not ticked.
  EXPECT_FALSE(file["login"].contains("password"));
  EXPECT_EQ(f.settings().store().config()["login"]["email"], "other@example.com");
  EXPECT_EQ(fake->email(), "other@example.com");
  EXPECT_EQ(fake->password(), "pw");
  // The portal is given the typed address in its configuration, not the one kept in the file.
  EXPECT_EQ(fake->configs().back()["login"]["email"], "other@example.com");
  EXPECT_GT(f.portal().chrome_opened_at(), 0);
  // The dashboard names the account.
  wait_until([] { return false; }, 50);
  QLabel* account = f.named<QLabel>("accountLabel");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->text(), QStringLiteral("other@example.com"));
}

TEST(SignIn, TickedRememberWritesTheTypedAddress) {
  auto fake = std::make_shared<FakePortal>();
  ShellFixture f("login: {}\n", fake);
  remember_check(f)->setChecked(true);
  type_credentials(f, "new@example.com", "pw");
  f.screen<SignInScreen>()->on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.portal().signed_in(); }));
  EXPECT_EQ(read_config_file(f.config_path())["login"]["email"], "new@example.com");
}

// The file's address changes only when the box is ticked, however many attempts a sign-in
// takes: a failed attempt must not make the typed address count as remembered.
TEST(SignIn, TheRememberBoxAloneDecidesTheStoredAddressOverSeveralAttempts) {
  const struct {
    const char* file;
    bool ticked;
    const char* stored;
  } cases[] = {
      {"login:\n  email: ''\n", false, ""},
      {"login:\n  email: ''\n", true, "new@example.com"},
      {"login:\n  email: kept@example.com\n", false, "kept@example.com"},
  };
  // Every case fails once and then succeeds with the same address. The middle case differs from
  // the first only in the tick, so the tick must be what changes the file.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.ticked ? " ticked" : " unticked"));
    auto fake = std::make_shared<FakePortal>();
    refuse_at(*fake, "login");
    ShellFixture f(c.file, fake);
    remember_check(f)->setChecked(c.ticked);
    type_credentials(f, "new@example.com", "wrong");
    f.screen<SignInScreen>()->on_login_click();
    // The button coming back marks the end of the failed attempt. Letting the portal accept before
    // that could turn the first attempt into a success.
    ASSERT_TRUE(wait_until([&] { return login_button(f)->isEnabled(); }));
    refuse_at(*fake, "");
    type_credentials(f, "new@example.com", "right");
    f.screen<SignInScreen>()->on_login_click();
    ASSERT_TRUE(wait_until([&] { return f.portal().signed_in(); }));
    EXPECT_EQ(read_config_file(f.config_path())["login"]["email"], c.stored);
    // Two openings prove that the first attempt reached the portal and was not stopped by a field
    // check.
    EXPECT_EQ(fake->count("open_session"), 2);
  }
}

TEST(SignIn, ADifferentUserReloadsTheSettings) {
  auto fake = std::make_shared<FakePortal>();
  ShellFixture f(
      "login:\n  email: first@example.com\nusers:\n  second@example.com:\n    "
      "one2one:\n      topic: 早餐會\n",
      fake);
  // Exists only in memory, so its absence later shows that the settings were read from the file
  // again.
  f.settings().store().config()["unsaved_marker"] = true;
  remember_check(f)->setChecked(false);
  type_credentials(f, "Second@Example.com", "pw");
  f.screen<SignInScreen>()->on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.portal().signed_in(); }));
  // The reload drops the marker, but the typed address is set again afterwards; otherwise the
  // first user's address from the file would be back.
  EXPECT_FALSE(f.settings().store().config().contains("unsaved_marker"));
  EXPECT_EQ(f.settings().store().config()["login"]["email"], "Second@Example.com");
  EXPECT_EQ(f.settings().store().user_get("one2one")["topic"], "早餐會");
}

TEST(SignIn, TheSameUserKeepsTheInMemorySettings) {
  auto fake = std::make_shared<FakePortal>();
  ShellFixture f("login:\n  email: same@example.com\n", fake);
  f.settings().store().config()["unsaved_marker"] = true;
  // Differs from the stored address only in a leading space and capitals, which must not count as
  // another user, or unsaved settings would be lost.
  type_credentials(f, " SAME@example.com", "pw");
  f.screen<SignInScreen>()->on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.portal().signed_in(); }));
  EXPECT_TRUE(f.settings().store().config().contains("unsaved_marker"));
}

TEST(SignIn, FailureShowsTheStageTextAndEnablesTheButtonAgain) {
  struct Case {
    std::string stage, browser_error, expected;
  };
  // The browser stage shows the browser's own error, or points to the log when there is none. The
  // other stages have fixed texts.
  const Case cases[] = {
      {"browser", "chrome not found", "瀏覽器啟動失敗(不是帳密問題)。\nchrome not found"},
      {"browser", "", "瀏覽器啟動失敗(不是帳密問題)。\n見 orvale.log"},
      {"login", "", "瀏覽器有起來但 BNI Connect 登入未通過,請檢查帳密與網路,並查看 orvale.log"},
      {"open", "", "開啟連線失敗,請查看 orvale.log"},
  };
  for (const Case& c : cases) {
    auto fake = std::make_shared<FakePortal>();
    refuse_at(*fake, c.stage, c.browser_error);
    ShellFixture f("login: {}\n", fake);
    type_credentials(f, "a@example.com", "pw");
    f.screen<SignInScreen>()->on_login_click();
    ASSERT_TRUE(wait_until([&] { return login_button(f)->isEnabled(); })) << c.stage;
    EXPECT_EQ(login_status(f), c.expected);
    // Looks for the red colour in the style sheet, which sets an error apart from a progress text.
    EXPECT_NE(f.named<QLabel>("loginStatus")->styleSheet().indexOf("#b00"), -1);
    EXPECT_FALSE(f.portal().signed_in());
    // Failures are told on the form alone, without a dialog to dismiss.
    EXPECT_TRUE(f.boxes.empty());
  }
}

TEST(SignIn, AFailedAddressWriteStaysVisibleWhileSigningIn) {
  auto fake = std::make_shared<FakePortal>();
  refuse_at(*fake, "login");
  ShellFixture f("login: {}\n", fake);
  // The file turns unreadable after start: the store refuses to overwrite it.
  write_text(f.config_path(), "login: [unclosed\n");
  // The tick is needed here: without it no address is written and nothing could fail.
  remember_check(f)->setChecked(true);
  type_credentials(f, "a@example.com", "pw");
  f.screen<SignInScreen>()->on_login_click();
  // Read straight after the click. The write failure has its own label, because the progress text
  // would otherwise replace it.
  EXPECT_EQ(login_status(f), "正在準備 Chrome 並登入…（首次啟動可能需要下載驅動程式）");
  QLabel* note = f.named<QLabel>("loginNote");
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->isHidden());
  EXPECT_EQ(text_source(note).rfind("（記住帳號寫入失敗：", 0), 0u) << text_source(note);
  ASSERT_TRUE(wait_until([&] { return login_button(f)->isEnabled(); }));
  // The broken file is kept exactly as it was, so the member can still repair it.
  EXPECT_EQ(file_text(f.config_path()), "login: [unclosed\n");
}

TEST(SignIn, LogoutClosesTheSessionAndReturnsToSignIn) {
  auto fake = std::make_shared<FakePortal>();
  ShellFixture f("login: {}\n", fake);
  type_credentials(f, "a@example.com", "pw");
  f.screen<SignInScreen>()->on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.portal().signed_in(); }));
  // Done when the call returns, as the checks below do not wait.
  f.host().logout();
  EXPECT_EQ(fake->closed(), 1);
  EXPECT_FALSE(f.portal().signed_in());
  QLineEdit* email = f.named<QLineEdit>("emailEdit");
  ASSERT_NE(email, nullptr);
  // The address was not remembered, so the new form starts empty even though the session had used
  // it.
  EXPECT_TRUE(email->text().isEmpty());
}

TEST(EnsureBot, RunsAtOnceWithASessionDropsDuringAutoLoginElseAsksToSignIn) {
  const kestrano::testing::ScopedEnv vault_on("BNI_REMOTE_DISABLE_VAULT", nullptr);
  auto fake = std::make_shared<FakePortal>();
  ShellFixture f("login:\n  email: member@example.com\n  auto_login_on_startup: true\n", fake);
  int runs = 0;
  // An automatic sign-in held at the portal: a request meanwhile is dropped.
  secrets::store_bni_password("member@example.com", "pw-saved");
  // Keeps the automatic sign-in pending, so that the request below surely falls within it.
  fake->hold();
  f.portal().sign_in_at_startup();
  ASSERT_TRUE(f.portal().auto_sign_in_running());
  f.portal().ensure_signed_in_then(f.root(), [&] { runs++; });
  fake->release();
  ASSERT_TRUE(wait_until([&] { return !f.portal().auto_sign_in_running(); }));
  // The request was dropped, not queued: it does not run even after the automatic sign-in has
  // ended, and no dialog appears.
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(f.boxes.empty());

  f.portal().sign_out();
  // Clears the saved password, leaving neither a session nor credentials for the next request.
  secrets::delete_bni_password("member@example.com");
  f.portal().ensure_signed_in_then(f.root(), [&] { runs++; });
  EXPECT_EQ(runs, 0);
  // With no session and no sign-in running, the member is told to sign in and the action is not
  // run.
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].title, "需先登入");

  f.sign_in(*fake);
  f.portal().ensure_signed_in_then(f.root(), [&] { runs++; });
  // Exactly one run, so neither of the two earlier requests was kept back and run later.
  EXPECT_EQ(runs, 1);
}

TEST(SignIn, EveryTextShowsWholeAtTheNarrowestWindowInEveryLanguage) {
  // The program's fonts and style sheet, which decide the texts' sizes.
  configure_desktop_style(testing::qapp());
  // The same words differ in length between languages, so a form that fits in one may be cut off
  // in another.
  for (const char* locale : {"en", "fil", "zh_TW"}) {
    SCOPED_TRACE(locale);
    ShellFixture f("login:\n  email: member@example.com\n");
    i18n::set_locale(locale);
    f.pages().show_sign_in();
    ASSERT_GT(f.root()->minimumWidth(), 0);
    // A roomy height and the smallest allowed one, both at the minimum width, where wrapping needs
    // the most lines.
    for (int height : {900, f.root()->minimumHeight()}) {
      SCOPED_TRACE(height);
      f.root()->resize(f.root()->minimumWidth(), height);
      f.root()->show();
      // Lets the layout and the adaptive label wrapping settle.
      wait_until([] { return false; }, 300);
      int boxes = 0;
      for (QWidget* widget : f.pages().container()->findChildren<QWidget*>()) {
        // Hidden widgets, such as an empty note, may have no sensible size and are passed over.
        if (!widget->isVisible()) continue;
        if (qobject_cast<QCheckBox*>(widget)) ++boxes;
        EXPECT_EQ(testing::settled_cut_off(widget), "");
      }
      // Guards against a loop that checks nothing: all three check boxes have to be visible at
      // both heights.
      EXPECT_EQ(boxes, 3);
    }
  }
  // The style sheet belongs to the application object, which later tests share.
  testing::qapp().setStyleSheet(QString());
}

TEST(SignIn, ClickingACheckBoxTextTogglesTheBoxAndTheBoxIsNamedByIt) {
  ShellFixture f;
  f.root()->show();
  for (const char* name :
       {"rememberEmailCheck", "rememberPasswordCheck", "autoLoginStartupCheck"}) {
    SCOPED_TRACE(name);
    QCheckBox* box = f.named<QCheckBox>(name);
    ASSERT_NE(box, nullptr);
    QLabel* text = nullptr;
    // The text beside each box is a separate label, found through its buddy link, the same link a
    // screen reader or a shortcut would follow.
    for (QLabel* label : f.root()->findChildren<QLabel*>())
      if (label->buddy() == box) text = label;
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->text().isEmpty());
    EXPECT_EQ(box->accessibleName(), text->text());
    const bool before = box->isChecked();
    // Clicks the text and not the box. The second click has to undo the first, so a click that
    // could only tick would fail.
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_NE(box->isChecked(), before);
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_EQ(box->isChecked(), before);
  }
}

}  // namespace
}  // namespace kestrano::app
