/*
 * Leads the member through the thank-you pages: a menu, then either a fully automatic run, or a
 * loading page, a review table and a reviewed run. Portal work is handed to the portal service
 * with callbacks that return the result to the page. A run is started in a fixed order: its page
 * and panel, then begin_run_, then the task with ending_ and failing_. The BatchRun is shared by
 * the worker and these callbacks and carries the panel, the page and the names still without a
 * result. Widget members refer to the page now shown and are set anew as pages change.
 */
#include "app/thank_you_workspace.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <random>

#include "app/desktop_ui.h"
#include "app/localized_combobox.h"
#include "app/page_host.h"
#include "app/page_parts.h"
#include "app/palette.h"
#include "app/portal_service.h"
#include "app/settings.h"
#include "app/thank_you_amount.h"
#include "app/whole_text_column.h"
#include "app/widgets.h"
#include "core/logging.h"
#include "core/text.h"
#include "portal/amount_text.h"
#include "portal/thank_you_settings.h"

namespace kestrano::app {
namespace {

using namespace palette;

// Put before the greeting of a row with amount 0. The trailing space separates the two and is
// trimmed off again when the greeting is empty.
constexpr const char* kRelationshipTag = "[人脈引薦] ";

// One card of the menu. The badge background and the label line take the accent colour, and name
// becomes the object name of the card's button.
struct ChoiceCard {
  const char* badge;
  const char* title;
  const char* label;
  const char* description;
  const char* when;
  const char* button;
  const char* accent;
  const char* name;
};

// Reads a choice from the settings as a key. The stored value may be the key itself or a display
// label; the key is tried first. A value that is not a string, or is in neither table, gives the
// fallback.
std::string key_setting(const ConfigMap& config, const char* setting,
                        const i18n::ChoiceTable& table, const std::string& fallback) {
  const ConfigMap value = portal::thank_you_setting(config, setting);
  if (!value.is_string()) return fallback;
  const std::string text = value.get<std::string>();
  if (table.label_by_key.count(text) > 0) return text;
  const auto it = table.key_by_label.find(text);
  return it == table.key_by_label.end() ? fallback : it->second;
}

// Turns the label shown in a list back into its key, since the rows and the portal overrides work
// with keys.
std::string key_of(const i18n::ChoiceTable& table, const std::string& label,
                   const std::string& fallback) {
  const auto it = table.key_by_label.find(label);
  return it == table.key_by_label.end() ? fallback : it->second;
}

std::vector<std::string> labels_of(const i18n::ChoiceTable& table) {
  return table.labels;
}

std::string trimmed_text(const std::string& text) {
  return core::text::trim(text);
}

}  // namespace

ThankYouWorkspace::ThankYouWorkspace(PageHost& host, QWidget* parent)
    : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("thankYouWorkspace"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Comes last because new_page_ adds the page to the layout created above.
  show_thank_you_submenu();
}

ThankYouWorkspace::~ThankYouWorkspace() = default;

// The workspace shows one page at a time; the one it replaces goes once the event that asked
// for the new one has finished (a click may still be running in it).
QWidget* ThankYouWorkspace::new_page_() {
  if (page_) retire_widget(page_);
  // The model was created under a widget of the page now leaving. With the pointer cleared, the
  // table actions, which test it first, do nothing on the other pages. A page that needs a model
  // has to create it after this call.
  model_ = nullptr;
  page_ = make_page(this);
  // Relies on the constructor having installed a box layout; the cast would give null for another
  // kind.
  qobject_cast<QBoxLayout*>(layout())->addWidget(page_, 1);
  return page_;
}

void ThankYouWorkspace::show_thank_you_submenu() {
  QWidget* page = new_page_();
  box_of(page)->addWidget(build_page_header(
      host_, page, "感謝函", "選擇處理方式",
      "待處理資料會從 BNI Connect 取得；開始前不會送出任何內容。",
      [this] { host_.show_dashboard(); }));
  QWidget* cards = make_box(page, false, 8, 0, 0);
  box_of(page)->addWidget(cards);
  auto* grid = new QGridLayout;
  grid->setSpacing(18);
  box_of(cards)->addLayout(grid, 1);
  const ChoiceCard choices[] = {
      {"A", "全自動", "快速完成",
       "使用已設定的預設值處理全部待處理引薦；過程會顯示每一筆進度與結果。",
       "內容與金額規則已確認，想一次完成全部資料。", "開始全自動", BRAND, "fullAutoButton"},
      {"B", "半自動", "逐筆確認",
       "先列出全部待處理引薦，可逐筆調整金額、類型與感謝內容，再批次送出。",
       "第一次使用、資料內容不同，或送出前需要人工檢查。", "進入半自動", BLUE,
       "semiAutoButton"},
  };
  int column = 0;
  for (const ChoiceCard& choice : choices) {
    Card card = make_card(cards, grid, 0, column);
    // The increment matters further down: column is already 1 while the first card's button is
    // made and 2 for the second. That is how "automatic" is true for card A and false for card B.
    grid->setColumnStretch(column++, 1);
    QBoxLayout* body = box_of(card.inner);
    QLabel* badge = make_text(card.inner, choice.badge, 16, true, SURFACE);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                             .arg(choice.accent, SURFACE));
    body->addWidget(badge);
    body->addWidget(make_text(card.inner, choice.title, 22, true, TEXT));
    body->addWidget(make_text(card.inner, choice.label, 12, true, choice.accent));
    body->addWidget(make_label(card.inner, choice.description, "Muted", 420));
    QWidget* when = make_box(card.inner, true, 12, 10, 4, "Shaded");
    box_of(when)->addWidget(make_text(when, "適合", 11, true, TEXT));
    box_of(when)->addWidget(make_label(when, choice.when, "Muted", 400));
    body->addWidget(when);
    const bool automatic = column == 1;
    QPushButton* start = make_button(card.inner, choice.button, "Big", [this, automatic] {
      automatic ? start_full_auto() : start_semi_auto();
    });
    start->setObjectName(QString::fromLatin1(choice.name));
    body->addWidget(start);
  }
  box_of(page)->addStretch(1);
}

// Replaces the current page with a run page and leaves its panel in panel_ for begin_run_. Without
// "back" the header gets an empty action. The automatic run passes a total of 0, as its row count
// is known only after the worker has fetched the list.
void ThankYouWorkspace::show_run_page_(const std::string& eyebrow, const std::string& title,
                                       const std::string& subtitle, bool back, int total) {
  QWidget* page = new_page_();
  std::function<void()> back_action;
  if (back) back_action = [this] { show_thank_you_submenu(); };
  box_of(page)->addWidget(build_page_header(host_, page, eyebrow, title, subtitle, back_action));
  panel_ = new ExecutionPanel(page, total);
}

// Call it after show_run_page_, since it takes panel_ and page_ from there. The shared pointer
// lets the worker and the end callbacks hold the run independently of this workspace.
std::shared_ptr<BatchRun> ThankYouWorkspace::begin_run_() {
  auto run = std::make_shared<BatchRun>();
  run->panel = panel_;
  // The page the panel belongs to: its end buttons go there, and its own back button stays
  // disabled until the run ends.
  run->page = page_;
  // The reviewed run's page is made without a back action, so a missing button is an expected case
  // here and at the end of the run.
  if (page_) run->back = page_->findChild<QPushButton*>(QStringLiteral("backButton"));
  if (run->back) run->back->setEnabled(false);
  host_.track_run(run);
  emit run_started();
  return run;
}

void ThankYouWorkspace::start_full_auto() {
  // Page, panel and run are created inside the callback, so nothing is marked as running while the
  // sign-in is still being settled.
  host_.portal().ensure_signed_in_then(this, [this] {
    show_run_page_("感謝函 / 全自動", "正在處理待回覆引薦",
                   "請保持網路連線；您可以從下方即時查看每一筆結果。", true, 0);
    set_text(panel_->label(), "準備中…");
    std::shared_ptr<BatchRun> run = begin_run_();
    BatchRun::log(run, "準備進入引薦追蹤表…");
    // Read here and captured by value: the worker does not touch the settings, and a change made
    // during the run does not affect it.
    const portal::SubmitOptions options{host_.settings().dry_run()};
    // The portal service is passed where the loading task passes this workspace, because the end
    // of a run has to be handled even after the workspace has closed. ending_ and failing_ check
    // for that case themselves.
    host_.portal().run(
        [run, options](portal::PortalClient& client) {
          return run_full_auto(client, run, options);
        },
        &host_.portal(), ending_(run), failing_(run),
        [run] { BatchRun::log(run, "等待目前的 BNI 工作完成…"); });
  });
}

// A run's end reaches its panel even when the workspace has been closed meanwhile: the run
// must never stay marked as running.
std::function<void(RunCounts)> ThankYouWorkspace::ending_(const std::shared_ptr<BatchRun>& run) {
  QPointer<ThankYouWorkspace> self(this);
  return [self, run](RunCounts counts) {
    if (self) {
      self->finish_run_(run, counts.ok, counts.fail);
    } else {
      // finish_run_ sets this flag on the other path. Here no workspace is left to show the
      // summary or emit the signal.
      run->finished = true;
    }
  };
}

// Counterpart of ending_ for a task that threw. The host is captured as a pointer of its own
// because host_ cannot be reached through a deleted workspace; the host must therefore outlive the
// run.
ErrorHandler ThankYouWorkspace::failing_(const std::shared_ptr<BatchRun>& run) {
  QPointer<ThankYouWorkspace> self(this);
  PageHost* host = &host_;
  return [self, host, run](const TaskError& error) {
    if (self) {
      self->fail_run_(run, error.message);
      return;
    }
    // With the workspace gone, the error goes to the log and a message box; the list of
    // unconfirmed rows that fail_run_ writes is left out.
    run->finished = true;
    logging::get(logging::GUI)->warn("感謝函執行中斷: {}", error.message);
    host->show_box(BoxKind::Error, "錯誤", error.message);
  };
}

// Also reached when a run was stopped early. Ten rows stopped after the fourth, with one refusal,
// end here as 3 ok and 1 failed; the other six are in neither number.
void ThankYouWorkspace::finish_run_(const std::shared_ptr<BatchRun>& run, int ok, int fail) {
  run->finished = true;
  // Sending brought Chrome forward; the outcome is read in this window.
  host_.bring_window_to_front();
  run->append("");
  run->append(i18n::tr_format("完成：成功 {ok} 筆，失敗 {fail} 筆",
                              {{"ok", std::to_string(ok)}, {"fail", std::to_string(fail)}}));
  // Undoes what begin_run_ did to the header's back button, now that leaving the page no longer
  // abandons a running batch.
  if (run->back) run->back->setEnabled(true);
  add_end_buttons_(run->page);
  emit run_finished(ok, fail);
}

// Ends a run whose task threw, for instance because the tracking sheet could not be opened. Rows
// the portal refused do not lead here; they are counted and reach finish_run_.
void ThankYouWorkspace::fail_run_(const std::shared_ptr<BatchRun>& run, const std::string& error) {
  run->finished = true;
  host_.bring_window_to_front();
  // A stopped run must not look finished: rows without a result may or may not have reached
  // the portal.
  run->append(i18n::tr_format("✗ 執行中斷：{e}", {{"e", error}}));
  // With rows A, B and C and an exception while B is being sent, A has been struck off and B and C
  // are listed. B may have arrived and C was not tried, but the run cannot tell them apart, so
  // both get the warning against sending again. If the automatic run fails before its list is
  // fetched, it has set no names.
  for (const std::string& name : run->unresolved()) {
    run->append("  ? " + name);
    run->append("     " + i18n::tr("未確認 — 請到 BNI 核對，勿直接重送"));
  }
  logging::get(logging::GUI)->warn("感謝函執行中斷: {}", error);
  host_.show_box(BoxKind::Error, "錯誤", error);
  if (run->back) run->back->setEnabled(true);
  add_end_buttons_(run->page);
  emit run_failed(QString::fromStdString(error));
}

// Shared by both ways a run can end. The reviewed run needs it most, since its header has no back
// action to return with.
void ThankYouWorkspace::add_end_buttons_(QWidget* page) {
  if (!page) return;
  QWidget* row = make_box(page, false, 0, 8, 10);
  row->setObjectName(QStringLiteral("runEndButtons"));
  QPushButton* again = make_button(row, "返回感謝函選單", nullptr,
                                   [this] { show_thank_you_submenu(); });
  again->setObjectName(QStringLiteral("backToThankYouButton"));
  QPushButton* home = make_button(row, "回主選單", nullptr, [this] { host_.show_dashboard(); });
  home->setObjectName(QStringLiteral("backToDashboardButton"));
  QPushButton* out = make_button(row, "登出", "Quiet", [this] { host_.logout(); });
  out->setObjectName(QStringLiteral("runLogoutButton"));
  for (QPushButton* button : {again, home, out}) box_of(row)->addWidget(button);
  box_of(row)->addStretch(1);
  if (auto* layout = qobject_cast<QBoxLayout*>(page->layout())) layout->addWidget(row);
}

// Builds the loading page, fetches the pending rows in the portal task and then replaces the page
// with the review table. An empty list or an error stays on the loading page with a button home.
void ThankYouWorkspace::start_semi_auto() {
  host_.portal().ensure_signed_in_then(this, [this] {
    QWidget* page = new_page_();
    box_of(page)->addWidget(build_page_header(
        host_, page, "感謝函 / 半自動", "準備待處理清單",
        "正在讀取 BNI Connect；這個步驟只取得資料，不會送出內容。",
        [this] { show_thank_you_submenu(); }));
    Card card = make_card(page);
    card.outer->setObjectName(QStringLiteral("loadingBox"));
    box_of(page)->addWidget(card.outer);
    box_of(page)->addStretch(1);
    loading_box_ = card.inner;
    loading_text_ = make_text(card.inner, "正在抓取待處理清單，請稍候…", 13, true, TEXT);
    loading_text_->setObjectName(QStringLiteral("loadingText"));
    loading_bar_ = new QProgressBar(card.inner);
    loading_bar_->setObjectName(QStringLiteral("loadingBar"));
    set_accessible_name(loading_bar_, "正在抓取待處理清單，請稍候…");
    // An equal minimum and maximum make Qt show a busy bar; the fetch reports no progress that
    // could fill it.
    loading_bar_->setRange(0, 0);
    loading_hint_ = make_label(card.inner, "連線到 BNI Connect…", "Muted");
    loading_hint_->setObjectName(QStringLiteral("loadingHint"));
    for (QWidget* w : std::initializer_list<QWidget*>{loading_text_, loading_bar_, loading_hint_})
      box_of(card.inner)->addWidget(w);
    // Identifies this particular load. The member may leave and start another one before the
    // answer comes; comparing with loading_box_ then keeps the old answer from being drawn on the
    // newer page.
    QPointer<QWidget> box(loading_box_);
    host_.portal().run(
        [](portal::PortalClient& client) {
          // No BatchRun exists for a mere fetch. A failure to open the sheet throws and arrives in
          // the error callback below.
          ensure_tracking_sheet(client, nullptr, "進引薦追蹤表失敗,請見 log");
          return client.fetch_pending();
        },
        this,
        [this, box](std::vector<portal::TrackingRow> rows) {
          if (!box || box.data() != loading_box_.data()) return;
          // Reading the tracking sheet brought Chrome forward.
          host_.bring_window_to_front();
          // Tested again because the page may have gone while the window was being brought
          // forward.
          if (!box) return;
          if (rows.empty()) {
            show_loading_result_("目前沒有待處理項目 🎉", GREEN);
            return;
          }
          render_semi_auto_form(std::move(rows));
        },
        [this, box](const TaskError& error) {
          // The same two tests as for a successful fetch: an error from an abandoned load must not
          // appear on a later page.
          if (!box || box.data() != loading_box_.data()) return;
          host_.bring_window_to_front();
          if (!box) return;
          show_loading_result_(i18n::format_template("✗ 抓取失敗:{e}", {{"e", error.message}}),
                               ERROR);
        },
        [this] {
          // The page may have been left by the time this notice comes, so the label is tested
          // first.
          if (loading_hint_) set_text(loading_hint_, "等待目前的 BNI 工作完成…");
        });
  });
}

void ThankYouWorkspace::show_loading_result_(const std::string& text, const char* color) {
  if (!loading_box_) return;
  // An error message can contain angle brackets, which a label with automatic format could take
  // for markup.
  loading_text_->setTextFormat(Qt::PlainText);
  set_text(loading_text_, text);
  loading_text_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
  // The busy bar has no end of its own and would go on suggesting work after the result is known.
  loading_bar_->hide();
  loading_hint_->hide();
  QPushButton* home = make_button(loading_box_, "回主畫面", nullptr,
                                  [this] { host_.show_dashboard(); });
  home->setObjectName(QStringLiteral("backHomeButton"));
  box_of(loading_box_)->addWidget(home, 0, Qt::AlignLeft);
}

// Turns fetched rows into editable ones. Each starts selected and with the same business type,
// referral type and greeting from the settings; the amount is the one part read from the row
// itself.
std::vector<ReviewRow> ThankYouWorkspace::review_rows_(
    const std::vector<portal::TrackingRow>& rows) const {
  const ConfigMap& config = host_.settings().map();
  const std::string business = key_setting(config, "business_type", i18n::business_options(), "new");
  const std::string referral =
      key_setting(config, "referral_type", i18n::referral_options(), "primary");
  const std::string text =
      portal::thank_you_text_setting(config, "thank_you_note", portal::DEFAULT_THANK_YOU_NOTE);
  std::vector<ReviewRow> out;
  out.reserve(rows.size());
  for (const portal::TrackingRow& row : rows) {
    ReviewRow r{row, true, "", "", business, referral, text};
    // Only the name: the other cells hold dates and statuses whose numbers are not amounts.
    if (const auto amount = portal::parse_amount_from_notes(row.name)) {
      r.amount = std::to_string(*amount);
      // Kept beside the editable amount, so the number that was found stays known after the member
      // types another. If 5000 is found, both start as "5000"; if nothing is found, both stay
      // empty.
      r.detected_amount = r.amount;
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Guards the ways out of the review table. With no table or no edits it goes straight on;
// otherwise an answer other than Yes leaves the table as it is.
void ThankYouWorkspace::leave_table_then_(const std::function<void()>& then) {
  if (model_ && model_->edited() &&
      host_.show_box(BoxKind::Question, "確認", "放棄已修改的內容？") != BoxAnswer::Yes)
    return;
  then();
}

// Builds the review page around a fresh model. The panel and tool buttons made before the model
// are harmless in this order because their actions look at model_ when clicked, not when they are
// built.
void ThankYouWorkspace::render_semi_auto_form(std::vector<portal::TrackingRow> rows) {
  QWidget* page = new_page_();
  const std::string count = std::to_string(rows.size());
  box_of(page)->addWidget(build_page_header(
      host_, page, "感謝函 / 半自動", i18n::format_template("逐筆確認（共 {n} 筆）", {{"n", count}}),
      "先套用共用預設值，再檢查個別資料；只有按下送出後才會寫入 BNI。",
      [this] { leave_table_then_([this] { show_thank_you_submenu(); }); }));
  QLabel* note = make_label(
      page,
      "綠色金額是從名字裡找到的數字。金額留空時，送出會依引薦內容自動判斷金額；填 0 "
      "代表人脈引薦（只有關係、沒有金額），會以設定的預設金額送出，感謝語加上「[人脈引薦]」標記。",
      "Muted", 980);
  note->setObjectName(QStringLiteral("amountNote"));
  note->setContentsMargins(8, 0, 8, 8);
  box_of(page)->addWidget(note);
  box_of(page)->addWidget(build_defaults_panel_(page));
  box_of(page)->addWidget(build_table_tools_(page));

  auto* group = new QGroupBox(page);
  group->setObjectName(QStringLiteral("reviewGroup"));
  set_text(group, " 引薦清單 ");
  auto* group_layout = new QVBoxLayout(group);
  // Has to follow new_page_, which clears model_. The group is the parent, so the model goes
  // together with the page.
  model_ = new ReviewModel(group, review_rows_(rows));
  auto* view = new ReviewTableView(group, model_);
  view->setMinimumHeight(360);
  group_layout->addWidget(view);
  box_of(page)->addWidget(group, 1);

  QWidget* bottom = make_box(page, false, 8, 10, 10);
  QPushButton* home = make_button(bottom, "回主畫面", nullptr, [this] {
    // Leaving for the dashboard drops the edits just as the header's back action does, so it asks
    // the same question.
    leave_table_then_([this] { host_.show_dashboard(); });
  });
  home->setObjectName(QStringLiteral("backHomeButton"));
  QPushButton* send = make_button(bottom, "送出已選擇的感謝函給已選擇對象", "Big",
                                  [this] { semi_submit_all(); });
  send->setObjectName(QStringLiteral("semiSubmitButton"));
  box_of(bottom)->addWidget(home);
  box_of(bottom)->addStretch(1);
  box_of(bottom)->addWidget(send);
  box_of(page)->addWidget(bottom);
}

QWidget* ThankYouWorkspace::build_defaults_panel_(QWidget* parent) {
  auto* group = new QGroupBox(parent);
  group->setObjectName(QStringLiteral("defaultsGroup"));
  set_text(group, " 預設值 ");
  auto* grid = new QGridLayout(group);
  defaults_amount_ = new QLineEdit(group);
  defaults_amount_->setObjectName(QStringLiteral("defaultsAmount"));
  set_accessible_name(defaults_amount_, "金額");
  defaults_business_ = new LocalizedCombobox(group, labels_of(i18n::business_options()));
  defaults_business_->setObjectName(QStringLiteral("defaultsBusiness"));
  set_accessible_name(defaults_business_, "業務");
  defaults_referral_ = new LocalizedCombobox(group, labels_of(i18n::referral_options()));
  defaults_referral_->setObjectName(QStringLiteral("defaultsReferral"));
  set_accessible_name(defaults_referral_, "引薦");
  defaults_text_ = new QLineEdit(group);
  defaults_text_->setObjectName(QStringLiteral("defaultsText"));
  set_accessible_name(defaults_text_, "感謝語");
  // Sends one blank row through review_rows_, so the panel starts with exactly the choices the
  // table rows get. The amount field is not filled from it and starts empty.
  const std::vector<ReviewRow> sample = review_rows_({portal::TrackingRow{}});
  // at throws for a key the table lacks. The fallback keys "new" and "primary" used in
  // review_rows_ must therefore stay in the two option tables.
  defaults_business_->set(i18n::business_options().label_by_key.at(sample[0].business));
  defaults_referral_->set(i18n::referral_options().label_by_key.at(sample[0].referral));
  defaults_text_->setText(qs(sample[0].text));
  grid->addWidget(make_label(group, "金額"), 0, 0);
  grid->addWidget(defaults_amount_, 0, 1);
  QLabel* hint =
      make_text(group, "ⓘ 金額留空 = 自動讀取引薦內容;要強制統一金額才填這格。", 10, false, GREEN, 460);
  grid->addWidget(hint, 0, 2, 1, 3);
  grid->addWidget(make_label(group, "業務"), 1, 0);
  grid->addWidget(defaults_business_, 1, 1);
  grid->addWidget(make_label(group, "引薦"), 1, 2);
  grid->addWidget(defaults_referral_, 1, 3);
  grid->addWidget(make_label(group, "感謝語"), 2, 0);
  grid->addWidget(defaults_text_, 2, 1, 1, 3);
  QPushButton* apply = make_button(group, "套用到選擇的筆", nullptr,
                                   [this] { semi_apply_defaults(); });
  apply->setObjectName(QStringLiteral("applyDefaultsButton"));
  // A row of its own: beside the two lists it was cut in the smallest window.
  grid->addWidget(apply, 3, 0, 1, 4, Qt::AlignRight);
  grid->setColumnStretch(3, 1);
  keep_texts_whole(group);  // its hint wraps to more lines in longer languages
  return group;
}

QWidget* ThankYouWorkspace::build_table_tools_(QWidget* parent) {
  QWidget* tools = make_box(parent, false, 8, 8, 10);
  // Wrapped: the hint gives way to the buttons in a narrow window.
  // It takes the room the buttons leave, so it wraps only when that is narrower than the text.
  box_of(tools)->addWidget(make_label(tools, "提示:勾「選取」的才會被套用 / 送出。", "Muted", 420), 1);
  const std::pair<const char*, const char*> names[] = {
      {"全選", "selectAllButton"}, {"反選", "invertSelectButton"}, {"清除選取", "selectNoneButton"}};
  for (const auto& [text, name] : names) {
    // A std::string copy, so that the comparisons below look at the characters and not at
    // pointers. The object names choose the action: a name changed in the table but not in the
    // lambda leaves a button that does nothing.
    const std::string which = name;
    QPushButton* button = make_button(tools, text, nullptr, [this, which] {
      if (which == "selectAllButton") semi_select_all();
      if (which == "invertSelectButton") semi_invert_select();
      if (which == "selectNoneButton") semi_select_none();
    });
    button->setObjectName(QString::fromLatin1(name));
    box_of(tools)->addWidget(button);
  }
  return tools;
}

void ThankYouWorkspace::semi_select_all() {
  if (model_) model_->select_all();
}

void ThankYouWorkspace::semi_select_none() {
  if (model_) model_->select_none();
}

void ThankYouWorkspace::semi_invert_select() {
  if (model_) model_->invert_selection();
}

// Copies the panel's values to the selected rows. The lists hand back labels, which are turned
// into keys first. The amount is passed on as typed; its format is checked in build_jobs_ before
// sending.
void ThankYouWorkspace::semi_apply_defaults() {
  if (!model_) return;
  const std::string business = key_of(i18n::business_options(), defaults_business_->get(), "new");
  const std::string referral =
      key_of(i18n::referral_options(), defaults_referral_->get(), "primary");
  // A false result is taken to mean that no row was selected, and the member gets the instructions
  // below.
  if (model_->apply_to_selected(utf8(defaults_amount_->text()), business, referral,
                                utf8(defaults_text_->text())))
    return;
  host_.show_box(BoxKind::Information, "提示",
                "尚未勾任何「選取」。\n\n可以這樣用:\n1) 勾要套用同一組內容的幾筆\n2) "
                "上方填好金額/業務/引薦/感謝語\n3) 按「套用到選擇的筆」\n4) 重複 1-3 "
                "用不同內容套不同對象\n5) 最後勾全部要送出的筆 → 「送出已選擇的感謝函給已選擇對象」");
}

// Makes one job per selected row. No value means an amount was unusable and the member has been
// told; an empty list means no row was selected. Choosing a default amount may throw, which
// semi_submit_all catches.
std::optional<std::vector<ThankYouJob>> ThankYouWorkspace::build_jobs_() {
  std::vector<ThankYouJob> jobs;
  // One generator serves the whole batch. Amounts for rows with 0 are chosen here, before the
  // confirmation, and travel to the worker as fixed values.
  std::mt19937_64 rng{std::random_device{}()};
  for (const ReviewRow& r : model_->rows()) {
    if (!r.selected) continue;
    const TypedAmount typed = parse_typed_amount(r.amount);
    if (!typed.valid) {
      host_.show_box(BoxKind::Warning, "金額格式錯誤",
                    i18n::format_template(
                        "{name} 的金額 {raw} 不是正整數。若要走自動帶入,請清空此欄。",
                        {{"name", r.row.name}, {"raw", "'" + r.amount + "'"}}));
      // One bad amount gives up the whole batch, including the jobs already built, so a partly
      // valid table is not sent in part.
      return std::nullopt;
    }
    ThankYouJob job{r.row, {}, false};
    job.overrides.business_type = r.business;
    job.overrides.referral_type = r.referral;
    job.overrides.note = r.text;
    job.overrides.comment = r.text;
    // A blank field leaves the override unset, so the amount is decided when the row is submitted.
    // "1,500" sets it to 1500. A typed 0 is set here too, but is replaced in the next block.
    if (typed.value) job.overrides.amount = *typed.value;
    if (typed.value && *typed.value == 0) {
      // Relationship only: the configured default amount, never one read from the texts.
      job.relationship_only = true;
      job.overrides.amount =
          portal::choose_thank_you_amount(host_.settings().map(), std::nullopt, std::nullopt,
                                          std::nullopt, rng)
              .amount;
      // A greeting " Thanks " becomes "[人脈引薦] Thanks": the inner trim removes its own spaces. For
      // an empty greeting the outer trim leaves just "[人脈引薦]". The comment gets the same text, as
      // in the ordinary case.
      job.overrides.note = trimmed_text(kRelationshipTag + trimmed_text(r.text));
      job.overrides.comment = job.overrides.note;
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Checks, counts and confirms before anything is sent. The jobs are built ahead of the question,
// so the number the member confirms is the number of jobs handed on.
void ThankYouWorkspace::semi_submit_all() {
  if (!model_) return;
  std::optional<std::vector<ThankYouJob>> jobs;
  try {
    jobs = build_jobs_();
  } catch (const std::exception& e) {
    // An unusable amount range in the settings: nothing is sent.
    host_.show_box(BoxKind::Error, "錯誤", e.what());
    return;
  }
  // Silent, because build_jobs_ has already shown which amount is wrong. An empty list has had no
  // message yet and gets one below.
  if (!jobs) return;
  if (jobs->empty()) {
    host_.show_box(BoxKind::Information, "沒有待送出的項目",
                  "目前沒有任何「選取」的筆。請先勾要送出的筆。");
    return;
  }
  const std::string question = i18n::format_template(
      "即將送出 {n} 筆至 BNI 系統，送出後無法還原。\n確定要繼續嗎？",
      {{"n", std::to_string(jobs->size())}});
  if (host_.show_box(BoxKind::Question, "確認送出", question) != BoxAnswer::Yes) return;
  semi_run_submit(std::move(*jobs));
}

// Starts the reviewed run. The jobs are moved into the sign-in callback and copied from there into
// the worker task, so neither depends on the table, which the run page replaces.
void ThankYouWorkspace::semi_run_submit(std::vector<ThankYouJob> jobs) {
  host_.portal().ensure_signed_in_then(this, [this, jobs = std::move(jobs)] {
    const int total = static_cast<int>(jobs.size());
    // No back action while rows are going out. Replacing the table page also takes away its send
    // button, so the same rows cannot be submitted from it a second time.
    show_run_page_("感謝函 / 半自動",
                   i18n::format_template("正在送出（{total} 筆）", {{"total", std::to_string(total)}}),
                   "送出完成前請保持程式與網路連線；每一筆結果會記錄在下方。", false, total);
    std::shared_ptr<BatchRun> run = begin_run_();
    std::vector<std::string> names;
    for (const ThankYouJob& job : jobs) names.push_back(job.row.name);
    // Filled before the task starts, because run_reviewed strikes names off but does not set them.
    // If the tracking sheet cannot be opened, all the rows are therefore listed as unconfirmed.
    run->set_unresolved(std::move(names));
    run->total = total;
    const portal::SubmitOptions options{host_.settings().dry_run()};
    host_.portal().run(
        [run, jobs, options](portal::PortalClient& client) {
          return run_reviewed(client, run, jobs, options);
        },
        &host_.portal(), ending_(run), failing_(run),
        [run] { BatchRun::log(run, "等待目前的 BNI 工作完成…"); });
  });
}

}  // namespace kestrano::app
