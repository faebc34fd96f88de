// The sign-in screen and the manual sign-in.
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cctype>

#include "app/bni_app.h"
#include "app/desktop_ui.h"
#include "app/palette.h"
#include "app/whole_text_column.h"
#include "app/widgets.h"
#include "core/logging.h"

namespace kestrano::app {
namespace {

using namespace palette;

// The detour through QString makes the trimming follow Unicode, so a full-width space pasted
// around an address goes too.
std::string trimmed(const std::string& text) {
  return utf8(qs(text).trimmed());
}

// The form in which two addresses are compared; on_login_click() stores the typed address with its
// own capitals.
std::string lower_trimmed(const std::string& text) {
  return utf8(qs(text).trimmed().toLower());
}

// A caption above its field; the caption is also the field's spoken name.
QLineEdit* captioned_edit(QWidget* parent, QBoxLayout* form, const char* caption_text,
                          const char* object_name) {
  QLabel* caption = make_label(parent, caption_text);
  form->addWidget(caption);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(object_name));
  set_accessible_name(edit, caption_text);
  caption->setBuddy(edit);
  form->addWidget(edit);
  return edit;
}

// The colour carries the state: grey while the sign-in runs, red for an error, green for success.
// The text goes through set_text(), so a language change redoes the message while it stands.
void set_status(QLabel* label, const std::string& text, const char* color) {
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11pt; }").arg(color));
  set_text(label, text);
}

struct Point {
  const char* number;
  const char* title;
  const char* description;
};
// These stay in the source language here; they are translated when numbered_point() hands them to
// the label calls, so the table can be constant.
constexpr Point LOGIN_POINTS[] = {
    {"01", "帳密只留在本機", "直接連線 BNI Connect，不把帳密交給雲端。"},
    {"02", "工作流程清楚可控", "每次執行都有進度、狀態與紀錄。"},
    {"03", "支援手機遠端", "電腦保持上線，即可安全接收手機工作指令。"},
};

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
  // The stretch gives the text column all the width the badge leaves, which is what the wrapping
  // title and description have to work with.
  box_of(row)->addWidget(text, 1);
  return row;
}

}  // namespace

QWidget* BNIApp::build_login_brand_panel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QStringLiteral("brandPanel"));
  // The selector names this one frame. QLabel derives from QFrame, so a plain QFrame rule would
  // also paint the background behind the labels inside the panel.
  panel->setStyleSheet(QStringLiteral("QFrame#brandPanel { background: %1; }").arg(NAVY));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(48, 42, 48, 42);
  layout->setSpacing(18);
  layout->addWidget(draw_brand_logo_(panel, 0.78, NAVY, true));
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

// Builds the card and fills the member pointers (fields, check boxes, status, note, button) that
// on_login_click(), remember_email_on_login() and finish_sign_in() work on later. The check boxes
// start from what is stored, so an unchanged form repeats the member's earlier choices.
QWidget* BNIApp::build_login_form(QWidget* parent) {
  SurfacePair card = surface(parent, 42, 38);
  QBoxLayout* form = box_of(card.inner);
  form->setSpacing(8);
  QWidget* top = make_box(card.inner, false);
  box_of(top)->addStretch(1);
  box_of(top)->addWidget(build_language_switcher_(top));
  form->addWidget(top);
  auto* eyebrow = make_text(card.inner, "安全登入", 10, true, BRAND);
  form->addWidget(eyebrow);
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
  // Read once and used twice: it fills the field, and whether it is empty decides how the
  // "remember password" box starts.
  const std::string saved = saved_bni_password();
  password_edit_->setText(qs(saved));
  connect(password_edit_, &QLineEdit::returnPressed, this, [this] { on_login_click(); });
  auto add_check = [&](const char* text, bool checked, const char* object_name) {
    WrappingCheck check = make_wrapping_check(card.inner, text, checked);
    check.box->setObjectName(QString::fromLatin1(object_name));
    form->addWidget(check.row);
    return check.box;
  };
  remember_email_check_ =
      add_check("記住帳號（僅帳號）", !remembered_email_.empty(), "rememberEmailCheck");
  remember_password_check_ = add_check("記住密碼（加密儲存在這台電腦，供排程與手機遠端使用）",
                                       !saved.empty(), "rememberPasswordCheck");
  const auto login = config().find("login");
  // Each test protects the next: the iterator is checked before it is followed, and the type
  // before get<bool>(), which throws on anything but a boolean. A missing section, a missing key
  // or a value such as the string "true" all leave the box unticked.
  const bool auto_login = login != config().end() && login->is_object() &&
                          login->contains("auto_login_on_startup") &&
                          (*login)["auto_login_on_startup"].is_boolean() &&
                          (*login)["auto_login_on_startup"].get<bool>();
  auto_login_startup_check_ =
      add_check("開啟程式時自動登入（須一併勾「記住密碼」）", auto_login, "autoLoginStartupCheck");
  login_status_ = make_text(card.inner, "", 11, false, "#444", 520);
  login_status_->setObjectName(QStringLiteral("loginStatus"));
  form->addWidget(login_status_);
  // Hidden until a sign-in has something to add, which is when writing the remembered address
  // failed. It is separate from the status line so that the progress text does not overwrite it.
  login_note_ = make_text(card.inner, "", 11, false, "#b00", 520);
  login_note_->setObjectName(QStringLiteral("loginNote"));
  login_note_->hide();
  form->addWidget(login_note_);
  login_button_ = make_button(card.inner, "登入並開啟工作台", "Big", [this] { on_login_click(); });
  login_button_->setObjectName(QStringLiteral("loginButton"));
  // The form can be built while the automatic sign-in is still running; the button then starts
  // disabled, in step with the early return in on_login_click().
  login_button_->setEnabled(!auto_login_in_progress);
  form->addWidget(login_button_);
  form->addWidget(make_text(card.inner, "登入代表您同意僅將本工具用於自己的合法 BNI 工作流程。",
                            10, false, TEXT_SOFT, 520));
  form->addStretch(1);
  return card.outer;
}

void BNIApp::show_login_screen() {
  clear();
  QWidget* page = make_box(container, true, 0, 0, 0, "App");
  auto* page_layout = box_of(page);
  QWidget* columns = make_box(page, false, 0, 0, 0, "App");
  columns->setContentsMargins(34, 28, 34, 18);
  // The columns share the width 5 : 4 whatever their texts' natural widths.
  for (auto [column, share] :
       {std::pair{build_login_brand_panel(columns), 5}, std::pair{build_login_form(columns), 4}}) {
    // With the Ignored policy the layout disregards each column's own width hint, so the stretch
    // factors alone decide: of 900 pixels the brand panel gets 500 and the form 400. With a normal
    // policy a long translation could widen its column at the cost of the other.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    keep_texts_whole(column);
    box_of(columns)->addWidget(column, share);
  }
  page_layout->addWidget(columns, 1);
  QWidget* links = build_external_links_bar_(page);
  links->setContentsMargins(34, 0, 34, 0);
  page_layout->addWidget(links);
  qobject_cast<QBoxLayout*>(container->layout())->addWidget(page, 1);
  // The screen may be replaced before the 80 ms are over. The QPointer turns null when the field
  // is deleted, and the timer then does nothing.
  QPointer<QLineEdit> email(email_edit_);
  QTimer::singleShot(80, this, [email] {
    if (email) email->setFocus();
  });
}

// Runs in two halves. On the GUI thread it checks the input, settles which address is remembered
// and brings the settings in line with the member; then a worker opens the session, and one of two
// handlers takes up the result. Settings work has to be finished before the worker's copy is
// taken.
void BNIApp::on_login_click() {
  // The automatic sign-in owns the session being opened; Return in the field waits too.
  if (auto_login_in_progress) return;
  const std::string email = trimmed(utf8(email_edit_->text()));
  // Unlike the address, the password is not trimmed: spaces at its ends may belong to it.
  const std::string password = utf8(password_edit_->text());
  if (email.empty() || password.empty()) {
    show_box(BoxKind::Warning, "提醒", "請輸入帳號與密碼");
    return;
  }
  // Not the in-memory login.email: an earlier attempt of this run has put the typed address there.
  const std::string remembered = lower_trimmed(remembered_email_);
  std::string note;
  if (login_note_) login_note_->hide();
  // This may replace remembered_email_ with the typed address, so the comparison below uses the
  // copy taken before this call; read afterwards, another member would look like the same one.
  remember_email_on_login(email, note);
  config()["login"]["email"] = email;
  // Case and outer spaces do not count as a change of member. With no remembered address the typed
  // one always differs, so the settings are read again then too.
  if (lower_trimmed(email) != remembered) {
    // Another member: read the settings again so that their personal sections are used.
    try {
      store.reload();
    } catch (const std::exception& e) {
      // The sign-in goes on with the settings already loaded.
      logging::get(logging::GUI)->debug("重新讀取設定失敗: {}", e.what());
    }
    // Set a second time because the reload brings back the stored settings, whose address may be
    // another one, for example when the "remember" box is unticked.
    config()["login"]["email"] = email;
  }
  apply_remember_boxes_on_click_(email);
  login_button_->setEnabled(false);
  set_status(login_status_, "正在準備 Chrome 並登入…（首次啟動可能需要下載驅動程式）", "#444");
  if (!note.empty()) {
    login_note_->show();
    set_text(login_note_, note);
  }

  // The worker captures this pointer, the settings copy and the two strings, but not the window
  // itself, so it touches no widget and keeps the opener alive while it runs.
  std::shared_ptr<SessionOpener> session_opener = opener_;
  // The worker gets its own copy, taken here: the GUI thread keeps writing the shell's map.
  auto settings = std::make_shared<ConfigMap>(config());
  run_in_thread(
      [session_opener, settings, email, password]() -> std::any {
        // Both throws end in the error handler below, which shows their text in the status line;
        // the success handler therefore receives a session that is not null.
        if (!session_opener) throw std::runtime_error("開啟連線失敗,請查看 orvale.log");
        SignInResult result = session_opener->sign_in(*settings, email, password);
        if (!result.session) throw std::runtime_error(sign_in_error_text(result));
        return result.session;
      },
      [this, email, password](std::any result) {
        // any_cast needs the exact type the worker returned, so the two must be changed together.
        // The address and password are those captured at the click, whatever has been typed into
        // the fields since.
        finish_sign_in(std::any_cast<std::shared_ptr<PortalSession>>(result), email, password);
        QPointer<BNIApp> self(this);
        // The identity step waits three seconds after the workbench is opened; the window may be
        // gone by then, hence the QPointer.
        QTimer::singleShot(3000, this, [self] {
          if (self) self->register_bni_identity_async();
        });
      },
      [this](const std::string& error, const std::string&) {
        if (login_button_) login_button_->setEnabled(true);
        if (login_status_) set_status(login_status_, error, "#b00");
      });
}

// With the box ticked the typed address is stored, and a failed write is reported through `note`
// so that the member learns the choice did not stick. With it unticked the old address is written
// back and a failure is only logged. Neither failure stops the sign-in.
void BNIApp::remember_email_on_login(const std::string& typed, std::string& note) {
  if (remember_email_check_ && remember_email_check_->isChecked()) {
    try {
      store.persist_email_and_strip_password(typed);
      // Reached only when the write succeeded: an exception leaves remembered_email_ as it was, so
      // it does not claim an address that was not stored.
      remembered_email_ = typed;
    } catch (const std::exception& e) {
      note = i18n::format_template("（記住帳號寫入失敗：{e}）", {{"e", e.what()}});
    }
    return;
  }
  // Unticked: the remembered address stays; only a plain password is removed.
  try {
    store.persist_email_and_strip_password(remembered_email_);
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->debug("記住帳號寫入失敗: {}", e.what());
  }
}

void BNIApp::finish_sign_in(const std::shared_ptr<PortalSession>& session,
                            const std::string& email, const std::string& password) {
  // The session is handed over first, so it is in place by the time the mode screen is built. The
  // status line is written before that screen takes the form's place.
  set_bot_(session);
  // Only a password the portal accepted is remembered.
  remember_password_after_sign_in_(email, password);
  if (login_status_) set_status(login_status_, "登入成功", "#2b7a0b");
  bring_window_to_front_();
  show_mode_screen();
  bring_window_to_front_();
}

}  // namespace kestrano::app
