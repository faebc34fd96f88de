// The sign-in screen and the manual sign-in.
#include "app/sign_in_screen.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/desktop_ui.h"
#include "app/language_switcher.h"
#include "app/links_bar.h"
#include "app/practice_simulator.h"
#include "app/page_host.h"
#include "app/page_parts.h"
#include "app/palette.h"
#include "app/portal_service.h"
#include "app/settings.h"
#include "app/whole_text_column.h"
#include "app/widgets.h"
#include "core/logging.h"
#include "core/text.h"
#include "i18n/translator.h"
#include "secrets/saved_password.h"
#include "secrets/vault.h"

namespace kestrano::app {
namespace {

using namespace palette;

// A caption above its field; the caption is also the field's spoken name.
// Where a practice sign-in goes; its address is part of the sentence, so a language change
// formats it again.
class PracticeNote : public QLabel, public Localizable {
 public:
  // The address must be stored before refresh_language() runs, since the first text is already
  // formatted from it.
  PracticeNote(QWidget* parent, std::string url) : QLabel(parent), url_(std::move(url)) {
    setObjectName(QStringLiteral("practiceNote"));
    setWordWrap(true);
    setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11pt; }").arg(AMBER));
    refresh_language();
  }
  // Formats the whole sentence again from its source text, because a finished text could not be
  // translated with the address inside it.
  void refresh_language() override {
    setText(qs(i18n::tr_format(
        "練習模式：這裡登入的是這台電腦上的模擬 BNI 網站（{url}），帳號與密碼已填好。",
        {{"url", url_}})));
  }

 private:
  std::string url_;
};

// Adds the caption and then the field as neighbours in the form; build_form_() relies on that when
// it places the practice note.
QLineEdit* captioned_edit(QWidget* parent, QBoxLayout* form, const char* caption_text,
                          const char* object_name) {
  QLabel* caption = make_label(parent, caption_text);
  form->addWidget(caption);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(object_name));
  set_accessible_name(edit, caption_text);
  // The buddy link lets a shortcut in the caption move the focus to the field.
  caption->setBuddy(edit);
  form->addWidget(edit);
  return edit;
}

struct Point {
  const char* number;
  const char* title;
  const char* description;
};
constexpr Point LOGIN_POINTS[] = {
    {"01", "帳密只留在本機", "直接連線 BNI Connect，不把帳密交給雲端。"},
    {"02", "工作流程清楚可控", "每次執行都有進度、狀態與紀錄。"},
    {"03", "支援手機遠端", "電腦保持上線，即可安全接收手機工作指令。"},
};

// The badge keeps its natural width at the top while the text column takes the rest of the row, so
// a wrapped description does not move the number.
QWidget* numbered_point(QWidget* parent, const Point& point) {
  QWidget* row = make_box(parent, false, 0, 0, 14);
  auto* badge = new QLabel(row);
  badge->setStyleSheet(
      "QLabel { background: #213553; color: #A9D7BE; font-weight: bold; font-size: 10pt; "
      "padding: 4px 8px; }");
  set_text(badge, point.number);
  box_of(row)->addWidget(badge, 0, Qt::AlignTop);
  QWidget* text = make_box(row, true, 0, 0, 2);
  QLabel* title = make_text(text, point.title, 14, true, "#FFFFFF");
  title->setWordWrap(true);
  box_of(text)->addWidget(title);
  box_of(text)->addWidget(make_text(text, point.description, 11, false, "#B8C5D8", 500));
  box_of(row)->addWidget(text, 1);
  return row;
}

std::string saved_password(Settings& settings) {
  // A password that cannot be read counts as none: the field stays empty, the remember box starts
  // unticked and the screen still opens. The log line leaves out the error's text.
  try {
    return secrets::saved_bni_password(settings.store());
  } catch (const std::exception&) {
    logging::get(logging::GUI)->debug("讀取已記住的密碼失敗");
    return "";
  }
}

}  // namespace

SignInScreen::SignInScreen(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("signInScreen"));
  auto* page_layout = new QVBoxLayout(this);
  page_layout->setContentsMargins(0, 0, 0, 0);
  page_layout->setSpacing(0);
  set_role(this, "App");
  setAttribute(Qt::WA_StyledBackground, true);
  QWidget* columns = make_box(this, false, 0, 0, 0, "App");
  columns->setContentsMargins(34, 28, 34, 18);
  // The columns share the width 5 : 4 whatever their texts' natural widths.
  for (auto [column, share] :
       {std::pair{build_brand_panel_(), 5}, std::pair{build_form_(), 4}}) {
    column->setParent(columns);
    // Ignored drops the natural width from the calculation, so the stretch factors alone decide:
    // 900 pixels become 500 and 400.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    keep_texts_whole(column);
    box_of(columns)->addWidget(column, share);
  }
  page_layout->addWidget(columns, 1);
  auto* links = new LinksBar(host_, this);
  links->setContentsMargins(34, 0, 34, 0);
  page_layout->addWidget(links);

  PortalService& portal = host_.portal();
  connect(&portal, &PortalService::auto_sign_in_changed, this,
          &SignInScreen::on_auto_sign_in_changed_);
  connect(&portal, &PortalService::startup_sign_in_failed, this,
          [this](const QString& message) { set_status_(utf8(message), "#b00"); });
  // The automatic sign-in may have begun before this screen existed, in which case its signal was
  // missed and the state has to be taken over here.
  if (portal.auto_sign_in_running()) on_auto_sign_in_changed_(true);
  // The first empty field takes the typing.
  QPointer<QLineEdit> field(email_edit_->text().isEmpty() ? email_edit_ : password_edit_);
  // Waits until the window has had time to appear. The screen as context and the QPointer both
  // guard against a screen or field that is gone by then.
  QTimer::singleShot(80, this, [field] {
    if (field) field->setFocus();
  });
}

QWidget* SignInScreen::build_brand_panel_() {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("brandPanel"));
  // The selector names this frame, so the background does not spread to the labels and boxes
  // inside it.
  panel->setStyleSheet(QStringLiteral("QFrame#brandPanel { background: %1; }").arg(NAVY));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(48, 42, 48, 42);
  layout->setSpacing(18);
  layout->addWidget(draw_brand_logo(panel, 0.78, NAVY, true));
  layout->addSpacing(10);
  QLabel* headline =
      make_text(panel, "把例行操作交給系統，\n把時間留給真正的交流。", 28, true, "#FFFFFF");
  headline->setWordWrap(true);
  layout->addWidget(headline);
  layout->addWidget(make_text(panel, "感謝函、批次引薦、一對一與紅綠燈追蹤，集中在同一個工作台。",
                              14, false, "#C9D4E3", 590));
  layout->addSpacing(12);
  for (const Point& point : LOGIN_POINTS) layout->addWidget(numbered_point(panel, point));
  layout->addStretch(1);
  return panel;
}

// Builds the card and sets the member pointers for the fields, boxes, status and button that the
// sign-in steps use later. Stored values are filled in before the box signals are connected, so
// showing them triggers no reaction.
QWidget* SignInScreen::build_form_() {
  SurfacePair card = surface(this, 42, 38);
  QBoxLayout* form = box_of(card.inner);
  form->setSpacing(8);
  QWidget* top = make_box(card.inner, false);
  box_of(top)->addStretch(1);
  box_of(top)->addWidget(new LanguageSwitcher(host_, top));
  form->addWidget(top);
  form->addWidget(make_text(card.inner, "安全登入", 10, true, BRAND));
  QLabel* title = make_text(card.inner, "登入 BNI Connect", 24, true, TEXT);
  title->setObjectName(QStringLiteral("signInTitle"));
  // The form column is narrow at the smallest window: longer translations wrap.
  title->setWordWrap(true);
  form->addWidget(title);
  form->addWidget(
      make_text(card.inner, "輸入您平常使用的 BNI 帳號與密碼。", 12, false, TEXT_MUTED, 520));
  form->addSpacing(10);
  email_edit_ = captioned_edit(card.inner, form, "帳號（email）", "emailEdit");
  password_edit_ = captioned_edit(card.inner, form, "密碼", "passwordEdit");
  password_edit_->setEchoMode(QLineEdit::Password);
  Settings& settings = host_.settings();
  // Used twice: as the text of the field and, further down, to decide whether the remember box
  // starts ticked.
  const std::string saved = saved_password(settings);
  password_edit_->setText(qs(saved));
  // The remembered account is shown, so that the remembered password beside it can be used.
  email_edit_->setText(qs(settings.remembered_email()));
  // Comes after the stored values are filled in, so in practice mode the simulator's account
  // replaces them on the screen.
  if (PracticeSimulator* practice = host_.practice()) {
    // The simulator's own account: a practice sign-in is one click.
    email_edit_->setText(qs(PRACTICE_EMAIL));
    password_edit_->setText(qs(PRACTICE_PASSWORD));
    auto* where = new PracticeNote(card.inner, practice->base_url());
    // The caption sits directly before its field, so one less than the field's index puts the note
    // above both. With the field at 6 and the caption at 5, the note takes 5 and they move to 6
    // and 7.
    form->insertWidget(form->indexOf(email_edit_) - 1, where);
  }
  // Return in the password field takes the same path as the button, including its checks.
  connect(password_edit_, &QLineEdit::returnPressed, this, [this] { on_login_click(); });
  // Adds the whole row to the form but returns only the box, the part whose state is read later.
  auto add_check = [&](const char* text, bool checked, const char* object_name) {
    WrappingCheck check = make_wrapping_check(card.inner, text, checked);
    check.box->setObjectName(QString::fromLatin1(object_name));
    form->addWidget(check.row);
    return check.box;
  };
  remember_email_check_ =
      add_check("記住帳號（僅帳號）", !settings.remembered_email().empty(), "rememberEmailCheck");
  remember_password_check_ = add_check("記住密碼（加密儲存在這台電腦，供排程與手機遠端使用）",
                                       !saved.empty(), "rememberPasswordCheck");
  auto_login_check_ = add_check("開啟程式時自動登入（須一併勾「記住密碼」）",
                                settings.auto_login_on_startup(), "autoLoginStartupCheck");
  QLabel* needs = make_text(card.inner, "自動登入會用記住的帳號與密碼，所以這兩項會一起勾選。", 10,
                            false, TEXT_SOFT, 520);
  needs->setObjectName(QStringLiteral("autoLoginNeedsNote"));
  form->addWidget(needs);
  // An unattended start signs in with the remembered account and password: it needs both.
  connect(auto_login_check_, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) return;
    remember_email_check_->setChecked(true);
    remember_password_check_->setChecked(true);
  });
  // The reverse of the rule above: unticking either box unticks the automatic sign-in. The two
  // rules cannot chase each other, because the handler above ignores an untick.
  for (QCheckBox* needed : {remember_email_check_.data(), remember_password_check_.data()}) {
    connect(needed, &QCheckBox::toggled, this, [this](bool on) {
      if (!on) auto_login_check_->setChecked(false);
    });
  }
  status_ = make_text(card.inner, "", 11, false, "#444", 520);
  status_->setObjectName(QStringLiteral("loginStatus"));
  form->addWidget(status_);
  note_ = make_text(card.inner, "", 11, false, "#b00", 520);
  note_->setObjectName(QStringLiteral("loginNote"));
  // Takes no room in the form until show_note_() has something to say.
  note_->hide();
  form->addWidget(note_);
  button_ = make_button(card.inner, "登入並開啟工作台", "Big", [this] { on_login_click(); });
  button_->setObjectName(QStringLiteral("loginButton"));
  form->addWidget(button_);
  form->addWidget(make_text(card.inner, "登入代表您同意僅將本工具用於自己的合法 BNI 工作流程。",
                            10, false, TEXT_SOFT, 520));
  form->addStretch(1);
  return card.outer;
}

void SignInScreen::set_status_(const std::string& text, const char* color) {
  // Callbacks can arrive late, so the label's pointer is checked before use.
  if (!status_) return;
  status_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11pt; }").arg(color));
  set_text(status_, text);
}

void SignInScreen::show_note_(const std::string& note) {
  // An empty note leaves an earlier one standing; on_login_click() is what hides it when a new
  // attempt begins.
  if (!note_ || note.empty()) return;
  note_->show();
  set_text(note_, note);
}

void SignInScreen::on_auto_sign_in_changed_(bool running) {
  // The button is locked for as long as the automatic run lasts. When it ends, only the button
  // changes here, so a failure message set by the other signal is not overwritten.
  if (button_) button_->setEnabled(!running);
  if (running) set_status_("自動登入中…", "#1f9d3a");
}

// Runs one manual attempt in a fixed order: check the input, note the address, reload the settings
// if the member changed, apply the unticked boxes, then start the sign-in. Saving the password
// waits for the success callback. Failures to save become a note on the screen and do not stop the
// attempt.
void SignInScreen::on_login_click() {
  PortalService& portal = host_.portal();
  // The automatic sign-in owns the session being opened; Return in the field waits too.
  if (portal.auto_sign_in_running()) return;
  // Only the address is trimmed; spaces in a password may belong to it and are sent as typed.
  const std::string email = core::text::trim(utf8(email_edit_->text()));
  const std::string password = utf8(password_edit_->text());
  if (email.empty() || password.empty()) {
    host_.show_box(BoxKind::Warning, "提醒", "請輸入帳號與密碼");
    return;
  }
  Settings& settings = host_.settings();
  // Not the in-memory login.email: an earlier attempt of this run has put the typed address there.
  const std::string remembered = core::text::ascii_lower(core::text::trim(settings.remembered_email()));
  std::string note;
  if (note_) note_->hide();
  // Must follow the reading of `remembered`: this call may replace the remembered address, and the
  // comparison below would then see no change of member.
  remember_email_(email, note);
  settings.set_session_email(email);
  // Both sides are trimmed and lower-cased, so "Ann@x" after "ann@x" counts as the same member and
  // causes no reload.
  if (core::text::ascii_lower(email) != remembered) {
    // Another member: read the settings again so that their personal sections are used.
    try {
      settings.reload();
    } catch (const std::exception& e) {
      // The sign-in goes on with the settings already loaded.
      logging::get(logging::GUI)->debug("重新讀取設定失敗: {}", e.what());
    }
    // The reload put a fresh map in place, and the address set above went with the old one.
    // Without this second call the personal sections would be looked up under the file's address.
    settings.set_session_email(email);
  }
  apply_remember_boxes_(email);
  // Blocks a second click during the attempt; the error callback below enables the button again.
  button_->setEnabled(false);
  set_status_("正在準備 Chrome 並登入…（首次啟動可能需要下載驅動程式）", "#444");
  // Shown after apply_remember_boxes_(), so a failure to save the address replaces a note from
  // there. An empty note changes nothing.
  show_note_(note);
  // Returns to the event loop with the outcome left to the callbacks, which is why the address and
  // the password are captured by value.
  portal.sign_in(
      email, password, this,
      [this, email, password] {
        // Only a password the portal accepted is remembered.
        const std::string remember_note = remember_password_(email, password);
        set_status_("登入成功", "#2b7a0b");
        // Sent after the password has been dealt with, so receivers find the vault and the startup
        // flag already up to date. The note is empty when there is nothing to report.
        emit signed_in(qs(remember_note));
      },
      [this](const std::string& error) {
        if (button_) button_->setEnabled(true);
        set_status_(error, "#b00");
      });
}

// Failing to save a ticked address is reported through `note`, since the user asked for it; a
// failure in the unticked case only reaches the log.
void SignInScreen::remember_email_(const std::string& typed, std::string& note) {
  Settings& settings = host_.settings();
  if (remember_email_check_ && remember_email_check_->isChecked()) {
    try {
      settings.remember_email(typed);
    } catch (const std::exception& e) {
      note = i18n::format_template("（記住帳號寫入失敗：{e}）", {{"e", e.what()}});
    }
    return;
  }
  // Unticked: the remembered address stays; only a plain password is removed.
  try {
    settings.remember_email(settings.remembered_email());
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->debug("記住帳號寫入失敗: {}", e.what());
  }
}

// Unticked boxes take effect at once; a ticked "記住密碼" is stored only once the portal has
// accepted the password (remember_password_).
void SignInScreen::apply_remember_boxes_(const std::string& email) {
  // A box that no longer exists counts as unticked.
  const bool remember = remember_password_check_ && remember_password_check_->isChecked();
  const bool auto_login = auto_login_check_ && auto_login_check_->isChecked();
  Settings& settings = host_.settings();
  std::string note;
  if (!remember) {
    // The vault entry goes first and the store's copy is saved after it, the same order as in
    // remember_password_(). If the deletion throws, the second step is skipped and the note says
    // why.
    try {
      secrets::delete_bni_password(email);
      secrets::save_user_password_obf(settings.store());
    } catch (const std::exception& e) {
      note = i18n::format_template("（記住密碼失敗：{e}）", {{"e", e.what()}});
    }
  }
  // Either box unticked is enough to clear the flag. With both ticked it is left alone here, as
  // its value depends on whether the password gets stored after the sign-in.
  if (!remember || !auto_login) {
    try {
      settings.set_auto_login_on_startup(false);
    } catch (const std::exception& e) {
      note = i18n::format_template("（自動登入旗標寫入失敗：{e}）", {{"e", e.what()}});
    }
  }
  // There is one note for both steps, so a failure to clear the flag replaces an earlier one about
  // the password.
  show_note_(note);
}

std::string SignInScreen::remember_password_(const std::string& email,
                                             const std::string& password) {
  const bool remember = remember_password_check_ && remember_password_check_->isChecked();
  const bool auto_login = auto_login_check_ && auto_login_check_->isChecked();
  // Nothing to do when unticked: apply_remember_boxes_() has already removed the password and
  // cleared the flag before the sign-in.
  if (!remember) return "";
  Settings& settings = host_.settings();
  std::string note;
  // Tells the two steps below apart. If the vault refuses the password, it stays false and the
  // user gets a note; if only the second save fails, it is already true, no note appears and
  // automatic sign-in can still be turned on.
  bool stored = false;
  try {
    secrets::store_bni_password(email, password);
    stored = true;
    secrets::save_user_password_obf(settings.store());
  } catch (const std::exception& e) {
    if (!stored) note = i18n::format_template("（記住密碼失敗：{e}）", {{"e", e.what()}});
  }
  // Runs after a failed save as well: with the automatic box ticked but nothing stored, it writes
  // false, so the next start does not attempt a sign-in without a password.
  try {
    // The flag is true only while the vault holds the password it would sign in with.
    settings.set_auto_login_on_startup(stored && auto_login);
  } catch (const std::exception& e) {
    note = i18n::format_template("（自動登入旗標寫入失敗：{e}）", {{"e", e.what()}});
  }
  return note;
}

}  // namespace kestrano::app
