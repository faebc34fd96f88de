#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <mutex>

#include "app_support.h"

namespace kestrano::app {
namespace {

using testing::read_file;
using testing::ShellFixture;
using testing::wait_until;
using testing::write_file;

class FakeSession : public PortalSession {
 public:
  void close() override { closed = true; }
  std::atomic<bool> closed{false};
};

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

void type_credentials(BNIApp& shell, const std::string& email, const std::string& password) {
  shell.email_edit->setText(QString::fromStdString(email));
  shell.password_edit->setText(QString::fromStdString(password));
}

TEST(SignIn, EmptyFieldsWarnAndStartNothing) {
  auto opener = std::make_shared<FakeOpener>();
  const std::pair<std::string, std::string> cases[] = {
      {"", "secret"}, {"   ", "secret"}, {"a@b.com", ""}};
  for (const auto& [email, password] : cases) {
    ShellFixture f("login: {}\n", opener);
    type_credentials(f.shell(), email, password);
    f.shell().on_login_click();
    ASSERT_EQ(f.boxes.size(), 1u) << email;
    EXPECT_EQ(f.boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(f.boxes[0].title, "提醒");
    EXPECT_EQ(f.boxes[0].message, "請輸入帳號與密碼");
    EXPECT_EQ(f.shell().active_task_count, 0);
    EXPECT_TRUE(f.shell().login_button->isEnabled());
  }
  EXPECT_EQ(opener->calls, 0);
}

TEST(SignIn, EmailFieldStartsEmptyAndRememberIsTickedWhenAnAddressIsKept) {
  ShellFixture f("login:\n  email: kept@example.com\n");
  EXPECT_TRUE(f.shell().email_edit->text().isEmpty());
  EXPECT_TRUE(f.shell().remember_email_check->isChecked());
  ShellFixture g("login: {}\n");
  EXPECT_FALSE(g.shell().remember_email_check->isChecked());
}

TEST(SignIn, UntickedRememberKeepsTheStoredAddressAndShowsTheDashboard) {
  auto opener = std::make_shared<FakeOpener>();
  ShellFixture f("login:\n  email: kept@example.com\n  password: plain\n", opener);
  f.shell().remember_email_check->setChecked(false);
  type_credentials(f.shell(), "  other@example.com ", "pw");
  f.shell().on_login_click();
  EXPECT_FALSE(f.shell().login_button->isEnabled());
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
  EXPECT_NE(testing::find_by_source<QLabel>(f.shell().container, "other@example.com"), nullptr);
}

TEST(SignIn, TickedRememberWritesTheTypedAddress) {
  auto opener = std::make_shared<FakeOpener>();
  ShellFixture f("login: {}\n", opener);
  f.shell().remember_email_check->setChecked(true);
  type_credentials(f.shell(), "new@example.com", "pw");
  f.shell().on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.shell().bot != nullptr; }));
  EXPECT_EQ(read_config_file(f.config_path())["login"]["email"], "new@example.com");
}

TEST(SignIn, ADifferentUserReloadsTheSettings) {
  auto opener = std::make_shared<FakeOpener>();
  ShellFixture f(
      "login:\n  email: first@example.com\nusers:\n  second@example.com:\n    "
      "one2one:\n      topic: 早餐會\n",
      opener);
  f.shell().config()["unsaved_marker"] = true;
  f.shell().remember_email_check->setChecked(false);
  type_credentials(f.shell(), "Second@Example.com", "pw");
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
  type_credentials(f.shell(), " SAME@example.com", "pw");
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
    type_credentials(f.shell(), "a@example.com", "pw");
    f.shell().on_login_click();
    ASSERT_TRUE(wait_until([&] { return f.shell().login_button->isEnabled(); })) << c.stage;
    EXPECT_EQ(text_source(f.shell().login_status), c.expected);
    EXPECT_NE(f.shell().login_status->styleSheet().indexOf("#b00"), -1);
    EXPECT_EQ(f.shell().bot, nullptr);
    EXPECT_TRUE(f.boxes.empty());
  }
}

TEST(SignIn, AFailedAddressWriteStaysVisibleWhileSigningIn) {
  auto opener = std::make_shared<FakeOpener>();
  opener->fail_stage = "login";
  ShellFixture f("login: {}\n", opener);
  // The file turns unreadable after start: the store refuses to overwrite it.
  write_file(f.config_path(), "login: [unclosed\n");
  f.shell().remember_email_check->setChecked(true);
  type_credentials(f.shell(), "a@example.com", "pw");
  f.shell().on_login_click();
  EXPECT_EQ(text_source(f.shell().login_status),
            "正在準備 Chrome 並登入…（首次啟動可能需要下載驅動程式）");
  bool found = false;
  for (QLabel* label : f.shell().container->findChildren<QLabel*>()) {
    if (text_source(label).rfind("（記住帳號寫入失敗：", 0) == 0 && !label->isHidden())
      found = true;
  }
  EXPECT_TRUE(found);
  ASSERT_TRUE(wait_until([&] { return f.shell().login_button->isEnabled(); }));
  EXPECT_EQ(read_file(f.config_path()), "login: [unclosed\n");
}

TEST(SignIn, LogoutClosesTheSessionAndReturnsToSignIn) {
  auto opener = std::make_shared<FakeOpener>();
  ShellFixture f("login: {}\n", opener);
  type_credentials(f.shell(), "a@example.com", "pw");
  f.shell().on_login_click();
  ASSERT_TRUE(wait_until([&] { return f.shell().bot != nullptr; }));
  f.shell().logout();
  EXPECT_TRUE(opener->session->closed);
  EXPECT_EQ(f.shell().bot, nullptr);
  EXPECT_TRUE(f.shell().email_edit);
  EXPECT_TRUE(f.shell().email_edit->text().isEmpty());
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

}  // namespace
}  // namespace kestrano::app
