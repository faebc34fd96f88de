// The phone-remote section of the automation tab, its status line, the switch, the enrolment
// and the home box "手機連線".
#include "app/remote_screens.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/background_work.h"
#include "app/page_host.h"
#include "app/settings.h"
#include "i18n/translator.h"
#include "app/desktop_ui.h"
#include "app/palette.h"
#include "app/remote_parts.h"
#include "app/widgets.h"
#include "core/logging.h"
#include "core/machine_id.h"
#include "core/paths.h"
#include "core/text.h"
#include "remote/app_env.h"
#include "remote/diagnose.h"
#include "remote/errors.h"
#include "secrets/saved_password.h"
#include "secrets/vault.h"

namespace kestrano::app {
namespace {

using namespace palette;
using namespace remote_parts;

// Runs `on_click` for a left click on the watched widgets.
class ClickFilter : public QObject {
 public:
  ClickFilter(QObject* parent, std::function<void()> on_click)
      : QObject(parent), on_click_(std::move(on_click)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      on_click_();
      // Ends the event here. Otherwise a release on a label could pass on to the box, which has
      // the same filter, and run the callback twice.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> on_click_;
};

std::string short_id(const std::string& device_id) {
  // An id longer than 8 bytes is cut: "abcdefghij" becomes "abcdefgh…", while one of exactly 8
  // stays whole.
  return device_id.size() > 8 ? device_id.substr(0, 8) + "…" : device_id;
}



}  // namespace

// What the enrolment job hands to finish_enrolment_. A vault or pairing failure travels here as
// text, because neither undoes the enrolment; a failed enrolment yields no outcome at all.
struct EnrolmentOutcome {
  remote::DeviceState state;
  std::string device_name;
  std::string code, expires, pairing_error, vault_warning;
  bool claimed = false;
  bool reissued = false;
};

RemotePage::RemotePage(QWidget* parent, const char* name, bool vertical) : QWidget(parent) {
  setObjectName(QString::fromLatin1(name));
  set_role(this, "Surface");
  // Without this attribute a plain QWidget subclass does not paint a background given by a style
  // sheet.
  setAttribute(Qt::WA_StyledBackground, true);
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                : static_cast<QBoxLayout*>(new QHBoxLayout(this));
  layout->setContentsMargins(0, 8, 0, 8);
  layout->setSpacing(8);
}

// The host gets two callbacks: one reads the switch from the settings on each call, the other
// redraws the status label and the home box. shell_ is declared before host_, so it is already set
// when the host is built.
RemoteControl::RemoteControl(PageHost& shell, QObject* parent)
    : QObject(parent),
      run_diagnose([](const std::string& email) { return remote::diagnose(email); }),
      has_password([](const std::string& email) { return secrets::has_bni_password(email); }),
      store_password([](const std::string& email, const std::string& password) {
        secrets::store_bni_password(email, password);
      }),
      shell_(shell),
      host_([this] { return remote_enabled(); },
            [this] {
              refresh_remote_status_label();
              refresh_home_box();
            }) {}

RemoteControl::~RemoteControl() = default;

bool RemoteControl::remote_enabled() const {
  return shell_.settings().remote_enabled();
}

// Gives the trimmed, lower-case login address, or "" when the login section is missing or not an
// object. The vault is both written and looked up with this form, so changing it could miss
// passwords stored earlier.
std::string RemoteControl::login_email_() const {
  const ConfigMap& config = shell_.settings().map();
  const auto login = config.find("login");
  if (login == config.end() || !login->is_object()) return {};
  return core::text::ascii_lower(core::text::trim(text_of(*login, "email")));
}

// A failed read ends as "", which on_remote_enroll_click takes as no password to store, so
// enrolment goes on without it.
std::string RemoteControl::saved_password_() const {
  try {
    return secrets::saved_bni_password(shell_.settings().store());
  } catch (const std::exception&) {
    logging::get(logging::GUI)->debug("讀取已記住的密碼失敗");
    return "";
  }
}

// Takes the configured name, then the host name, then "我的電腦". The first trim only tests for
// blanks, so a stored name of nothing but spaces falls through to the host name; the second shapes
// the result.
std::string RemoteControl::device_name_() const {
  const auto section = shell_.settings().map().find("remote");
  std::string name = section != shell_.settings().map().end() ? text_of(*section, "device_name") : "";
  if (core::text::trim(name).empty()) name = host_node_name();
  name = core::text::trim(name);
  return name.empty() ? "我的電腦" : name;
}

std::string RemoteControl::machine_id() const {
  return shell_.settings().machine_id();
}

std::string RemoteControl::remote_url(bool with_lang) const {
  const std::string url = remote::vendor_base_url(shell_.settings().map()) + DEFAULT_REMOTE_PATH;
  return with_lang ? shell_.localized_site_url(url) : url;
}

std::string RemoteControl::mobile_guide_url(const std::string& fragment) const {
  return remote::vendor_base_url(shell_.settings().map()) + DEFAULT_MOBILE_GUIDE_PATH +
         (fragment.empty() ? "" : "#" + fragment);
}

void RemoteControl::persist_remote_config(const ConfigMap& values) {
  shell_.settings().merge_remote(values);
}

// Stops the agent before looking at the switch, so it is down on the disabled path too.
void RemoteControl::restart_remote_agent() {
  host_.stop_remote_agent();
  if (!remote_enabled()) {
    shell_.show_box(BoxKind::Information, "手機遠端", "請先勾選啟用手機遠端代理。");
    return;
  }
  if (!host_.start_remote_agent_if_enabled()) {
    const std::string& error = host_.remote_last_error();
    shell_.show_box(BoxKind::Error, "重新連線失敗", error.empty() ? "尚未註冊遠端裝置" : error);
  }
  refresh_remote_status_label();
}

// Picks one of four texts. load_state() throwing is what marks the computer as not enrolled; with
// a state, the switch and the agent decide between connected, enabled but offline, and disabled.
// Without a label it does nothing, so callers need not check.
void RemoteControl::refresh_remote_status_label() {
  if (!status_label_) return;
  std::string text;
  const char* color = SUB;
  try {
    const remote::DeviceState state = host_.load_state();
    const std::string id = short_id(state.device_id);
    bool vault = false;
    // A vault failure is caught here, apart from the outer try; there it would be reported as a
    // computer that is not enrolled.
    try {
      const std::string email = login_email_();
      vault = !email.empty() && has_password(email);
    } catch (const std::exception& e) {
      logging::get(logging::GUI)->debug("保險庫讀取失敗: {}", e.what());
    }
    const std::string vault_word = vault ? "已備妥" : "尚未儲存";
    // While waiting_for_previous() holds, a running agent does not count as connected: it falls to
    // the next branch and shows "等待進行中的工作結束…".
    if (remote_enabled() && host_.agent_running() && !host_.waiting_for_previous()) {
      text = i18n::format_template("✅ 代理連線中｜裝置 {id}｜BNI 密碼保險庫：{vault}",
                                   {{"id", id}, {"vault", vault_word}});
      color = LIGHT_GREEN;
    } else if (remote_enabled()) {
      std::string detail = host_.waiting_for_previous() ? "等待進行中的工作結束…"
                                                        : host_.remote_last_error();
      if (detail.empty()) detail = "等待重新連線";
      text = i18n::format_template("⚠ 已註冊但代理未連線｜裝置 {id}｜{detail}",
                                   {{"id", id}, {"detail", detail}});
      color = LIGHT_RED;
    } else {
      text = i18n::format_template("○ 已註冊、目前停用｜裝置 {id}｜BNI 密碼保險庫：{vault}",
                                   {{"id", id}, {"vault", vault_word}});
    }
  } catch (const std::exception& e) {
    std::string detail = host_.remote_last_error();
    if (detail.empty()) detail = "請先按「註冊／更新這台電腦」取得手機配對碼";
    text = i18n::format_template("○ 尚未註冊｜{detail}", {{"detail", detail}});
  }
  set_label_color(status_label_, color, 10, false);
  set_text(status_label_, text);
}

// Knows only two looks and, unlike the status label, does not ask whether the remote is enabled.
void RemoteControl::refresh_home_box() {
  if (!home_value_ || !home_box_) return;
  const bool connected = host_.agent_running() && !host_.waiting_for_previous();
  set_label_color(home_value_, connected ? GREEN : TEXT_MUTED, 14, true);
  set_text(home_value_, connected ? "代理連線中" : "尚未連線");
  // The selector has to match the object name that attach_home_box gives the box, or the colours
  // would not apply.
  home_box_->setStyleSheet(QStringLiteral("QFrame#statusBox { background: %1; border: 1px solid %2; }")
                               .arg(QString::fromLatin1(connected ? GREEN_SOFT : SURFACE_SUBTLE),
                                    QString::fromLatin1(BORDER)));
}

// Finds the box through the label named "phoneStatus", whose direct parent must be a QFrame. When
// either is missing, home_box_ becomes null and refresh_home_box() does nothing.
void RemoteControl::attach_home_box(QWidget* home) {
  home_value_ = home->findChild<QLabel*>(QStringLiteral("phoneStatus"));
  home_box_ = home_value_ ? qobject_cast<QFrame*>(home_value_->parentWidget()) : nullptr;
  if (!home_box_) return;
  home_box_->setObjectName(QStringLiteral("statusBox"));
  auto* filter = new ClickFilter(home_box_, [this] { open_remote_onboarding(); });
  home_box_->installEventFilter(filter);
  home_box_->setCursor(Qt::PointingHandCursor);
  // Mouse events go to the child under the pointer first, so the labels need the filter as well as
  // the box.
  for (QLabel* label : home_box_->findChildren<QLabel*>()) {
    label->installEventFilter(filter);
    label->setCursor(Qt::PointingHandCursor);
  }
  refresh_home_box();
}

void RemoteControl::set_enable_check_(bool checked) {
  if (!enable_check_) return;
  // setChecked() emits toggled, which would run on_toggle_remote_enabled() again for a change made
  // by the code itself.
  const QSignalBlocker quiet(enable_check_);
  enable_check_->setChecked(checked);
}

// Runs after the box has changed: turning on needs a stored device state, then the setting is
// saved, then the agent follows. A failure in either of the first two steps puts the box back and
// leaves the agent as it was.
void RemoteControl::on_toggle_remote_enabled() {
  if (!enable_check_) return;
  const bool on = enable_check_->isChecked();
  if (on) {
    try {
      host_.load_state();
    } catch (const std::exception& e) {
      set_enable_check_(false);
      shell_.show_box(BoxKind::Information, "請先註冊電腦",
                    "請先按「註冊／更新這台電腦」，再到手機輸入配對碼。");
      refresh_remote_status_label();
      return;
    }
  }
  try {
    persist_remote_config({{"enabled", on}});
  } catch (const std::exception& e) {
    // The switch shows what the file holds, never a wish it could not keep.
    set_enable_check_(!on);
    shell_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    refresh_remote_status_label();
    return;
  }
  // Comes after saving, since the host reads the switch from the settings through its callback,
  // not from the check box.
  if (on) host_.start_remote_agent_if_enabled();
  else host_.stop_remote_agent();
  refresh_remote_status_label();
}

remote::EnrollOptions RemoteControl::enroll_options_(const std::string& machine) const {
  remote::EnrollOptions options;
  options.api_url = remote::configured_api_url(shell_.settings().map());
  options.device_name = device_name_();
  options.machine_id = machine;
  return options;
}

// Gathers the input first, runs the relay and vault calls as a task, and leaves the widgets to the
// two callbacks. The status text set here stays until a refresh replaces it.
void RemoteControl::on_remote_enroll_click(const std::string& machine) {
  // Blocks a second click while an enrolment is under way; both callbacks enable the button again.
  if (enroll_button_) enroll_button_->setEnabled(false);
  if (status_label_) set_text(status_label_, "正在向中控伺服器註冊…");
  const remote::EnrollOptions options = enroll_options_(machine);
  const std::string email = login_email_();
  const std::string password = email.empty() ? std::string() : saved_password_();
  // The job works on copies of the seams, options and login, so it touches no member of this
  // object while it runs.
  auto enroll_fn = enroll;
  auto pairing_fn = request_pairing;
  auto store_fn = store_password;
  shell_.tasks().run(
      [=] {
        EnrolmentOutcome out;
        // A throw here is not caught in the job and leads to the failure callback; the later steps
        // catch their own errors, since the computer is enrolled by then.
        auto [state, response] = enroll_fn(options);
        out.state = state;
        out.device_name = options.device_name;
        if (!email.empty() && !password.empty()) {
          try {
            store_fn(email, password);
          } catch (const std::exception& e) {
            out.vault_warning = e.what();
          }
        }
        out.code = text_of(response, "pairing_code");
        out.expires = text_of(response, "pairing_expires_at");
        out.claimed = truthy(response, "claimed");
        // Asks for a code only when the reply has none and no phone has claimed the computer: an
        // empty code with claimed true makes no second request, an empty code with claimed false
        // does.
        if (out.code.empty() && !out.claimed) {
          try {
            const remote::Json again = pairing_fn(state);
            out.code = text_of(again, "pairing_code");
            out.expires = text_of(again, "pairing_expires_at");
            out.reissued = true;
          } catch (const std::exception& e) {
            out.pairing_error = e.what();
          }
        }
        return out;
      },
      this, [this](const EnrolmentOutcome& result) { finish_enrolment_(result); },
      [this](const TaskError& failure) {
        const std::string& error = failure.message;
        if (enroll_button_) enroll_button_->setEnabled(true);
        // Set before the refresh, which reads the host's last error into the label.
        host_.set_remote_last_error(error);
        refresh_remote_status_label();
        shell_.show_box(BoxKind::Error, "遠端註冊失敗", error);
      });
}

// Saves the settings, restarts the agent, then reports one of three results: a code, an existing
// claim, or a failed pairing request. The code is tested first, so a reply with both a code and a
// claim shows the code.
void RemoteControl::finish_enrolment_(const EnrolmentOutcome& out) {
  if (enroll_button_) enroll_button_->setEnabled(true);
  // A failed save is reported but does not return, because the pairing result still has to reach
  // the card.
  try {
    persist_remote_config(
        {{"enabled", true}, {"api_url", out.state.api_url}, {"device_name", out.device_name}});
  } catch (const std::exception& e) {
    shell_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
  }
  // Read back from the settings rather than set to true, so after a failed save the box shows what
  // is stored.
  set_enable_check_(remote_enabled());
  // The stop comes first so that a repeated enrolment does not simply keep the agent that was
  // already running.
  host_.stop_remote_agent();
  host_.start_remote_agent_if_enabled();
  std::string message;
  if (!out.code.empty()) {
    set_pairing_code(out.code, out.expires);
    message = i18n::tr_format(
        "{head}。\n\n手機配對碼：{code}\n有效期限：{date}\n\n這組碼會留在下方「配對資訊」卡片上；"
        "過期或要再綁一支手機，隨時按「產生新配對碼」重發。",
        {{"head", i18n::tr(out.reissued ? "電腦已更新" : "電腦已註冊")},
         {"code", out.code},
         {"date", out.expires}});
  } else if (out.claimed) {
    set_pairing_code("", "",
                     "這台電腦已被手機帳號認領,不需要配對碼。換手機時用同一個 Email 登入即可(免配對)"
                     ";要多一個人用請在手機控制台「分享協作者」。");
    message = i18n::tr("電腦已更新，既有手機認領關係會繼續使用。");
  } else {
    set_pairing_code("", "",
                     i18n::format_template("已註冊,但取得新配對碼失敗:{pairing_error}",
                                           {{"pairing_error", out.pairing_error}}));
    message = i18n::tr_format("電腦已更新，但沒能取得新配對碼：{pairing_error}",
                              {{"pairing_error", out.pairing_error}});
  }
  if (!out.vault_warning.empty())
    message += i18n::tr_format("\n\n注意：BNI 密碼尚未存入保險庫：{vault_warning}",
                               {{"vault_warning", out.vault_warning}});
  shell_.show_box(BoxKind::Information, "手機遠端", message);
  refresh_remote_status_label();
}

// Closes the calling window, then brings the control page to the front. Without start_enrolment it
// ends there; with it, a missing enrol button leads to a hint instead of a run.
void RemoteControl::goto_remote_setup(QWidget* window, bool start_enrolment) {
  if (window != nullptr) window->close();
  shell_.select_main_tab("automation");
  if (pages_ && control_page_) pages_->setCurrentWidget(control_page_);
  if (!start_enrolment) return;
  if (!enroll_button_) {
    shell_.show_box(BoxKind::Information, "手機連線",
                  "請到「自動化與排程」分頁的手機遠端區塊，按「註冊／更新這台電腦」。");
    return;
  }
  // The button is the timer's context object, so the call is dropped if the button is destroyed
  // within the 250 ms.
  QTimer::singleShot(250, enroll_button_, [this] { on_remote_enroll_click(machine_id()); });
}

// Adds the three pages in tab order and remembers the live widgets in QPointers, which turn null
// when a page is deleted; the refresh methods and handlers test them for this reason. Building
// again points them at the new widgets.
void RemoteControl::build_remote_control_section(QTabWidget* pages, const std::string& machine) {
  pages_ = pages;
  QWidget* page = new RemotePage(pages, "remoteControlPage", true);
  control_page_ = page;
  QFrame* frame = boxed(page, "remoteFrame", SURFACE, "#C9E2F5");
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(10);

  QWidget* head = make_box(frame, false, 0, 0, 8);
  box_of(head)->addWidget(make_text(head, "手機遠端", 15, true, TEXT));
  QLabel* badge = new QLabel(head);
  badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; font-size: 9pt; "
                                      "font-weight: bold; padding: 4px 8px; }")
                           .arg(BLUE, BLUE_SOFT));
  set_text(badge, "完整工作台");
  box_of(head)->addWidget(badge);
  box_of(head)->addStretch(1);
  QPushButton* open_page =
      make_button(head, "開啟手機頁面", "Quiet", [this] { shell_.open_url(remote_url(false)); });
  open_page->setObjectName(QStringLiteral("openPhonePageButton"));
  box_of(head)->addWidget(open_page);
  layout->addWidget(head);

  // The box takes its value before toggled is connected, so building the page does not count as a
  // user's switch.
  enable_check_ = make_check(frame, "啟用這台電腦的手機遠端代理", remote_enabled());
  enable_check_->setObjectName(QStringLiteral("remoteEnableCheck"));
  QObject::connect(enable_check_, &QCheckBox::toggled, enable_check_,
                   [this](bool) { on_toggle_remote_enabled(); });
  layout->addWidget(enable_check_);

  QWidget* buttons = make_box(frame, false, 0, 0, 8);
  enroll_button_ = make_button(buttons, "註冊／更新這台電腦", "Brand",
                               [this, machine] { on_remote_enroll_click(machine); });
  enroll_button_->setObjectName(QStringLiteral("remoteEnrollButton"));
  QPushButton* reconnect = make_button(buttons, "重新連線", "Quiet", [this] { restart_remote_agent(); });
  reconnect->setObjectName(QStringLiteral("remoteReconnectButton"));
  QPushButton* check = make_button(buttons, "連線自我檢查", "Quiet", [this] { open_remote_preflight(); });
  check->setObjectName(QStringLiteral("remoteSelfCheckButton"));
  QPushButton* guide = make_button(buttons, "流程教學與分享", "Quiet", [this] { open_remote_onboarding(); });
  guide->setObjectName(QStringLiteral("remoteGuideButton"));
  for (QPushButton* b : {enroll_button_.data(), reconnect, check, guide}) box_of(buttons)->addWidget(b);
  box_of(buttons)->addStretch(1);
  layout->addWidget(buttons);

  status_label_ = make_plain(frame, "", 10, false, SUB, 560);
  status_label_->setObjectName(QStringLiteral("remoteStatusLabel"));
  layout->addWidget(status_label_);
  box_of(page)->addWidget(frame);
  box_of(page)->addStretch(1);
  add_tab(pages, page, "手機連線");

  QWidget* intro_page = new RemotePage(pages, "phoneIntroPage", false);
  box_of(intro_page)->setSpacing(16);
  QFrame* intro = boxed(intro_page, "phoneIntroBox", GREEN_SOFT, GREEN);
  auto* intro_layout = new QVBoxLayout(intro);
  intro_layout->setContentsMargins(16, 12, 16, 12);
  intro_layout->setSpacing(6);
  intro_layout->addWidget(make_text(intro, "手機連線遠端操作", 14, true, TEXT));
  intro_layout->addWidget(
      make_text(intro, "手機只送工作指令，BNI 帳密留在這台電腦；電腦須保持上線。", 11, false, TEXT, 420));
  for (const char* bullet : {"手機可跑感謝函、引薦單、一對一、紅綠燈與排程",
                             "多人使用時自動排隊,同一台電腦一次只登入並執行一位",
                             "可用對方 Email 分享給協作者,設權限與到期日"})
  {
    // The bullet is drawn apart: the catalogs hold the point's text alone.
    QWidget* line = make_box(intro, false, 0, 0, 6);
    line->setObjectName(QStringLiteral("phoneIntroPoint"));
    QLabel* dot = make_text(line, "  •", 11, false, TEXT_MUTED);
    // Only as wide as the dot: a wrapping label would take half the line from the text.
    dot->setWordWrap(false);
    dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    box_of(line)->addWidget(dot, 0, Qt::AlignTop);
    box_of(line)->addWidget(make_text(line, bullet, 11, false, TEXT_MUTED, 400), 1);
    box_of(line)->addStretch(0);  // takes what the capped text leaves
    intro_layout->addWidget(line);
  }
  intro_layout->addStretch(1);
  // Equal stretch factors share the width between the introduction and the QR block.
  box_of(intro_page)->addWidget(intro, 1);
  box_of(intro_page)->addWidget(build_remote_qr(intro_page, SURFACE, 5), 1);
  add_tab(pages, intro_page, "手機頁面");

  QWidget* pairing_page = new RemotePage(pages, "pairingPage", true);
  box_of(pairing_page)->addWidget(build_pairing_card(pairing_page, machine));
  box_of(pairing_page)->addStretch(1);
  add_tab(pages, pairing_page, "配對資訊");
  // The status label was created empty; this gives it its first text.
  refresh_remote_status_label();
}

}  // namespace kestrano::app
