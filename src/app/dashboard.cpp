// The dashboard: header, work home, automation frame, help, links bar and web links.
#include <QBoxLayout>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include "app/bni_app.h"
#include "app/traffic_light.h"
#include "app/desktop_ui.h"
#include "app/help_sections.h"
#include "app/localized_combobox.h"
#include "app/palette.h"
#include "app/remote_screens.h"
#include "app/scrollable_frame.h"
#include "app/widgets.h"
#include "core/vendor.h"
#include "core/version.h"

namespace kestrano::app {
namespace {

using namespace palette;

std::string signed_in_email(const ConfigMap& config) {
  const auto login = config.find("login");
  if (login == config.end() || !login->is_object()) return "";
  const auto email = login->find("email");
  return email != login->end() && email->is_string() ? email->get<std::string>() : "";
}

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

struct TaskCard {
  const char* number;
  const char* title;
  const char* subtitle;
  const char* description;
  const char* second_line;  // null for none
  const char* main_button;
  const char* accent;
  const char* workspace;
  // Object names of the card, its help button and its main button.
  const char* card_name;
  const char* info_name;
  const char* main_name;
};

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

void BNIApp::show_mode_screen() {
  clear();
  QWidget* page = make_box(container, true, 0, 0, 0, "App");
  QBoxLayout* page_layout = box_of(page);

  QWidget* header_wrap = make_box(page, true);
  header_wrap->setContentsMargins(4, 0, 4, 14);
  QFrame* header = bordered(header_wrap, "dashHeader", SURFACE, BORDER);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(20, 12, 20, 12);
  header_row->setSpacing(14);
  header_row->addWidget(draw_brand_logo_(header, 0.5));
  QWidget* who = make_box(header, true, 0, 0, 2);
  QLabel* title = make_text(who, "Kestrano工作台", 18, true, TEXT);
  title->setObjectName(QStringLiteral("dashboardTitle"));
  box_of(who)->addWidget(title);
  const std::string email = signed_in_email(config());
  QLabel* account =
      make_text(who, email.empty() ? "BNI Connect 已登入" : email, 10, false, TEXT_MUTED);
  account->setObjectName(QStringLiteral("accountLabel"));
  box_of(who)->addWidget(account);
  header_row->addWidget(who, 1);
  QPushButton* logout_button = make_button(header, "登出", "Quiet", [this] { logout(); });
  logout_button->setObjectName(QStringLiteral("logoutButton"));
  header_row->addWidget(logout_button);
  header_row->addWidget(build_language_switcher_(header));
  box_of(header_wrap)->addWidget(header);
  page_layout->addWidget(header_wrap);

  if (!wizard_offered) {
    wizard_offered = true;
    QTimer::singleShot(700, this, [this] { show_setup_wizard(false); });
  }

  QWidget* tabs_wrap = make_box(page, true);
  tabs_wrap->setContentsMargins(4, 0, 4, 6);
  main_tabs_ = new QTabWidget(tabs_wrap);
  main_tabs_->setObjectName(QStringLiteral("mainTabs"));
  main_tabs_->setDocumentMode(true);
  main_tab_ids_.clear();

  QWidget* home = make_box(main_tabs_, true, 12, 12, 0, "Surface");
  home->setObjectName(QStringLiteral("homeTab"));
  build_mode_home_tab_(home);
  add_tab(main_tabs_, home, "工作台");
  main_tab_ids_["home"] = home;

  auto scrolled_tab = [this](const std::string& key, const std::string& label, const char* name) {
    auto* frame =
        new ScrollableFrame(main_tabs_, {.max_width = 0, .horizontal = false, .fit_to_view = true});
    frame->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(frame->content());
    layout->setContentsMargins(4, 4, 4, 4);
    add_tab(main_tabs_, frame, label);
    main_tab_ids_[key] = frame;
    return frame->content();
  };
  // The migration moves the section under the member's own key, so that copy counts too.
  const ConfigMap traffic_settings =
      store.user_get("traffic_light", config().value("traffic_light", ConfigMap()));
  const bool traffic_enabled = !(traffic_settings.is_object() &&
                                 traffic_settings.value("enabled", true) == false);
  if (traffic_enabled) {
    QWidget* traffic_page = scrolled_tab("traffic", "紅綠燈", "trafficTab");
    traffic_ = new TrafficLightSection(*this, traffic_page);
    box_of(traffic_page)->addWidget(traffic_);
  }
  build_automation_tab_(scrolled_tab("automation", "自動化與排程", "automationTab"));
  build_help_section_(scrolled_tab("help", "使用說明", "helpTab"));
  connect(main_tabs_, &QTabWidget::currentChanged, this, [this](int i) { on_main_tab_changed_(i); });
  box_of(tabs_wrap)->addWidget(main_tabs_);
  page_layout->addWidget(tabs_wrap, 1);

  page_layout->addWidget(build_auto_login_status_bar_(page));
  QWidget* links = build_external_links_bar_(page);
  links->setContentsMargins(0, 2, 0, 4);
  page_layout->addWidget(links);
  qobject_cast<QBoxLayout*>(container->layout())->addWidget(page, 1);
  main_tabs_->setCurrentIndex(0);
}

void BNIApp::select_main_tab(const std::string& key) {
  const auto it = main_tab_ids_.find(key);
  if (!main_tabs_ || it == main_tab_ids_.end()) return;
  main_tabs_->setCurrentWidget(it->second);
}

QWidget* BNIApp::main_tab(const std::string& key) const {
  const auto it = main_tab_ids_.find(key);
  return main_tabs_ && it != main_tab_ids_.end() ? it->second : nullptr;
}

void BNIApp::on_main_tab_changed_(int index) {
  constexpr double TL_AUTO_REFRESH_MIN_GAP = 60;
  if (!main_tabs_ || main_tabs_->widget(index) != main_tab("traffic")) return;
  // Dropped, not queued, while other work runs: the member can always press the button.
  if (!bot || !traffic_ || active_task_count > 0 || portal_lane_busy()) return;
  const double now = clock->seconds();
  if (now - tl_last_auto_fetch_ < TL_AUTO_REFRESH_MIN_GAP) return;
  tl_last_auto_fetch_ = now;
  QPointer<TrafficLightSection> section(traffic_);
  QTimer::singleShot(120, this, [section] {
    if (section) section->tl_auto_fetch();
  });
}

void BNIApp::build_mode_home_tab_(QWidget* parent) {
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
  remote_->attach_home_box(statuses);
  layout->addSpacing(10);

  QWidget* cards = make_box(parent, false, 0, 0, 10);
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
    QPushButton* info = make_button(c.inner, "查看功能說明", nullptr, [this, card] {
      // Each line is its own source text.
      std::string text = i18n::tr(card.description);
      if (card.second_line != nullptr) text += "\n" + i18n::tr(card.second_line);
      show_box(BoxKind::Information, card.title, text);
    });
    info->setObjectName(QString::fromLatin1(card.info_name));
    body->addWidget(info, 0, Qt::AlignLeft);
    body->addStretch(1);
    const auto opener_it = workspace_openers.find(card.workspace);
    const bool available = opener_it != workspace_openers.end() && opener_it->second;
    QPushButton* main = make_button(c.inner, card.main_button, "Big",
                                    available ? opener_it->second : std::function<void()>{});
    main->setObjectName(QString::fromLatin1(card.main_name));
    main->setEnabled(available);
    body->addWidget(main);
    box_of(cards)->addWidget(c.outer, 1);
  }
  layout->addWidget(cards, 1);
}

QWidget* BNIApp::build_feature_box_(QWidget* parent, const std::string& title,
                                    const std::string& description,
                                    const std::vector<std::string>& bullets, bool emphasis) {
  QWidget* wrap = make_box(parent, true);
  wrap->setContentsMargins(2, 2, 2, 8);
  QFrame* box = bordered(wrap, "featureBox", GREEN_SOFT, GREEN, emphasis ? 2 : 1);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(16, 12, 16, 0);
  layout->setSpacing(6);
  layout->addWidget(make_text(box, title, emphasis ? 16 : 14, true, TEXT));
  if (!description.empty()) layout->addWidget(make_text(box, description, 11, false, TEXT, 880));
  for (const std::string& line : bullets)
    layout->addWidget(make_text(box, "  • " + line, 11, false, TEXT_MUTED));
  layout->addSpacing(8);
  box_of(wrap)->addWidget(box);
  return wrap;
}

void BNIApp::build_automation_tab_(QWidget* parent) {
  QWidget* wrap = make_box(parent, true);
  wrap->setContentsMargins(16, 4, 16, 8);
  QFrame* frame = bordered(wrap, "automationFrame", SURFACE, BORDER);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->addWidget(make_text(frame, "自動排程、背景模式與手機遠端", 22, true, TEXT));
  auto* sub = new QTabWidget(frame);
  sub->setObjectName(QStringLiteral("automationTabs"));
  sub->setDocumentMode(true);

  // Schedule list page: the editor and the list renderer fill it once they exist.
  QWidget* schedules = make_box(sub, true, 0, 8, 8, "Surface");
  QFrame* list_frame = bordered(schedules, "scheduleFrame", SURFACE, BORDER);
  auto* list_layout = new QVBoxLayout(list_frame);
  list_layout->setContentsMargins(14, 12, 14, 12);
  QWidget* head = make_box(list_frame, false);
  box_of(head)->addWidget(make_text(head, "排程清單", 18, true, TEXT));
  box_of(head)->addStretch(1);
  QPushButton* add = make_button(head, "+ 新增排程", nullptr, {});
  add->setObjectName(QStringLiteral("addScheduleButton"));
  add->setEnabled(false);
  box_of(head)->addWidget(add);
  list_layout->addWidget(head);
  list_layout->addWidget(make_box(list_frame, true), 1);
  QLabel* list_status = make_text(list_frame, "", 10, false, TEXT_MUTED);
  list_status->setObjectName(QStringLiteral("scheduleListStatus"));
  list_layout->addWidget(list_status);
  box_of(schedules)->addWidget(list_frame, 1);
  add_tab(sub, schedules, "自動排程");
  remote_->build_remote_control_section(sub, remote_->machine_id());

  QWidget* guide = make_box(sub, true, 0, 8, 8, "Surface");
  box_of(guide)->addWidget(build_feature_box_(
      guide, "自動排程", "指定時間 / 星期,讓系統自動跑感謝函、批次開引薦或一對一。",
      {"多組排程各自設時間、星期與任務", "可指派分會內會員與外分會夥伴",
       "搭配「記住密碼 + 自動登入」才會在無人操作時執行"},
      false));
  QWidget* strip = make_box(guide, false, 14, 10, 14, nullptr);
  strip->setObjectName(QStringLiteral("blueStrip"));
  strip->setAttribute(Qt::WA_StyledBackground, true);
  strip->setStyleSheet(QStringLiteral("QWidget#blueStrip { background: %1; }").arg(BLUE_SOFT));
  QPushButton* demo = make_button(strip, "排程示範精靈", nullptr, {});
  demo->setObjectName(QStringLiteral("scheduleDemoButton"));
  demo->setEnabled(false);
  box_of(strip)->addWidget(demo);
  auto* schedule_help =
      new LinkButton(strip, "查看排程說明", BLUE, 12, [this] { open_help_page("schedule"); });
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

QWidget* BNIApp::build_external_links_bar_(QWidget* parent) {
  QWidget* bar = make_box(parent, false, 4, 4, 12, "App");
  QLabel* version = make_text(bar, std::string("v") + CURRENT_VERSION, 11, false, TEXT_SOFT);
  version->setObjectName(QStringLiteral("versionLabel"));
  box_of(bar)->addWidget(version);
  if (on_check_update) {
    auto* check = new LinkButton(bar, "檢查更新", BLUE, 11, [this] { on_check_update(); });
    check->setObjectName(QStringLiteral("checkUpdateLink"));
    box_of(bar)->addWidget(check);
  }
  box_of(bar)->addStretch(1);
  auto* help = new LinkButton(bar, "使用說明", BLUE, 11, [this] { open_help_page(); });
  help->setObjectName(QStringLiteral("helpLink"));
  box_of(bar)->addWidget(help);
  auto* download = new LinkButton(bar, "下載最新版", GREEN, 11,
                                 [this] { open_url(site_base_url_() + DOWNLOAD_PATH); });
  download->setObjectName(QStringLiteral("downloadLink"));
  box_of(bar)->addWidget(download);
  return bar;
}

std::string BNIApp::site_base_url_() const { return kestrano::vendor_base_url(store.config()); }

std::string BNIApp::localized_site_url(const std::string& url) const {
  const QUrl parsed(qs(url));
  const QUrl vendor(qs(site_base_url_()));
  const bool ours = !parsed.host().isEmpty() &&
                    parsed.host().compare(vendor.host(), Qt::CaseInsensitive) == 0 &&
                    parsed.path().startsWith(QStringLiteral("/tools/bni/kestrano/"));
  return ours ? i18n::localized_url(url) : url;
}

void BNIApp::open_url(const std::string& url) {
  const std::string target = localized_site_url(url);
  std::string failure;
  try {
    const bool opened =
        open_browser ? open_browser(target) : QDesktopServices::openUrl(QUrl(qs(target)));
    if (!opened) failure = "no browser";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty())
    show_box(
        BoxKind::Error, "無法開啟瀏覽器",
        i18n::format_template("請手動到:{url}\n\n錯誤:{e}", {{"url", target}, {"e", failure}}));
}

void BNIApp::open_help_page(const std::string& fragment) {
  open_url(site_base_url_() + DESKTOP_GUIDE_PATH + (fragment.empty() ? "" : "#" + fragment));
}

}  // namespace kestrano::app
