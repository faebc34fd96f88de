// The dashboard: header, work home, automation frame, help, the automatic sign-in bar and the
// links bar.


#include "app/background_mode_page.h"
#include "app/background_work.h"
#include "app/dashboard.h"
#include "app/desktop_ui.h"
#include "app/help_tab.h"
#include "app/language_switcher.h"
#include "app/links_bar.h"
#include "app/page_host.h"
#include "app/page_parts.h"
#include "app/palette.h"
#include "app/portal_service.h"
#include "app/remote_screens.h"
#include "app/schedule_guide.h"
#include "app/schedule_page.h"
#include "app/schedule_runner.h"
#include "app/scrollable_frame.h"
#include "app/settings.h"
#include "app/traffic_light.h"
#include "app/widgets.h"
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include "core/logging.h"
#include "i18n/translator.h"
#include "secrets/saved_password.h"

namespace kestrano::app {
namespace {

using namespace palette;

// A password that cannot be read counts as none. The sign-in bar then shows automatic sign-in as
// off instead of keeping the dashboard from being built.
bool has_saved_password(Settings& settings) {
  try {
    return !secrets::saved_bni_password(settings.store()).empty();
  } catch (const std::exception&) {
    logging::get(logging::GUI)->debug("讀取已記住的密碼失敗");
    return false;
  }
}

// The style is tied to the object name. A plain "QFrame" rule would also reach the labels inside,
// since QLabel is a QFrame, and draw a border around each of them. Several frames may share one
// name, as the status boxes do.
QFrame* bordered(QWidget* parent, const char* name, const char* background, const char* border,
                 int width = 1) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: %3px solid %4; }")
                           .arg(QString::fromLatin1(name), background)
                           .arg(width)
                           .arg(border));
  return frame;
}

// `name` goes on the value, the line a test or a screen reader reads.
QWidget* status_box(QWidget* parent, const char* name, const std::string& caption,
                    const std::string& value, const char* color, const char* background) {
  QFrame* box = bordered(parent, "statusBox", background, BORDER);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(2);
  QLabel* caption_label = make_text(box, caption, 10, false, TEXT_MUTED);
  layout->addWidget(caption_label);
  QLabel* value_label = make_text(box, value, 14, true, color);
  value_label->setObjectName(QString::fromLatin1(name));
  caption_label->setBuddy(value_label);
  layout->addWidget(value_label);
  return box;
}

// Texts and names of one task on the home tab. The members are pointers to string literals, so a
// card can be copied into a click handler and stays valid there.
struct TaskCard {
  const char* number;
  const char* title;
  const char* subtitle;
  const char* description;
  const char* second_line;  // null for none
  const char* main_button;
  const char* accent;
  // The key given to has_workspace() and open_workspace(). It decides whether the main button
  // works, so it has to match the host's keys exactly.
  const char* workspace;
  // Object names of the card, its help button and its main button.
  const char* card_name;
  const char* info_name;
  const char* main_name;
};

// Drawn from left to right in this order. The values are matched to the fields by position and all
// have the same type, so two swapped entries would still compile; follow the order in TaskCard
// when editing.
const TaskCard TASK_CARDS[] = {
    {"01", "感謝函", "完成引薦後的回覆",
     "自動抓取待處理引薦；可選全自動快速完成，或逐筆確認金額與內容。", nullptr, "開啟感謝函", BRAND,
     "thank_you", "thankYouCard", "thankYouInfoButton", "openThankYouButton"},
    {"02", "引薦單", "批次提供引薦", "選擇多位會員、套用常用內容，一次建立多筆引薦並查看送出結果。",
     "跨分會的夥伴請到「跨分會引薦」分頁。", "開啟引薦單", BLUE, "referral", "referralCard",
     "referralInfoButton", "openReferralButton"},
    {"03", "一對一", "批次建立會面紀錄",
     "選擇會員與活動主題，自動帶入地點和大綱，快速完成後續追蹤。",
     "跨分會的夥伴請到「跨分會一對一」分頁。", "開啟一對一", GREEN, "one_to_one", "oneToOneCard",
     "oneToOneInfoButton", "openOneToOneButton"},
};

}  // namespace

// Stacks header, tabs, sign-in bar and links from top to bottom; only the tabs take spare height.
// toggle_auto_login_() later replaces the sign-in bar at its place in this layout, so the bar has
// to remain a direct child of the dashboard.
Dashboard::Dashboard(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("dashboard"));
  set_role(this, "App");
  setAttribute(Qt::WA_StyledBackground, true);
  auto* page_layout = new QVBoxLayout(this);
  page_layout->setContentsMargins(0, 0, 0, 0);
  page_layout->setSpacing(0);
  page_layout->addWidget(build_header_());
  ShellState& state = host_.state();
  // The flag is in the host's state, not in this widget, so a dashboard that is built again does
  // not offer the wizard a second time.
  if (!state.wizard_offered) {
    state.wizard_offered = true;
    PageHost* h = &host_;
    // With `this` as context, the timer does nothing if the dashboard is destroyed within the 700
    // ms. The delay also lets the constructor finish before the wizard opens.
    QTimer::singleShot(700, this, [h] { h->show_setup_wizard(false); });
  }
  page_layout->addWidget(build_tabs_(), 1);
  page_layout->addWidget(build_auto_login_bar_());
  auto* links = new LinksBar(host_, this);
  links->setContentsMargins(0, 2, 0, 4);
  page_layout->addWidget(links);
  tabs_->setCurrentIndex(0);
}

QWidget* Dashboard::build_header_() {
  QWidget* header_wrap = make_box(this, true);
  header_wrap->setContentsMargins(4, 0, 4, 14);
  QFrame* header = bordered(header_wrap, "dashHeader", SURFACE, BORDER);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(20, 12, 20, 12);
  header_row->setSpacing(14);
  header_row->addWidget(draw_brand_logo(header, 0.5));
  QWidget* who = make_box(header, true, 0, 0, 2);
  QLabel* title = make_text(who, "Kestrano工作台", 18, true, TEXT);
  title->setObjectName(QStringLiteral("dashboardTitle"));
  box_of(who)->addWidget(title);
  const std::string email = host_.settings().session_email();
  // The general text stands in when the session has no address; otherwise the address replaces it
  // below.
  QLabel* account = make_text(who, "BNI Connect 已登入", 10, false, TEXT_MUTED);
  // The account is data: shown as typed, never translated.
  if (!email.empty()) set_data_text(account, email);
  account->setObjectName(QStringLiteral("accountLabel"));
  box_of(who)->addWidget(account);
  header_row->addWidget(who, 1);
  PageHost* host = &host_;
  QPushButton* logout_button = make_button(header, "登出", "Quiet", [host] { host->logout(); });
  logout_button->setObjectName(QStringLiteral("logoutButton"));
  header_row->addWidget(logout_button);
  header_row->addWidget(new LanguageSwitcher(host_, header));
  box_of(header_wrap)->addWidget(header);
  return header_wrap;
}

// Adds a scrolling page and returns its inner content, which is where the caller puts its widgets.
// tab_ids_ stores the outer frame instead, since that is the page QTabWidget knows and the one
// setCurrentWidget() and widget() deal in. Needs tabs_ to exist.
QWidget* Dashboard::scrolled_tab_(const std::string& key, const std::string& label,
                                  const char* name) {
  auto* frame =
      new ScrollableFrame(tabs_, {.max_width = 0, .horizontal = false, .fit_to_view = true});
  frame->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(frame->content());
  layout->setContentsMargins(4, 4, 4, 4);
  add_tab(tabs_, frame, label);
  tab_ids_[key] = frame;
  return frame->content();
}

// Creates the main tabs and registers each page in tab_ids_ under a fixed key. The rest of the
// class goes by these keys rather than by index, because the indexes shift when the traffic tab is
// left out.
QWidget* Dashboard::build_tabs_() {
  QWidget* tabs_wrap = make_box(this, true);
  tabs_wrap->setContentsMargins(4, 0, 4, 6);
  tabs_ = new QTabWidget(tabs_wrap);
  tabs_->setObjectName(QStringLiteral("mainTabs"));
  tabs_->setDocumentMode(true);

  QWidget* home = make_box(tabs_, true, 12, 12, 0, "Surface");
  home->setObjectName(QStringLiteral("homeTab"));
  build_home_tab_(home);
  add_tab(tabs_, home, "工作台");
  tab_ids_["home"] = home;

  // When this is off, no "traffic" key is registered and main_tab("traffic") gives null. The
  // automation tab then has index 1 instead of 2.
  if (host_.settings().traffic_light_enabled()) {
    QWidget* traffic_page = scrolled_tab_("traffic", "紅綠燈", "trafficTab");
    traffic_ = new TrafficLightSection(host_, traffic_page);
    box_of(traffic_page)->addWidget(traffic_);
  }
  build_automation_tab_(scrolled_tab_("automation", "自動化與排程", "automationTab"));
  QWidget* help = scrolled_tab_("help", "使用說明", "helpTab");
  box_of(help)->addWidget(new HelpTab(host_, help), 1);
  // Connected after the pages are added, because QTabWidget also reports a change when its first
  // page arrives. The handler would otherwise run while the tabs are half built.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { on_main_tab_changed_(i); });
  box_of(tabs_wrap)->addWidget(tabs_);
  return tabs_wrap;
}

// An unknown key, or that of a tab that was not built, leaves the current tab as it is. An actual
// change goes through on_main_tab_changed_() just like a click.
void Dashboard::select_main_tab(const std::string& key) {
  const auto it = tab_ids_.find(key);
  if (it != tab_ids_.end()) tabs_->setCurrentWidget(it->second);
}

QWidget* Dashboard::main_tab(const std::string& key) const {
  const auto it = tab_ids_.find(key);
  return it != tab_ids_.end() ? it->second : nullptr;
}

// Translates the index back to the tab's key and announces it, then starts a refresh if the
// traffic tab was opened. The announcement is made for each registered tab; the checks that follow
// concern only the refresh.
void Dashboard::on_main_tab_changed_(int index) {
  for (const auto& [key, page] : tab_ids_)
    if (tabs_->widget(index) == page) emit main_tab_changed(qs(key));
  // In seconds. If the last refresh was at 950, opening the tab at 1000 does nothing, as 50 is
  // below 60; at 1010 the gap is 60 and the refresh runs.
  constexpr double TL_AUTO_REFRESH_MIN_GAP = 60;
  if (tabs_->widget(index) != main_tab("traffic")) return;
  PortalService& portal = host_.portal();
  // Dropped, not queued, while other work runs: the member can always press the button.
  if (!portal.signed_in() || !traffic_ || host_.tasks().active_count() > 0 || portal.busy())
    return;
  const double now = portal.clock().seconds();
  ShellState& state = host_.state();
  if (now - state.last_traffic_fetch < TL_AUTO_REFRESH_MIN_GAP) return;
  // Stamped before the fetch starts, so switching away and back during the delay does not start a
  // second one. The time is in the shared state, so the gap also holds across a rebuilt dashboard.
  state.last_traffic_fetch = now;
  // The section may be destroyed during the 120 ms. The timer's context covers the dashboard, and
  // the QPointer covers the section itself.
  QPointer<TrafficLightSection> section(traffic_);
  QTimer::singleShot(120, this, [section] {
    if (section) section->tl_auto_fetch();
  });
}

// Builds the three status boxes and the task cards. The boxes begin with fixed texts; the phone
// box is left to the remote screens and the schedule box to show_next_schedule_().
void Dashboard::build_home_tab_(QWidget* parent) {
  QBoxLayout* layout = box_of(parent);
  layout->setSpacing(8);
  layout->addWidget(make_text(parent, "今天要完成什麼？", 22, true, TEXT));
  layout->addWidget(make_text(parent, "選擇一個流程開始，系統會保留進度並清楚顯示執行結果。", 12,
                              false, TEXT_MUTED));
  layout->addSpacing(8);

  QWidget* statuses = make_box(parent, false, 0, 0, 6);
  box_of(statuses)->addWidget(
      status_box(statuses, "bniStatus", "BNI 連線", "已登入", GREEN, GREEN_SOFT), 1);
  // The phone agent and the schedule clock report here once they exist.
  box_of(statuses)->addWidget(
      status_box(statuses, "phoneStatus", "手機連線", "尚未連線", TEXT_MUTED, SURFACE_SUBTLE), 1);
  box_of(statuses)->addWidget(
      status_box(statuses, "scheduleStatus", "下次排程", "尚未設定", TEXT_MUTED, SURFACE_SUBTLE),
      1);
  layout->addWidget(statuses);
  // Called once the boxes are in place, because it is given their common parent and not a single
  // label.
  host_.remote().attach_home_box(statuses);
  // Drawn once right away so the box does not show "尚未設定" until the first tick. After that it
  // follows both the ticks, as time passes, and edits of the schedules.
  show_next_schedule_();
  connect(&host_.schedules(), &ScheduleRunner::ticked, this, [this] { show_next_schedule_(); });
  connect(&host_.schedules(), &ScheduleRunner::schedules_changed, this,
          [this] { show_next_schedule_(); });
  layout->addSpacing(10);

  QWidget* cards = make_box(parent, false, 0, 0, 10);
  PageHost* host = &host_;
  for (const TaskCard& card : TASK_CARDS) {
    Card c = make_card(cards);
    c.outer->setObjectName(QString::fromLatin1(card.card_name));
    QBoxLayout* body = box_of(c.inner);
    body->setSpacing(8);
    auto* badge = new QLabel(c.inner);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: #FFFFFF; font-weight: "
                                        "bold; font-size: 10pt; padding: 5px 9px; }")
                             .arg(card.accent));
    set_text(badge, card.number);
    body->addWidget(badge, 0, Qt::AlignLeft);
    body->addWidget(make_text(c.inner, card.title, 23, true, TEXT));
    body->addWidget(make_text(c.inner, card.subtitle, 12, true, card.accent));
    // The card is copied into the handler, which keeps working after the loop variable is gone.
    // The two lines are translated separately and then joined: card 02 shows two lines, card 01
    // only its description.
    QPushButton* info = make_button(c.inner, "查看功能說明", nullptr, [host, card] {
      // Each line is its own source text.
      std::string text = i18n::tr(card.description);
      if (card.second_line != nullptr) text += "\n" + i18n::tr(card.second_line);
      host->show_box(BoxKind::Information, card.title, text);
    });
    info->setObjectName(QString::fromLatin1(card.info_name));
    set_wrap_width(info, 200);
    body->addWidget(info, 0, Qt::AlignLeft);
    // Takes up the spare height, so the main buttons line up at the bottom of the cards although
    // the texts above differ in length.
    body->addStretch(1);
    // A workspace the host does not have still gets its card, but with a disabled button and an
    // empty handler, so open_workspace() is not called with a key the host cannot serve.
    const bool available = host_.has_workspace(card.workspace);
    const std::string key = card.workspace;
    QPushButton* main = make_button(c.inner, card.main_button, "Big",
                                    available ? std::function<void()>([host, key] {
                                      host->open_workspace(key);
                                    })
                                              : std::function<void()>{});
    main->setObjectName(QString::fromLatin1(card.main_name));
    set_wrap_width(main, 200);
    main->setEnabled(available);
    body->addWidget(main);
    box_of(cards)->addWidget(c.outer, 1);
  }
  layout->addWidget(cards, 1);
}

namespace {

// Draws a titled box with bullets. `emphasis` raises the border from 1 to 2 pixels and the title
// from size 14 to 16; an empty description is left out, so it leaves no blank line.
QWidget* build_feature_box(QWidget* parent, const std::string& title,
                           const std::string& description, const std::vector<std::string>& bullets,
                           bool emphasis) {
  QWidget* wrap = make_box(parent, true);
  wrap->setContentsMargins(2, 2, 2, 8);
  QFrame* box = bordered(wrap, "featureBox", GREEN_SOFT, GREEN, emphasis ? 2 : 1);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(16, 12, 16, 0);
  layout->setSpacing(6);
  layout->addWidget(make_text(box, title, emphasis ? 16 : 14, true, TEXT));
  // The description wraps at a width of 880, while the bullets below are given no width of their
  // own.
  if (!description.empty()) layout->addWidget(make_text(box, description, 11, false, TEXT, 880));
  for (const std::string& line : bullets)
    layout->addWidget(make_text(box, "  • " + line, 11, false, TEXT_MUTED));
  layout->addSpacing(8);
  box_of(wrap)->addWidget(box);
  return wrap;
}

}  // namespace

// Puts the background mode, the schedules, the phone pages and the schedule guide into a second
// set of tabs inside the main one. These inner tabs are not in tab_ids_, so select_main_tab()
// cannot reach them.
void Dashboard::build_automation_tab_(QWidget* parent) {
  QWidget* wrap = make_box(parent, true);
  wrap->setContentsMargins(16, 4, 16, 8);
  QFrame* frame = bordered(wrap, "automationFrame", SURFACE, BORDER);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->addWidget(make_text(frame, "自動排程、背景模式與手機遠端", 22, true, TEXT));
  auto* sub = new QTabWidget(frame);
  sub->setObjectName(QStringLiteral("automationTabs"));
  sub->setDocumentMode(true);

  add_tab(sub, new BackgroundModePage(host_, host_.background(), tab_page_parent(sub)), "背景模式");
  auto* schedules = new SchedulePage(host_, host_.schedules(), sub);
  add_tab(sub, schedules, "自動排程");
  // Practice runs never reach the relay: no phone pages.
  if (!host_.practice())
    host_.remote().build_remote_control_section(sub, host_.remote().machine_id());

  QWidget* guide = make_box(sub, true, 0, 8, 8, "Surface");
  box_of(guide)->addWidget(build_feature_box(
      guide, "自動排程", "指定時間 / 星期,讓系統自動跑感謝函、批次開引薦或一對一。",
      {"多組排程各自設時間、星期與任務", "可指派分會內會員與外分會夥伴",
       "搭配「記住密碼 + 自動登入」才會在無人操作時執行"},
      false));
  QWidget* strip = make_box(guide, false, 14, 10, 14, nullptr);
  strip->setObjectName(QStringLiteral("blueStrip"));
  // A plain QWidget does not reliably paint a style sheet background unless this attribute is set.
  // The rule below names the object, so the blue does not spread to the widgets inside.
  strip->setAttribute(Qt::WA_StyledBackground, true);
  strip->setStyleSheet(QStringLiteral("QWidget#blueStrip { background: %1; }").arg(BLUE_SOFT));
  // The guide is a separate window and may still be open when the schedule page is gone. Its
  // callback then finds the pointer null and opens no editor.
  QPointer<SchedulePage> list_page(schedules);
  PageHost* guide_host = &host_;
  QPushButton* demo = make_button(strip, "排程示範精靈", nullptr, [guide_host, list_page] {
    auto* window = new ScheduleGuide(*guide_host, [list_page] {
      if (list_page) list_page->open_schedule_editor();
    });
    window->show();
  });
  demo->setObjectName(QStringLiteral("scheduleDemoButton"));
  box_of(strip)->addWidget(demo);
  PageHost* host = &host_;
  auto* schedule_help =
      new LinkButton(strip, "查看排程說明", BLUE, 12, [host] { host->open_help_page("schedule"); });
  schedule_help->setObjectName(QStringLiteral("scheduleHelpLink"));
  box_of(strip)->addWidget(schedule_help);
  box_of(strip)->addStretch(1);
  box_of(guide)->addWidget(strip);
  box_of(guide)->addStretch(1);
  add_tab(sub, guide, "排程說明");

  layout->addWidget(sub, 1);
  box_of(wrap)->addWidget(frame, 1);
  box_of(parent)->addWidget(wrap, 1);
}

// "下次排程": the earliest next run of the enabled entries.
void Dashboard::show_next_schedule_() {
  // Looked up by name at each call, since status_box() returns the box and not its label. The
  // lookup works while the home tab is still being built because its widgets get their parents on
  // creation; without the label there is nothing to update.
  auto* value = findChild<QLabel*>(QStringLiteral("scheduleStatus"));
  if (value == nullptr) return;
  // Stays empty both when no run is due and when the calculation throws. In either case the box
  // says "尚未設定", and only the log tells the two apart.
  std::optional<automation::LocalDateTime> next;
  try {
    next = host_.schedules().next_fire_time();
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->debug("下次排程無法計算: {}", e.what());
  }
  if (next) {
    // The time is set as data, while the fallback is a source text to be translated, hence the two
    // different setters.
    set_data_text(value, automation::format_local_minute(*next));
  } else {
    set_text(value, "尚未設定");
  }
  // Setting a style sheet replaces the previous one entirely, so size and weight are repeated here
  // to match what status_box() asked for; only the color depends on whether there is a next run.
  value->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 14pt; font-weight: bold; }")
                           .arg(QString::fromLatin1(next ? GREEN : TEXT_MUTED)));
}

// Draws the bar from the settings as they are now and keeps no state of its own, which is why
// toggle_auto_login_() can simply build a new one after a change.
QWidget* Dashboard::build_auto_login_bar_() {
  QWidget* bar = make_box(this, false, 4, 2, 10, "App");
  bar->setObjectName(QStringLiteral("autoLoginBar"));
  Settings& settings = host_.settings();
  const bool saved = has_saved_password(settings);
  // Needs both the setting and a saved password. With the setting on but no password, the bar
  // reads "停用", shows the hint and disables the button; with a password and the setting off, it
  // offers "啟用自動登入".
  const bool on = settings.auto_login_on_startup() && saved;
  QLabel* state = on ? make_text(bar, "🔓 啟動時自動登入:已啟用", 10, false, "#1f9d3a")
                     : make_text(bar, "🔒 啟動時自動登入:停用", 10, false, "#888");
  state->setObjectName(QStringLiteral("autoLoginState"));
  box_of(bar)->addWidget(state);
  if (!on && !saved) {
    QLabel* hint = make_text(bar, "（需先「記住密碼」才能啟用）", 10, false, "#888");
    hint->setObjectName(QStringLiteral("autoLoginHint"));
    box_of(bar)->addWidget(hint);
  }
  // A reference, so that clear() below empties the shared note itself. The note is shown in one
  // bar and does not come back when the bar is rebuilt.
  std::string& note_text = host_.state().sign_in_note;
  if (!note_text.empty()) {
    QLabel* note = make_text(bar, note_text, 10, false, "#b00");
    note->setObjectName(QStringLiteral("autoLoginNote"));
    box_of(bar)->addWidget(note);
    note_text.clear();
  }
  box_of(bar)->addStretch(1);
  const char* label = on ? "取消自動登入" : (saved ? "啟用自動登入" : "啟用(請先記住密碼)");
  QPushButton* button =
      make_button(bar, label, "Quiet", [this, on] { toggle_auto_login_(!on); });
  button->setObjectName(QStringLiteral("autoLoginButton"));
  set_wrap_width(button, 240);
  // `on` implies `saved`, so the button is in effect enabled exactly when a password is saved.
  button->setEnabled(on || saved);
  box_of(bar)->addWidget(button);
  return bar;
}

// The bar is rebuilt in place: the rest of the dashboard keeps what the member typed.
void Dashboard::toggle_auto_login_(bool enable) {
  bool written = true;
  try {
    host_.settings().set_auto_login_on_startup(enable);
  } catch (const std::exception& e) {
    host_.state().sign_in_note =
        i18n::format_template("（自動登入旗標寫入失敗：{e}）", {{"e", e.what()}});
    written = false;
  }
  if (written)
    host_.show_box(BoxKind::Information, "自動登入",
                   enable ? "已啟用 啟動時自動登入。下次啟動程式會生效。"
                          : "已取消 啟動時自動登入。下次啟動程式會生效。");
  // Limited to direct children because the bar is created with the dashboard as its parent;
  // widgets deeper in the tabs are not searched.
  auto* old = findChild<QWidget*>(QStringLiteral("autoLoginBar"), Qt::FindDirectChildrenOnly);
  if (old == nullptr) return;
  auto* page_layout = qobject_cast<QBoxLayout*>(layout());
  // Read before the old bar is retired, while it is surely still in the layout. With header 0,
  // tabs 1, bar 2 and links 3, the new bar goes in at 2 and stays between the tabs and the links.
  const int at = page_layout->indexOf(old);
  retire_widget(old);
  // Built after the setting was written, so text, button and captured state come from what is
  // stored now, also when the write failed.
  page_layout->insertWidget(at, build_auto_login_bar_());
}

}  // namespace kestrano::app
