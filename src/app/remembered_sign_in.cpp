// The remembered password, the unattended sign-ins (at start and on demand), the idle watch
// that closes an unused Chrome, and the automatic sign-in status bar of the dashboard.
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/bni_app.h"
#include "app/palette.h"
#include "app/widgets.h"
#include "core/logging.h"
#include "i18n/translator.h"
#include "secrets/saved_password.h"
#include "secrets/vault.h"

namespace kestrano::app {
namespace {

using namespace palette;

constexpr int IDLE_CHECK_MS = 120'000;
// Four hours (14,400 / 3600). set_bot_ stamps chrome_opened_at anew for a new session, so a fresh
// sign-in starts the count again.
constexpr double CHROME_MAX_OPEN_SECONDS = 14'400;
constexpr std::size_t AUTO_LOGIN_ERROR_CHARS = 400;

// A missing section, a missing key and a value that is not a string all read as "", so callers
// need only one empty() test.
std::string login_text(const ConfigMap& config, const char* key) {
  const auto login = config.find("login");
  if (login == config.end() || !login->is_object()) return "";
  const auto value = login->find(key);
  return value != login->end() && value->is_string() ? value->get<std::string>() : "";
}

// Only a stored boolean true counts as on; a missing key, the string "true" or the number 1 all
// give false.
bool auto_login_flag(const ConfigMap& config) {
  const auto login = config.find("login");
  if (login == config.end() || !login->is_object()) return false;
  const auto flag = login->find("auto_login_on_startup");
  return flag != login->end() && flag->is_boolean() && flag->get<bool>();
}

// Keeps at most `chars` characters and never splits one. Bytes of the form 10xxxxxx continue a
// character and are not counted; the cut falls where the first surplus character starts. "登入中"
// with chars = 2 meets its third start byte at index 6 and returns the first 6 bytes.
std::string utf8_prefix(const std::string& s, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] & 0xC0) != 0x80 && seen++ == chars) return s.substr(0, i);
  return s;
}

void set_status_line(QLabel* label, const std::string& text, const char* color) {
  if (label == nullptr) return;
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11pt; }").arg(color));
  set_text(label, text);
}

// Signs in on a worker thread; failures carry `describe(result)`.
std::any open_session(const std::shared_ptr<SessionOpener>& opener,
                      const std::shared_ptr<ConfigMap>& settings, const std::string& email,
                      const std::string& password,
                      const std::function<std::string(const SignInResult&)>& describe) {
  SignInResult result;
  // Without an opener the result keeps its default values, and the missing session takes the same
  // failure path as a refused sign-in.
  if (opener) result = opener->sign_in(*settings, email, password);
  if (!result.session) throw std::runtime_error(describe(result));
  // Callers any_cast this to std::shared_ptr<PortalSession>, which matches that exact type only;
  // change both ends together.
  return result.session;
}

}  // namespace

double BNIApp::wall_seconds_() const {
  return std::chrono::duration<double>(clock->wall_now().time_since_epoch()).count();
}

// A password that cannot be read is treated like one that was not saved: the error ends here and
// callers see "".
std::string BNIApp::saved_bni_password() {
  try {
    return secrets::saved_bni_password(store);
  } catch (const std::exception&) {
    logging::get(logging::GUI)->debug("讀取已記住的密碼失敗");
    return "";
  }
}

bool BNIApp::can_safely_auto_close() {
  return secrets::can_safely_auto_close(store);
}

// `bot` and chrome_opened_at already describe the new session when the old one is retired. A null
// session sets the time to 0, which idle_check_pass takes as "no start known".
void BNIApp::set_bot_(std::shared_ptr<PortalSession> session) {
  std::shared_ptr<PortalSession> previous = std::move(bot);
  bot = std::move(session);
  chrome_opened_at = bot ? wall_seconds_() : 0;
  // Never two Chromes of the desktop session: the one replaced is closed.
  if (previous && previous != bot) retire_session_(std::move(previous));
}

// Both unattended sign-ins set this before their worker starts and clear it first in either
// handler, so a failure leaves the login button usable again.
void BNIApp::set_auto_login_running_(bool running) {
  auto_login_in_progress = running;
  if (login_button_) login_button_->setEnabled(!running);
}

// Unticked boxes take effect at once; a ticked "記住密碼" is stored only once the portal has
// accepted the password (remember_password_after_sign_in_).
void BNIApp::apply_remember_boxes_on_click_(const std::string& email) {
  const bool remember = remember_password_check_ && remember_password_check_->isChecked();
  const bool auto_login = auto_login_startup_check_ && auto_login_startup_check_->isChecked();
  std::string note;
  if (!remember) {
    try {
      secrets::delete_bni_password(email);
      secrets::save_user_password_obf(store);
    } catch (const std::exception& e) {
      note = i18n::format_template("（記住密碼失敗：{e}）", {{"e", e.what()}});
    }
  }
  // Signing in unattended needs a remembered password, so unticking either box turns the flag off.
  // With both ticked nothing is written here.
  if (!remember || !auto_login) {
    try {
      store.persist_login_setting({{"auto_login_on_startup", false}});
    } catch (const std::exception& e) {
      note = i18n::format_template("（自動登入旗標寫入失敗：{e}）", {{"e", e.what()}});
    }
  }
  if (!note.empty() && login_note_) {
    login_note_->show();
    set_text(login_note_, note);
  }
}

// Runs with the portal's approval already given, so a failed write does not undo the sign-in; it
// is left in sign_in_note_ for the status bar to show.
void BNIApp::remember_password_after_sign_in_(const std::string& email,
                                              const std::string& password) {
  const bool remember = remember_password_check_ && remember_password_check_->isChecked();
  const bool auto_login = auto_login_startup_check_ && auto_login_startup_check_->isChecked();
  if (!remember) return;
  bool stored = false;
  try {
    secrets::store_bni_password(email, password);
    // Set between the two writes, so it tells only whether the vault took the password. If the
    // second write throws, `stored` stays true, no password note is made and the flag below can
    // still be turned on.
    stored = true;
    secrets::save_user_password_obf(store);
  } catch (const std::exception& e) {
    if (!stored) sign_in_note_ = i18n::format_template("（記住密碼失敗：{e}）", {{"e", e.what()}});
  }
  try {
    // The flag is true only while the vault holds the password it would sign in with.
    store.persist_login_setting({{"auto_login_on_startup", stored && auto_login}});
  } catch (const std::exception& e) {
    sign_in_note_ = i18n::format_template("（自動登入旗標寫入失敗：{e}）", {{"e", e.what()}});
  }
}

// Leaves the login screen as it is when a session exists, a sign-in is running, the flag is off,
// or the email or password is missing.
void BNIApp::try_auto_login_on_startup() {
  if (bot || auto_login_in_progress || !auto_login_flag(config())) return;
  const std::string email = login_text(config(), "email");
  const std::string password = saved_bni_password();
  if (email.empty() || password.empty()) return;
  set_auto_login_running_(true);
  set_status_line(login_status_, "自動登入中…", "#1f9d3a");
  // The worker gets a snapshot of the config, so settings changed during the sign-in do not reach
  // it.
  auto settings = std::make_shared<ConfigMap>(config());
  run_in_thread(
      [opener = opener_, settings, email, password] {
        return open_session(opener, settings, email, password, [](const SignInResult& r) {
          // The browser's error comes first, then the stage reached, then a fixed word: no browser
          // error and stage "login" gives "login".
          return r.browser_error.empty() ? (r.stage.empty() ? std::string("open_session")
                                                            : r.stage)
                                         : r.browser_error;
        });
      },
      [this](std::any result) {
        set_auto_login_running_(false);
        set_bot_(std::any_cast<std::shared_ptr<PortalSession>>(result));
        try {
          // A workspace that cannot be built does not count as a failed sign-in; the session is
          // already held in `bot`.
          show_mode_screen();
        } catch (const std::exception&) {
          logging::get(logging::GUI)->debug("自動登入後建立工作台失敗");
        }
      },
      [this](const std::string& error, const std::string&) {
        set_auto_login_running_(false);
        set_status_line(login_status_,
                        i18n::format_template("自動登入失敗:{message}（請手動登入）",
                                              {{"message", utf8_prefix(error, AUTO_LOGIN_ERROR_CHARS)}}),
                        "#b00");
      });
}

// `callback` runs only once the new session is in place. On failure it is dropped and the login
// screen returns. Unlike the start-up path, this one does not ask for the auto_login_on_startup
// flag.
void BNIApp::sign_in_again_then_(const std::function<void()>& callback) {
  const std::string email = login_text(config(), "email");
  const std::string password = saved_bni_password();
  set_auto_login_running_(true);
  auto settings = std::make_shared<ConfigMap>(config());
  run_in_thread(
      [opener = opener_, settings, email, password] {
        return open_session(opener, settings, email, password, [](const SignInResult& r) {
          return i18n::format_template(
              "自動重登失敗:{detail}",
              {{"detail", r.browser_error.empty() ? i18n::tr("請查 orvale.log") : r.browser_error}});
        });
      },
      [this, callback](std::any result) {
        set_auto_login_running_(false);
        set_bot_(std::any_cast<std::shared_ptr<PortalSession>>(result));
        callback();
      },
      [this](const std::string& error, const std::string&) {
        set_auto_login_running_(false);
        show_box(BoxKind::Error, "自動重登失敗", error);
        show_login_screen();
      });
}

void BNIApp::idle_check_loop_() {
  try {
    idle_check_pass();
  } catch (const std::exception&) {
    logging::get(logging::GUI)->debug("閒置檢查失敗");
  }
}

// Closes Chrome when the window is put away, or when it is shown but Chrome has been open too
// long. Both cases need no running task and the consent of can_safely_auto_close().
void BNIApp::idle_check_pass() {
  if (!bot || active_task_count > 0) return;
  bool put_away = false;
  try {
    put_away = root->isMinimized() || root->isHidden();
  } catch (...) {
    put_away = false;  // an unreadable window state counts as shown normally
  }
  if (put_away) {
    if (can_safely_auto_close()) auto_close_chrome("視窗在背景且 Chrome idle");
    // Ends the pass even when Chrome was not closed: the age limit below is for a shown window
    // only.
    return;
  }
  const double open_for = wall_seconds_() - chrome_opened_at;
  // With a start time of 0 the age would be the whole time since the epoch and exceed the limit,
  // hence the first test.
  if (chrome_opened_at > 0 && open_for > CHROME_MAX_OPEN_SECONDS && can_safely_auto_close()) {
    // Rounded down to whole hours: 17,900 seconds are reported as 4.
    const auto hours = static_cast<long long>(open_for / 3600);
    auto_close_chrome(i18n::format_template("Chrome 已開 {hours} 小時,強制 restart",
                                            {{"hours", std::to_string(hours)}}));
  }
}

// `bot` is cleared before the session is retired, so later readers find no session instead of one
// that is closing.
void BNIApp::auto_close_chrome(const std::string& reason) {
  std::shared_ptr<PortalSession> old = std::move(bot);
  bot.reset();
  chrome_opened_at = 0;
  retire_session_(std::move(old));
  logging::get(logging::GUI)->info("自動關閉 Chrome 省資源:{}", reason);
}

QWidget* BNIApp::build_auto_login_status_bar_(QWidget* parent) {
  QWidget* bar = make_box(parent, false, 4, 2, 10, "App");
  bar->setObjectName(QStringLiteral("autoLoginBar"));
  const bool saved = !saved_bni_password().empty();
  // The flag alone is not enough: without a readable password try_auto_login_on_startup would
  // return early, so the bar shows "off".
  const bool on = auto_login_flag(config()) && saved;
  QLabel* state = on ? make_text(bar, "🔓 啟動時自動登入:已啟用", 10, false, "#1f9d3a")
                     : make_text(bar, "🔒 啟動時自動登入:停用", 10, false, "#888");
  state->setObjectName(QStringLiteral("autoLoginState"));
  box_of(bar)->addWidget(state);
  if (!on && !saved) {
    QLabel* hint = make_text(bar, "（需先「記住密碼」才能啟用）", 10, false, "#888");
    hint->setObjectName(QStringLiteral("autoLoginHint"));
    box_of(bar)->addWidget(hint);
  }
  if (!sign_in_note_.empty()) {
    QLabel* note = make_text(bar, sign_in_note_, 10, false, "#b00");
    note->setObjectName(QStringLiteral("autoLoginNote"));
    box_of(bar)->addWidget(note);
    // A note is shown once; the next bar is built without it.
    sign_in_note_.clear();
  }
  box_of(bar)->addStretch(1);
  const char* label = on ? "取消自動登入" : (saved ? "啟用自動登入" : "啟用(請先記住密碼)");
  QPushButton* button =
      make_button(bar, label, "Quiet", [this, on] { toggle_auto_login_(!on); });
  button->setObjectName(QStringLiteral("autoLoginButton"));
  // `on` implies `saved`, so the button is disabled exactly when no password is saved.
  button->setEnabled(on || saved);
  box_of(bar)->addWidget(button);
  return bar;
}

void BNIApp::toggle_auto_login_(bool enable) {
  try {
    store.persist_login_setting({{"auto_login_on_startup", enable}});
  } catch (const std::exception& e) {
    // Set before the screen is shown again, so a status bar built there can display it. The
    // confirmation box is skipped because the flag was not written.
    sign_in_note_ = i18n::format_template("（自動登入旗標寫入失敗：{e}）", {{"e", e.what()}});
    show_mode_screen();
    return;
  }
  show_box(BoxKind::Information, "自動登入",
           enable ? "已啟用 啟動時自動登入。下次啟動程式會生效。"
                  : "已取消 啟動時自動登入。下次啟動程式會生效。");
  show_mode_screen();
}

}  // namespace kestrano::app
