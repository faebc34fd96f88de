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
#include "app_support.h"
#include "i18n/translator.h"
#include "stub_session.h"

namespace kestrano::app {
namespace {

using testing::file_text;
using testing::ShellFixture;
using testing::wait_until;
using testing::write_text;

using FakeSession = testing::StubSession;

// Signs in without a browser and records what the shell handed over.
class FakeOpener : public SessionOpener {
 public:
  SignInResult sign_in(ConfigMap& config, const std::string& email,
                       const std::string& password) override {
    std::lock_guard<std::mutex> lock(mutex);
    calls++;
    seen_email = email;
    seen_password = password;
    seen_config_email = config["login"].value("email", "");
    if (!fail_stage.empty()) return {nullptr, fail_stage, browser_error};
    session = std::make_shared<FakeSession>();
    return {session, "", ""};
  }
  std::mutex mutex;
  int calls = 0;
  std::string seen_email, seen_password, seen_config_email;
  std::string fail_stage, browser_error;
  std::shared_ptr<FakeSession> session;
};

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

std::string login_status(ShellFixture& f) {
  return text_source(f.named<QLabel>("loginStatus"));
}

TEST(SignIn, EmptyFieldsWarnAndStartNothing) {
  auto opener = std::make_shared<FakeOpener>();
  const std::pair<std::string, std::string> cases[] = {
      {"", "secret"}, {"   ", "secret"}, {"a@b.com", ""}};
  for (const auto& [email, password] : cases) {
    ShellFixture f("login: {}\n", opener);
    type_credentials(f, email, password);
    f.shell().on_login_click();
    ASSERT_EQ(f.boxes.size(), 1u) << email;
    EXPECT_EQ(f.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(f.boxes[0].title, "提醒");
    EXPECT_EQ(f.boxes[0].message, "請輸入帳號與密碼");
    EXPECT_EQ(f.shell().active_task_count, 0);
    EXPECT_TRUE(login_button(f)->isEnabled());
  }
  EXPECT_EQ(opener->calls, 0);
}

TEST(SignIn, EmailFieldStartsEmptyAndRememberIsTickedWhenAnAddressIsKept) {
  ShellFixture f("login:\n  email: kept@example.com\n");
  EXPECT_TRUE(f.named<QLineEdit>("emailEdit")->text().isEmpty());
  EXPECT_TRUE(remember_check(f)->isChecked());
  ShellFixture g("login: {}\n");
  EXPECT_FALSE(remember_check(g)->isChecked());
}

TEST(SignIn, UntickedRememberKeepsTheStoredAddressAndShowsTheDashboard) {
  auto opener = std::make_shared<FakeOpener>();
  ShellFixture f("login:\n  email: kept@example.com\n  password: plain\n", opener);
  remember_check(f)->setChecked(false);
  type_credentials(f, "  other@example.com ", "pw");
  f.shell().on_login_click();
  EXPECT_FALSE(login_button(f)->isEnabled());
  ASSERT_TRUE(wait_until([&] { return f.shell().bot != nullptr; }));

  const ConfigMap file = read_config_file(f.config_path());
  EXPECT_EQ(file["login"]["email"], "kept@example.com");
  EXPECT_FALSE(file["login"].contains("password"));
  EXPECT_EQ(f.shell().config()["login"]["email"], "other@example.com");
  EXPECT_EQ(opener->seen_email, "other@example.com");
  EXPECT_EQ(opener->seen_password, "pw");
  EXPECT_EQ(opener->seen_config_email, "other@example.com");
  EXPECT_GT(f.shell().chrome_opened_at, 0);
  // The dashboard names the account.
  wait_until([] { return false; }, 50);
  QLabel* account = f.named<QLabel>("accountLabel");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->text(), QStringLiteral("other@example.com"));
}

TEST(SignIn, TickedRememberWritesTheTypedAddress) {
  auto opener = std::make_shared<FakeOpener>();
  ShellFixture f("login: {}\n", opener);
  remember_check(f)->setChecked(true);
  type_credentials(f, "new@example.com", "pw");
  f.shell().on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.shell().bot != nullptr; }));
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
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.ticked ? " ticked" : " unticked"));
    auto opener = std::make_shared<FakeOpener>();
    opener->fail_stage = "login";
    ShellFixture f(c.file, opener);
    remember_check(f)->setChecked(c.ticked);
    type_credentials(f, "new@example.com", "wrong");
    f.shell().on_login_click();
    ASSERT_TRUE(wait_until([&] { return login_button(f)->isEnabled(); }));
    opener->fail_stage.clear();
    type_credentials(f, "new@example.com", "right");
    f.shell().on_login_click();
    ASSERT_TRUE(wait_until([&] { return f.shell().bot != nullptr; }));
    EXPECT_EQ(read_config_file(f.config_path())["login"]["email"], c.stored);
    EXPECT_EQ(opener->calls, 2);
  }
}

TEST(SignIn, ADifferentUserReloadsTheSettings) {
  auto opener = std::make_shared<FakeOpener>();
  ShellFixture f(
      "login:\n  email: first@example.com\nusers:\n  second@example.com:\n    "
      "one2one:\n      topic: 早餐會\n",
      opener);
  f.shell().config()["unsaved_marker"] = true;
  remember_check(f)->setChecked(false);
  type_credentials(f, "Second@Example.com", "pw");
  f.shell().on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.shell().bot != nullptr; }));
  EXPECT_FALSE(f.shell().config().contains("unsaved_marker"));
  EXPECT_EQ(f.shell().config()["login"]["email"], "Second@Example.com");
  EXPECT_EQ(f.shell().store.user_get("one2one")["topic"], "早餐會");
}

TEST(SignIn, TheSameUserKeepsTheInMemorySettings) {
  auto opener = std::make_shared<FakeOpener>();
  ShellFixture f("login:\n  email: same@example.com\n", opener);
  f.shell().config()["unsaved_marker"] = true;
  type_credentials(f, " SAME@example.com", "pw");
  f.shell().on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.shell().bot != nullptr; }));
  EXPECT_TRUE(f.shell().config().contains("unsaved_marker"));
}

TEST(SignIn, FailureShowsTheStageTextAndEnablesTheButtonAgain) {
  struct Case {
    std::string stage, browser_error, expected;
  };
  const Case cases[] = {
      {"browser", "chrome not found", "瀏覽器啟動失敗(不是帳密問題)。\nchrome not found"},
      {"browser", "", "瀏覽器啟動失敗(不是帳密問題)。\n見 orvale.log"},
      {"login", "", "瀏覽器有起來但 BNI Connect 登入未通過,請檢查帳密與網路,並查看 orvale.log"},
      {"open", "", "開啟連線失敗,請查看 orvale.log"},
  };
  for (const Case& c : cases) {
    auto opener = std::make_shared<FakeOpener>();
    opener->fail_stage = c.stage;
    opener->browser_error = c.browser_error;
    ShellFixture f("login: {}\n", opener);
    type_credentials(f, "a@example.com", "pw");
    f.shell().on_login_click();
    ASSERT_TRUE(wait_until([&] { return login_button(f)->isEnabled(); })) << c.stage;
    EXPECT_EQ(login_status(f), c.expected);
    EXPECT_NE(f.named<QLabel>("loginStatus")->styleSheet().indexOf("#b00"), -1);
    EXPECT_EQ(f.shell().bot, nullptr);
    EXPECT_TRUE(f.boxes.empty());
  }
}

TEST(SignIn, AFailedAddressWriteStaysVisibleWhileSigningIn) {
  auto opener = std::make_shared<FakeOpener>();
  opener->fail_stage = "login";
  ShellFixture f("login: {}\n", opener);
  // The file turns unreadable after start: the store refuses to overwrite it.
  write_text(f.config_path(), "login: [unclosed\n");
  remember_check(f)->setChecked(true);
  type_credentials(f, "a@example.com", "pw");
  f.shell().on_login_click();
  EXPECT_EQ(login_status(f), "正在準備 Chrome 並登入…（首次啟動可能需要下載驅動程式）");
  QLabel* note = f.named<QLabel>("loginNote");
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->isHidden());
  EXPECT_EQ(text_source(note).rfind("（記住帳號寫入失敗：", 0), 0u) << text_source(note);
  ASSERT_TRUE(wait_until([&] { return login_button(f)->isEnabled(); }));
  EXPECT_EQ(file_text(f.config_path()), "login: [unclosed\n");
}

TEST(SignIn, LogoutClosesTheSessionAndReturnsToSignIn) {
  auto opener = std::make_shared<FakeOpener>();
  ShellFixture f("login: {}\n", opener);
  type_credentials(f, "a@example.com", "pw");
  f.shell().on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.shell().bot != nullptr; }));
  f.shell().logout();
  EXPECT_TRUE(opener->session->closed);
  EXPECT_EQ(f.shell().bot, nullptr);
  QLineEdit* email = f.named<QLineEdit>("emailEdit");
  ASSERT_NE(email, nullptr);
  EXPECT_TRUE(email->text().isEmpty());
}

TEST(EnsureBot, RunsAtOnceWithASessionDropsDuringAutoLoginElseAsksToSignIn) {
  ShellFixture f;
  int runs = 0;
  f.shell().auto_login_in_progress = true;
  f.shell().ensure_bot_then([&] { runs++; });
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(f.boxes.empty());

  f.shell().auto_login_in_progress = false;
  f.shell().ensure_bot_then([&] { runs++; });
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].title, "需先登入");

  f.shell().bot = std::make_shared<FakeSession>();
  f.shell().ensure_bot_then([&] { runs++; });
  EXPECT_EQ(runs, 1);
}

TEST(SignIn, EveryTextShowsWholeAtTheNarrowestWindowInEveryLanguage) {
  // The program's fonts and style sheet, which decide the texts' sizes.
  configure_desktop_style(testing::qapp());
  for (const char* locale : {"en", "fil", "zh_TW"}) {
    SCOPED_TRACE(locale);
    ShellFixture f("login:\n  email: member@example.com\n");
    i18n::set_locale(locale);
    f.shell().show_login_screen();
    ASSERT_GT(f.root()->minimumWidth(), 0);
    for (int height : {900, f.root()->minimumHeight()}) {
      SCOPED_TRACE(height);
      f.root()->resize(f.root()->minimumWidth(), height);
      f.root()->show();
      // Lets the layout and the adaptive label wrapping settle.
      wait_until([] { return false; }, 300);
      int boxes = 0;
      for (QWidget* widget : f.shell().container->findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (qobject_cast<QCheckBox*>(widget)) ++boxes;
        EXPECT_EQ(testing::cut_off(widget), "");
      }
      EXPECT_EQ(boxes, 3);
    }
  }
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
    for (QLabel* label : f.root()->findChildren<QLabel*>())
      if (label->buddy() == box) text = label;
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->text().isEmpty());
    EXPECT_EQ(box->accessibleName(), text->text());
    const bool before = box->isChecked();
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_NE(box->isChecked(), before);
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_EQ(box->isChecked(), before);
  }
}

}  // namespace
}  // namespace kestrano::app
