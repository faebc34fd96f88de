/*
 * Turns clicks on the background switches into calls on BackgroundMode and keeps the boxes, the
 * settings and the status line in step. The checkboxes are the page's only record of what is on:
 * save_ and refresh_status_ both read them, so a handler corrects its box before calling either. A
 * click starts or stops the feature first, and a start that fails puts the box back. Start at
 * log-in is not written by save_; its state is asked of the autostart object when the page is
 * built.
 */
#include "app/background_mode_page.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "app/background_mode.h"
#include "app/desktop_ui.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/portal_service.h"
#include "app/settings.h"
#include "app/widgets.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using namespace palette;

// Each line is its own source text.
const char* const HEADLESS_HELP[] = {
    "📘 無頭瀏覽器優缺利弊",
    "  優:不彈出視窗、不打斷工作、CPU/記憶體佔用稍低、適合排程跑",
    "  缺:看不到自動化過程、密碼外洩警告 / native 對話框 / MUI 動畫常失敗、",
    "    被 BNI 偵測為機器人風險增加、出問題沒畫面難 debug",
    "  💡 建議:大多數情況『不要』啟用無頭。BNI 是登入後深度互動的網站,",
    "    headless 下半自動感謝函 / 跨分會引薦會偶發失敗。",
    "    若你只是要排程跑全自動感謝函(每筆完整流程穩定)+ 電腦給程式專用,",
    "    才建議開啟。",
};

const char* const SHOW_SWITCHES = "▼ 展開設定";
const char* const HIDE_SWITCHES = "▲ 收合";

// Takes `text` for both the label and the spoken name. `name` is the object name by which the box
// can be found among the page's children, and must be plain Latin-1.
QCheckBox* named_check(QWidget* parent, const std::string& text, bool checked, const char* name) {
  QCheckBox* box = make_check(parent, text, checked);
  box->setObjectName(QString::fromLatin1(name));
  set_accessible_name(box, text);
  return box;
}

// `spoken` is separate from `text` because a button's label may say too little when read aloud:
// the headless row's button shows "查看說明" like the link in the header, but is spoken as "無頭瀏覽器".
QPushButton* named_button(QWidget* parent, const std::string& text, const char* role,
                          const char* name, const std::string& spoken,
                          std::function<void()> on_click) {
  QPushButton* button = make_button(parent, text, role, std::move(on_click));
  button->setObjectName(QString::fromLatin1(name));
  set_accessible_name(button, spoken);
  return button;
}

// A row for a switch and the button that explains it.
QWidget* switch_row(QWidget* parent) {
  return make_box(parent, false, 0, 0, 8);
}

// The separator goes in front of a part once some text has been collected, so none leads or
// trails: "a" and "b" with "、" give "a、b", and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

}  // namespace

BackgroundModePage::BackgroundModePage(PageHost& host, BackgroundMode& mode, QWidget* parent)
    : QWidget(parent), host_(host), mode_(mode) {
  setObjectName(QStringLiteral("backgroundModePage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(10);
  layout->addWidget(build_head_());
  switches_ = build_switches_();
  // An explicit hide, which toggle_switches_ later reads back with isHidden(). The first press of
  // the button therefore opens the switches.
  switches_->setVisible(false);
  layout->addWidget(switches_);
  status_ = make_text(this, "", 11, false, TEXT_MUTED);
  status_->setObjectName(QStringLiteral("backgroundStatus"));
  layout->addWidget(status_);
  layout->addStretch(1);
  // Has to come last: it reads the four boxes made by build_switches_ and writes to status_.
  refresh_status_();
}

QWidget* BackgroundModePage::build_head_() {
  QWidget* head = make_box(this, false, 0, 0, 10);
  QLabel* title = make_text(head, "背景模式設定", 18, true, TEXT);
  title->setObjectName(QStringLiteral("backgroundTitle"));
  box_of(head)->addWidget(title);
  PageHost* host = &host_;
  auto* help =
      new LinkButton(head, "查看說明", BLUE, 11, [host] { host->open_help_page("background"); });
  help->setObjectName(QStringLiteral("backgroundHelpLink"));
  box_of(head)->addWidget(help);
  // The stretch takes up the free width, so the title and link stay on the left and the two
  // buttons added after it sit on the right.
  box_of(head)->addStretch(1);
  box_of(head)->addWidget(named_button(head, "一鍵啟用全部", "Big", "enableAllButton",
                                       "一鍵啟用全部", [this] { enable_all_(); }));
  // Its spoken name follows its text, which changes with the switches shown.
  toggle_button_ = make_button(head, SHOW_SWITCHES, "Quiet", [this] { toggle_switches_(); });
  toggle_button_->setObjectName(QStringLiteral("toggleSwitchesButton"));
  set_accessible_name(toggle_button_, SHOW_SWITCHES);
  box_of(head)->addWidget(toggle_button_);
  return head;
}

QWidget* BackgroundModePage::build_switches_() {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("backgroundSwitches"));
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(8);

  QWidget* headless_row = switch_row(box);
  headless_ = named_check(headless_row, "隱藏 Chrome 視窗（下次登入生效）",
                          host_.settings().browser_headless(), "headlessCheck");
  // The switches listen to clicked, not toggled. setChecked() does not emit clicked, so a handler
  // can put its own box back, and enable_all_ can tick boxes, without running the handlers again.
  connect(headless_, &QCheckBox::clicked, this, [this](bool on) { on_headless_(on); });
  box_of(headless_row)->addWidget(headless_);
  box_of(headless_row)
      ->addWidget(named_button(headless_row, "查看說明", "Quiet", "headlessHelpButton",
                               "無頭瀏覽器", [this] { show_headless_help_(); }));
  box_of(headless_row)->addStretch(1);
  grid->addWidget(headless_row, 0, 0);

  // Asked once, while the page is built. The answer fixes the label, whether the box can be used
  // and whether the button giving the reason exists at all.
  const bool tray_available = mode_.tray_available();
  QWidget* tray_row = switch_row(box);
  const char* tray_text =
      tray_available ? "縮到工具列（關閉視窗後持續執行）" : "縮到工具列（目前環境不支援）";
  // Never shown on when the icon is not really there.
  tray_ = named_check(tray_row, tray_text, tray_available && mode_.tray_running(), "trayCheck");
  tray_->setEnabled(tray_available);
  connect(tray_, &QCheckBox::clicked, this, [this](bool on) { on_tray_(on); });
  box_of(tray_row)->addWidget(tray_);
  if (!tray_available)
    box_of(tray_row)->addWidget(named_button(tray_row, "查看原因", "Quiet", "trayReasonButton",
                                             "查看原因", [this] { show_tray_reason_(); }));
  box_of(tray_row)->addStretch(1);
  grid->addWidget(tray_row, 0, 1);

  // The tick comes from the autostart object itself and not from the settings, so it shows what is
  // really installed.
  autostart_ =
      named_check(box, "登入電腦後自動啟動", mode_.autostart().is_enabled(), "autostartCheck");
  connect(autostart_, &QCheckBox::clicked, this, [this](bool on) { on_autostart_(on); });
  grid->addWidget(autostart_, 1, 0);

  // Shows whether the lock is held now, not what the settings ask for: a lock that failed to start
  // at start-up appears as off.
  prevent_sleep_ =
      named_check(box, "執行時防止電腦睡眠", mode_.sleep_inhibitor_active(), "preventSleepCheck");
  connect(prevent_sleep_, &QCheckBox::clicked, this, [this](bool on) { on_prevent_sleep_(on); });
  grid->addWidget(prevent_sleep_, 1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  return box;
}

void BackgroundModePage::toggle_switches_() {
  // isHidden() tells only whether this widget was hidden explicitly. isVisible() would also be
  // false whenever the page around it is not on the screen, and the button would then open instead
  // of close.
  const bool show = switches_->isHidden();
  switches_->setVisible(show);
  set_text(toggle_button_, show ? HIDE_SWITCHES : SHOW_SWITCHES);
  set_accessible_name(toggle_button_, show ? HIDE_SWITCHES : SHOW_SWITCHES);
}

void BackgroundModePage::show_headless_help_() {
  std::vector<std::string> lines;
  // Each line is translated separately and the results are joined afterwards, so the table's
  // entries must stay whole lines.
  for (const char* line : HEADLESS_HELP) lines.push_back(i18n::tr(line));
  host_.show_box(BoxKind::Information, "無頭瀏覽器", joined(lines, "\n"));
}

void BackgroundModePage::show_tray_reason_() {
  const std::string reason = mode_.tray_unavailable_reason();
  host_.show_box(BoxKind::Information, "背景模式",
                 reason.empty() ? "目前環境不支援工具列常駐" : reason);
}

// The argument is not needed, since the box has already changed when clicked arrives and save_
// reads it there. The hint appears only when signed in, because a browser already running keeps
// its present mode until the next sign-in.
void BackgroundModePage::on_headless_(bool /*on*/) {
  save_();
  refresh_status_();
  if (host_.portal().signed_in())
    host_.show_box(BoxKind::Information, "提示",
                   "Headless 模式會在『下次重新登入』時生效。\n"
                   "若想立刻套用,請按主畫面右上『登出』後再登入。");
}

void BackgroundModePage::on_tray_(bool on) {
  if (on) {
    // On failure the box returns to off and the method leaves before save_, so the stored choice
    // is untouched. The status line needs no refresh either, as it still shows the state before
    // the click.
    if (!mode_.ensure_tray_started()) {
      tray_->setChecked(false);
      host_.show_box(BoxKind::Error, "失敗",
                     "無法啟動工具列圖示。請確認系統工具列(系統匣)可以使用。");
      return;
    }
  } else {
    mode_.stop_tray();
  }
  save_();
  refresh_status_();
}

void BackgroundModePage::on_autostart_(bool on) {
  automation::Autostart& autostart = mode_.autostart();
  // The result decides what the box shows. A failed uninstall, for example, comes here with `on`
  // false and ticks the box again. There is no save_ call, because this switch is not among the
  // stored options.
  const automation::AutostartResult result = on ? autostart.install() : autostart.uninstall();
  if (result.ok) {
    host_.show_box(BoxKind::Information, "自動啟動", result.message);
  } else {
    autostart_->setChecked(!on);
    host_.show_box(BoxKind::Error, "自動啟動失敗", result.message);
  }
  refresh_status_();
}

void BackgroundModePage::on_prevent_sleep_(bool on) {
  if (on) {
    // Same order as for the tray: start, and store the choice only when the lock is really held. A
    // failure unticks the box and returns early.
    if (!mode_.ensure_sleep_inhibitor_started()) {
      prevent_sleep_->setChecked(false);
      host_.show_box(BoxKind::Error, "防睡眠失敗",
                     "無法啟動防睡眠功能。可能是缺少 caffeinate(macOS)或權限不足。");
      return;
    }
  } else {
    mode_.stop_sleep_inhibitor();
  }
  save_();
  refresh_status_();
}

// Goes through the switches one by one, leaves alone those already ticked and notes the ones it
// turned on. Settings and status are written once, after the last step.
void BackgroundModePage::enable_all_() {
  std::vector<std::string> turned_on;
  if (!headless_->isChecked()) {
    headless_->setChecked(true);
    turned_on.push_back("headless");
  }
  // The conditions run from left to right, so the icon is started only where a tray exists and its
  // box is off. If the start fails, the box stays off and the name stays out of the list.
  if (mode_.tray_available() && !tray_->isChecked() && mode_.ensure_tray_started()) {
    tray_->setChecked(true);
    turned_on.push_back("tray");
  }
  if (!autostart_->isChecked() && mode_.autostart().install().ok) {
    autostart_->setChecked(true);
    turned_on.push_back("自動啟動");
  }
  if (!prevent_sleep_->isChecked() && mode_.ensure_sleep_inhibitor_started()) {
    prevent_sleep_->setChecked(true);
    turned_on.push_back("防睡眠");
  }
  save_();
  refresh_status_();
  if (turned_on.empty()) {
    host_.show_box(BoxKind::Information, "背景模式", "全部已啟用,沒有變更。");
    return;
  }
  std::vector<std::string> names;
  // The collected names are source texts and are translated only here; with headless and the sleep
  // lock turned on, the untranslated list reads "headless、防睡眠".
  for (const std::string& name : turned_on) names.push_back(i18n::tr(name));
  host_.show_box(BoxKind::Information, "背景模式已啟用",
                 i18n::tr("已啟用:") + joined(names, "、") + "\n\n" +
                     i18n::tr("提示:headless 要重新登入才生效;其他設定即時生效。"));
}

void BackgroundModePage::save_() {
  try {
    // The order is tray, sleep, headless. All three are plain bools, so a swapped pair would
    // compile and store the wrong switch.
    host_.settings().set_background_options(tray_->isChecked(), prevent_sleep_->isChecked(),
                                            headless_->isChecked());
  } catch (const std::exception& e) {
    // A failed write is reported but not passed on: the callers go on to refresh the status, and
    // the switches keep what they show.
    host_.show_box(BoxKind::Error, "失敗",
                   i18n::format_template("背景模式設定寫入失敗: {e}", {{"e", e.what()}}));
  }
}

// Reads the boxes and not the mode, so it must follow any change to them. With only the tray on,
// the line shows ☀ before Tray and ○ before the other three, in the muted colour.
void BackgroundModePage::refresh_status_() {
  const bool headless = headless_->isChecked();
  const bool tray = tray_->isChecked();
  const bool autostart = autostart_->isChecked();
  const bool prevent_sleep = prevent_sleep_->isChecked();
  const bool all = headless && tray && autostart && prevent_sleep;
  const auto mark = [](bool on) { return std::string(on ? "☀" : "○"); };
  set_text(
      status_,
      i18n::format_template(
          "{source}  |  {headless} Headless  {tray} Tray  {autostart} 自動啟動  {sleep} 防睡眠",
          {{"source", all ? "✅ 完整背景模式運作中" : "🔧 部份啟用"},
           {"headless", mark(headless)},
           {"tray", mark(tray)},
           {"autostart", mark(autostart)},
           {"sleep", mark(prevent_sleep)}}));
  // Set on every call and for both outcomes, so that the green goes away again once one switch is
  // turned off.
  status_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11pt; }")
                             .arg(QString::fromLatin1(all ? GREEN : TEXT_MUTED)));
}

}  // namespace kestrano::app
