/*
 * Checks when a password and the automatic sign-in flag are saved, used and dropped, and when an
 * idle Chrome may be closed. The tests build a Shell on a fake portal, put it in the state an
 * earlier run would have left, then drive the screen or the portal object. Results are read from
 * the vault, the settings file and the portal's count of opened sessions. Sign-ins run as
 * background tasks, so most outcomes are checked after a wait. A refusal has to be set before the
 * sign-in it is meant for.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <mutex>
#include <optional>

#include "app/desktop_ui.h"
#include "app/sign_in_screen.h"
#include "app_support.h"
#include "core/clock.h"
#include "core/yaml_io.h"
#include "secrets/vault.h"
#include "support/scoped_env.h"

namespace kestrano::app {
namespace {

using namespace std::chrono_literals;
using testing::file_text;
using testing::ShellFixture;
using testing::wait_until;

using testing::FakePortal;
using testing::FakePortalClient;

// Must equal the address in Shell's default settings: passwords are stored under it, and a
// different one would leave the sign-in screen without its saved password.
constexpr const char* kEmail = "member@example.com";

// A shell whose vault lives in its own data folder.
struct Shell {
  explicit Shell(const std::string& yaml = "login:\n  email: member@example.com\n")
      : fake(std::make_shared<FakePortal>()), f(yaml, fake) {}
  // Declared first, so the variable is dealt with before the shell is built and restored only
  // after the shell is destroyed. Moved below `f`, it would come too late for anything the shell
  // reads while starting.
  kestrano::testing::ScopedEnv vault_on{"BNI_REMOTE_DISABLE_VAULT", nullptr};
  std::shared_ptr<FakePortal> fake;
  ShellFixture f;

  // The portal refuses the sign-in at `stage` ("" lets it in).
  void refuse_at(const std::string& stage, const std::string& browser_error = "") {
    auto lock = fake->lock();
    // The first value says whether the sign-in is accepted, so an empty stage gives true and any
    // named stage gives false.
    fake->opening = {stage.empty(), stage, "", browser_error};
  }
  std::size_t sign_ins() { return static_cast<std::size_t>(fake->count("open_session")); }
  FakePortalClient* client() {
    // Gives null while there is no client, because dynamic_cast passes a null pointer through.
    return dynamic_cast<FakePortalClient*>(f.portal().client().get());
  }

  // Saves a password as an earlier run would have, and rebuilds the sign-in screen.
  void remember(const std::string& password, bool auto_login) {
    // The order matters: the screen fills in its fields and boxes when it is built, so password
    // and flag must be stored before show_sign_in(). With auto_login false the flag is left as it
    // was, not cleared.
    secrets::store_bni_password(kEmail, password);
    if (auto_login) f.settings().store().persist_login_setting({{"auto_login_on_startup", true}});
    f.pages().show_sign_in();
  }
  // Read from disk each time, so the checks see what the next start of the program would see.
  ConfigMap file() { return yaml_parse(file_text(f.config_path())); }
  bool flag_in_file() {
    // A missing key counts as off, the same as an explicit false.
    ConfigMap login = file()["login"];
    return login.contains("auto_login_on_startup") && login["auto_login_on_startup"] == true;
  }
  QCheckBox* check(const char* name) { return f.named<QCheckBox>(name); }
  std::string status() { return text_source(f.named<QLabel>("loginStatus")); }
  void sign_in(const std::string& password, bool remember_pw, bool auto_login) {
    f.named<QLineEdit>("emailEdit")->setText(QString::fromStdString(kEmail));
    f.named<QLineEdit>("passwordEdit")->setText(QString::fromStdString(password));
    // The password box is set before the automatic one because the two are linked. With
    // remember_pw false and auto_login true, the second call ticks the password again and both end
    // up ticked; in the opposite order, unticking the password would take the automatic sign-in
    // with it.
    check("rememberPasswordCheck")->setChecked(remember_pw);
    check("autoLoginStartupCheck")->setChecked(auto_login);
    const std::size_t before = sign_ins();
    f.screen<SignInScreen>()->on_login_click();
    // Both conditions are needed: no active task is also true before the sign-in has begun, and a
    // counted session may still have its result to deliver.
    EXPECT_TRUE(wait_until([&] { return f.shell().tasks().active_count() == 0 && sign_ins() > before; }));
    QApplication::processEvents();
  }
};

TEST(RememberedPassword, BoxesAndFlagAfterTheSignIn) {
  struct Case {
    const char* name;
    bool remember, auto_login, portal_accepts, vault_off;
    std::string saved_after;
    bool flag_after;
  };
  // Password and flag survive only when portal and vault both accept. "automatic ticks the
  // password too" starts from remember = false and still expects "pw-new", because ticking the
  // automatic sign-in ticks the password box.
  const std::vector<Case> cases = {
      {"both ticked", true, true, true, false, "pw-new", true},
      {"password only", true, false, true, false, "pw-new", false},
      // Ticking the automatic sign-in ticks what it needs.
      {"automatic ticks the password too", false, true, true, false, "pw-new", true},
      // Refused by the vault: the flag would promise a sign-in that cannot happen.
      {"vault refuses", true, true, true, true, "", false},
      // A password the portal refused is not remembered: every later start would retry it.
      {"portal refuses", true, true, false, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shell s;
    s.refuse_at(c.portal_accepts ? "" : "login");
    // Held in an optional so that the vault is switched off for the sign-in alone.
    std::optional<kestrano::testing::ScopedEnv> off;
    if (c.vault_off) off.emplace("BNI_REMOTE_DISABLE_VAULT", "1");
    s.sign_in("pw-new", c.remember, c.auto_login);
    // The vault must be back before it is read. Otherwise the empty result in the "vault refuses"
    // row would only show that reading is off, not that nothing was stored.
    off.reset();
    EXPECT_EQ(secrets::load_bni_password(kEmail), c.saved_after);
    EXPECT_EQ(s.flag_in_file(), c.flag_after);
    // Holds for every row: the password may go to the vault but must not appear in the settings
    // file.
    EXPECT_EQ(file_text(s.f.config_path()).find("pw-new"), std::string::npos);
    // The sign-in itself succeeded in this row, so the dashboard has to say that remembering
    // failed and show the automatic sign-in as off.
    if (c.vault_off) {
      auto* note = s.f.named<QLabel>("autoLoginNote");
      ASSERT_NE(note, nullptr);
      EXPECT_NE(text_source(note).find("（記住密碼失敗："), std::string::npos);
      EXPECT_EQ(text_source(s.f.named<QLabel>("autoLoginState")), "🔒 啟動時自動登入:停用");
    }
  }
}

TEST(RememberedPassword, FailedSignInKeepsTheOldPasswordButUntickingActsAtOnce) {
  {
    Shell s;
    s.remember("pw-old", true);
    s.refuse_at("login");
    // Both boxes stay ticked, yet the refused "pw-typo" must not replace the password that worked
    // before.
    s.sign_in("pw-typo", true, true);
    EXPECT_EQ(secrets::load_bni_password(kEmail), "pw-old");
    EXPECT_TRUE(s.flag_in_file());
  }
  {
    Shell s;
    s.remember("pw-old", true);
    s.refuse_at("login");
    // Unticking the password unticks the automatic sign-in with it.
    s.check("rememberPasswordCheck")->setChecked(false);
    EXPECT_FALSE(s.check("autoLoginStartupCheck")->isChecked());
    // The portal refuses here too, so the removal of the old password cannot depend on a
    // successful sign-in.
    s.sign_in("pw-typo", false, false);
    EXPECT_EQ(secrets::load_bni_password(kEmail), "");
    EXPECT_FALSE(s.flag_in_file());
  }
}

TEST(RememberedPassword, TheAutomaticSignInTicksAndUnticksWithWhatItNeeds) {
  Shell s;
  // Unticked first, so that the check after the next line proves the box was ticked by the
  // automatic sign-in and was not simply on already.
  s.check("rememberEmailCheck")->setChecked(false);
  s.check("autoLoginStartupCheck")->setChecked(true);
  EXPECT_TRUE(s.check("rememberEmailCheck")->isChecked());
  EXPECT_TRUE(s.check("rememberPasswordCheck")->isChecked());
  EXPECT_NE(s.f.named<QLabel>("autoLoginNeedsNote"), nullptr);
  s.check("rememberEmailCheck")->setChecked(false);
  EXPECT_FALSE(s.check("autoLoginStartupCheck")->isChecked());
  EXPECT_TRUE(s.check("rememberPasswordCheck")->isChecked()) << "only the dependent box follows";
}

TEST(RememberedPassword, SignInScreenIsPrefilledAndTheFieldCopiesNothing) {
  Shell s;
  EXPECT_FALSE(s.check("rememberPasswordCheck")->isChecked());
  EXPECT_FALSE(s.check("autoLoginStartupCheck")->isChecked());
  s.remember("pw-saved", true);
  auto* field = s.f.named<QLineEdit>("passwordEdit");
  EXPECT_EQ(field->text(), "pw-saved");
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(s.check("rememberPasswordCheck")->isChecked());
  EXPECT_TRUE(s.check("autoLoginStartupCheck")->isChecked());

  // QLineEdit copies nothing by itself in Password mode. The application's own clipboard bindings
  // are a second way to the text, so they have to be installed for this check to mean anything.
  install_clipboard_bindings(testing::qapp());
  QApplication::clipboard()->setText(QStringLiteral("unchanged"));
  s.f.root()->show();
  field->setFocus();
  // With nothing selected, copy and cut would have no effect in any field and the clipboard check
  // would pass for the wrong reason.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "unchanged");
}

TEST(AutoLoginAtStart, SignsInWithTheSavedPasswordOnly) {
  {
    Shell s;
    s.remember("pw-saved", true);
    s.f.portal().sign_in_at_startup();
    // Checked without a wait: the status line and the disabled button must be in place as soon as
    // the call returns, before the portal has answered.
    EXPECT_EQ(s.status(), "自動登入中…");
    EXPECT_FALSE(s.f.named<QPushButton>("loginButton")->isEnabled());
    ASSERT_TRUE(wait_until([&] { return s.f.portal().signed_in(); }));
    EXPECT_EQ(s.sign_ins(), 1u);
    EXPECT_EQ((std::pair{s.fake->email(), s.fake->password()}),
              (std::pair<std::string, std::string>{kEmail, "pw-saved"}));
    EXPECT_NE(s.f.named<QLabel>("dashboardTitle"), nullptr);
    EXPECT_GT(s.f.portal().chrome_opened_at(), 0);
    EXPECT_FALSE(s.f.portal().auto_sign_in_running());
  }
  {
    Shell s("login:\n  email: member@example.com\n  auto_login_on_startup: true\n");
    s.f.portal().sign_in_at_startup();  // flag set, no password saved
    // Lets anything the call may have queued run first, so that a count of 0 is not merely early.
    QApplication::processEvents();
    EXPECT_EQ(s.sign_ins(), 0u);
    EXPECT_TRUE(s.f.boxes.empty());
    EXPECT_EQ(s.status(), "");
  }
  {
    Shell s;
    // Stored directly, so the flag stays unset: a saved password alone must not start a sign-in.
    secrets::store_bni_password(kEmail, "pw-saved");  // remembered, but the flag is off
    s.f.portal().sign_in_at_startup();
    EXPECT_EQ(s.sign_ins(), 0u);
  }
}

TEST(AutoLoginAtStart, FailureOnlyChangesTheStatusLine) {
  Shell s;
  s.remember("pw-saved", true);
  s.refuse_at("browser", std::string(1000, 'x'));
  s.f.portal().sign_in_at_startup();
  ASSERT_TRUE(wait_until([&] { return !s.f.portal().auto_sign_in_running(); }));
  // The browser's 1000 characters are cut to 400 before the hint to sign in by hand is added,
  // which keeps the hint readable at the end.
  EXPECT_EQ(s.status(), "自動登入失敗:" + std::string(400, 'x') + "（請手動登入）");
  EXPECT_TRUE(s.f.boxes.empty());
  EXPECT_TRUE(s.f.named<QPushButton>("loginButton")->isEnabled());
}

TEST(AutoLoginAtStart, ManualSignInWaitsAndReplacedChromeIsClosed) {
  Shell s;
  s.remember("pw-saved", true);
  // Keeps the automatic sign-in inside the portal, so that the click below is sure to arrive while
  // it is running.
  s.fake->hold();
  s.f.portal().sign_in_at_startup();
  s.f.named<QLineEdit>("emailEdit")->setText(QString::fromStdString(kEmail));
  s.f.screen<SignInScreen>()->on_login_click();  // Return in the field while the automatic one runs
  s.fake->release();
  ASSERT_TRUE(wait_until([&] { return s.f.portal().signed_in() && s.f.shell().tasks().active_count() == 0; }));
  // A single opened session shows that the manual attempt did not start a second one beside the
  // automatic sign-in.
  EXPECT_EQ(s.sign_ins(), 1u);

  // A later sign-in replaces the session: the old Chrome does not stay behind.
  auto first = s.f.portal().client();
  s.f.pages().show_sign_in();
  s.sign_in("pw-saved", true, true);
  ASSERT_EQ(s.fake->clients(), 2);
  // Shows that the session really was replaced, so the closed state checked next belongs to the
  // old client and not to the current one.
  ASSERT_NE(s.f.portal().client(), first);
  EXPECT_TRUE(dynamic_cast<FakePortalClient&>(*first).is_closed());
  EXPECT_FALSE(s.client()->is_closed());
}

TEST(SignInAgain, OnDemandWithSavedCredentials) {
  {
    Shell s;
    // The flag stays off: signing in again on demand needs the saved password only, unlike the
    // sign-in at start-up.
    s.remember("pw-saved", false);
    bool ran = false;
    s.f.portal().ensure_signed_in_then(s.f.root(), [&] { ran = true; });
    ASSERT_TRUE(wait_until([&] { return ran; }));
    EXPECT_TRUE(s.f.portal().signed_in());
    EXPECT_TRUE(s.f.boxes.empty());
  }
  {
    Shell s;
    s.remember("pw-saved", false);
    s.refuse_at("browser");
    bool ran = false;
    s.f.portal().ensure_signed_in_then(s.f.root(), [&] { ran = true; });
    ASSERT_TRUE(wait_until([&] { return !s.f.boxes.empty(); }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(s.f.boxes[0].title, "自動重登失敗");
    // No browser error was given to refuse_at(), so the message points to the log instead of
    // quoting a reason.
    EXPECT_EQ(s.f.boxes[0].message, "自動重登失敗:請查 orvale.log");
    EXPECT_NE(s.f.named<QPushButton>("loginButton"), nullptr);
  }
  {
    Shell s;  // nothing saved: the member signs in by hand
    // The callback must never run here. The box is expected as soon as the call returns, since
    // without a password there is no sign-in to wait for.
    s.f.portal().ensure_signed_in_then(s.f.root(), [] { FAIL(); });
    ASSERT_EQ(s.f.boxes.size(), 1u);
    EXPECT_EQ(s.f.boxes[0].title, "需先登入");
    EXPECT_EQ(s.sign_ins(), 0u);
  }
}

TEST(IdleWatch, ClosesChromeOnlyWhenItCanBeReopened) {
  enum class Window { normal, minimised, hidden };
  struct Case {
    Window window;
    bool task_running, saved;
    int hours_open;
    bool closed;
  };
  // Chrome is closed only with a saved password and no running task. A window in normal state also
  // needs enough time: 3 hours keep it open and 5 close it, so the limit lies between. A minimised
  // or hidden window closes it at 0 hours.
  const std::vector<Case> cases = {
      {Window::normal, false, true, 3, false},   {Window::normal, false, true, 5, true},
      {Window::normal, false, false, 5, false},  {Window::normal, true, true, 5, false},
      {Window::minimised, false, true, 0, true}, {Window::hidden, false, true, 0, true},
      {Window::minimised, false, false, 0, false}, {Window::hidden, true, true, 0, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    Shell s;
    if (c.saved) s.remember("pw-saved", false);
    auto clock = std::make_shared<core::FakeClock>();
    // Set before the sign-in, so that the opening time is taken from this clock and advance()
    // afterwards yields exactly hours_open.
    s.f.portal().set_clock(clock);
    auto client = s.f.sign_in(*s.fake);
    clock->advance(std::chrono::hours(c.hours_open));
    if (c.window != Window::hidden) s.f.root()->show();
    if (c.window == Window::minimised) s.f.root()->setWindowState(Qt::WindowMinimized);
    // Starts true only in rows with a task, whose loop then keeps the shell busy until the flag is
    // cleared after the check.
    std::atomic<bool> hold{c.task_running};
    std::atomic<bool> ended{false};
    if (c.task_running)
      s.f.shell().tasks().run([&] { while (hold) std::this_thread::sleep_for(2ms); }, s.f.root(),
                              [&] { ended = true; });
    s.f.portal().idle_check_pass();
    EXPECT_EQ(client->is_closed(), c.closed);
    EXPECT_EQ(!s.f.portal().signed_in(), c.closed);
    if (c.closed) {
      EXPECT_EQ(s.f.portal().chrome_opened_at(), 0);
    }
    hold = false;
    if (c.task_running) {
      // The task and its callback refer to `hold` and `ended` on this stack frame, so they have to
      // finish before the row ends.
      ASSERT_TRUE(wait_until([&] { return ended.load(); }));
    }
  }
}

TEST(AutoLoginStatusBar, StateButtonAndToggle) {
  struct Case {
    bool flag, saved;
    std::string state;
    bool hint;
    std::string button;
    bool enabled;
  };
  // The flag alone is not enough: in the last row it is true, but without a saved password the bar
  // shows the same as with the flag off, adds the hint and disables the button.
  const std::vector<Case> cases = {
      {true, true, "🔓 啟動時自動登入:已啟用", false, "取消自動登入", true},
      {false, true, "🔒 啟動時自動登入:停用", false, "啟用自動登入", true},
      {false, false, "🔒 啟動時自動登入:停用", true, "啟用(請先記住密碼)", false},
      {true, false, "🔒 啟動時自動登入:停用", true, "啟用(請先記住密碼)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state + " saved=" + std::to_string(c.saved));
    Shell s;
    if (c.saved) secrets::store_bni_password(kEmail, "pw-saved");
    if (c.flag) s.f.settings().store().persist_login_setting({{"auto_login_on_startup", true}});
    s.f.pages().show_dashboard();
    EXPECT_EQ(text_source(s.f.named<QLabel>("autoLoginState")), c.state);
    EXPECT_EQ(s.f.named<QLabel>("autoLoginHint") != nullptr, c.hint);
    auto* button = s.f.named<QPushButton>("autoLoginButton");
    EXPECT_EQ(text_source(button), c.button);
    EXPECT_EQ(button->isEnabled(), c.enabled);
    if (!c.enabled) continue;
    button->click();
    ASSERT_EQ(s.f.boxes.size(), 1u);
    EXPECT_EQ(s.f.boxes[0].title, "自動登入");
    EXPECT_EQ(s.f.boxes[0].message, c.flag ? "已取消 啟動時自動登入。下次啟動程式會生效。"
                                           : "已啟用 啟動時自動登入。下次啟動程式會生效。");
    // Read back from the file, because the switch takes effect at the next start and has to
    // outlast this run.
    EXPECT_EQ(s.flag_in_file(), !c.flag);
    EXPECT_NE(text_source(s.f.named<QLabel>("autoLoginState")), c.state);  // rebuilt
  }
}

}  // namespace
}  // namespace kestrano::app
