/*
 * Builds the traffic-light page, where metric figures are typed, stepped or fetched from the
 * portal and scored as they change. An edit starts a short timer; when it fires, the entries are
 * read, evaluated against the metric table of the current scoring version and painted as scores,
 * dots and advice. rows_ ties a metric key to its widgets on two tabs, so it is cleared whenever
 * the body is rebuilt. A version change stores the new version, builds a new body and puts the
 * typed texts back. Replies from background work check that the page still exists and that the
 * member is still the same.
 */
#include "app/traffic_light.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/background_work.h"
#include "app/page_host.h"
#include "app/portal_service.h"
#include "app/settings.h"
#include "app/palette.h"
#include "app/traffic_figures.h"
#include "app/whole_text_column.h"
#include "app/page_parts.h"
#include "app/widgets.h"
#include "core/machine_id.h"
#include "core/paths.h"
#include "i18n/translator.h"
#include "scoring/advice.h"
#include "scoring/number_text.h"
#include "scoring/scoring_version.h"
#include "scoring/traffic_scoring.h"

namespace kestrano::app {
namespace {

using namespace palette;

constexpr int kFigureNameWrap = 150;
constexpr int kFigureNameMinWidth = 120;

// Names other than the three, such as the "none" set when there is no score, get the soft text
// colour. The dots and the total's text both take their colour here.
const char* light_color(const std::string& light) {
  if (light == "green") return GREEN;
  if (light == "yellow") return AMBER;
  if (light == "red") return ERROR;
  return TEXT_SOFT;
}

// Six keys have a fixed wording; the rest are put together from the rule's own label and unit.
std::string metric_label(const scoring::MetricRule& rule) {
  static const std::map<std::string, std::string> fixed = {
      {"attendance_pct", "出席率（%）"},     {"attendance_absences", "缺席次數"},
      {"training_hours", "培訓（累計分）"},  {"visitors_count", "邀請來賓（人）"},
      {"visitors_joined", "來賓入會（人）"}, {"tyfcb_amount", "引薦金額（NT$）"}};
  const auto it = fixed.find(rule.key);
  if (it != fixed.end()) return it->second;
  return i18n::format_template("{label}（{unit}）", {{"label", rule.label}, {"unit", rule.unit}});
}

// Attendance and absences start with a figure, so they count as data from the first recalculation.
// The blank ones are left out of the stats until something is entered.
std::string initial_text(const std::string& key) {
  if (key == "attendance_pct") return "100";
  if (key == "attendance_absences") return "0";
  return "";
}

void paint_text(QLabel* label, const std::string& text, const char* color) {
  if (!label) return;
  // Kept as the label's source, so that a language switch re-translates it instead of
  // restoring the text it was built with.
  set_text(label, text);
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
}

// The metric names of the standards tab, named again after a language switch.
class StandardList : public QListWidget, public Localizable {
 public:
  StandardList(QWidget* parent, const scoring::MetricTable& table) : QListWidget(parent) {
    for (const scoring::MetricRule& rule : table) {
      // The item itself holds only translated text, so the source label is kept at the same index
      // for the next translation.
      sources_.push_back(rule.label);
      addItem(trq(rule.label));
    }
  }
  // Replaces the item texts in place rather than refilling the list, so the selected row stays
  // selected.
  void refresh_language() override {
    for (int i = 0; i < count() && static_cast<std::size_t>(i) < sources_.size(); ++i)
      item(i)->setText(trq(sources_[static_cast<std::size_t>(i)]));
  }

 private:
  std::vector<std::string> sources_;
};

// A count of 12 is used as it is; 0, -3, the text "12" or a missing entry all give 6.
int configured_months(const ConfigMap& section) {
  if (section.is_object() && section.contains("months") && section["months"].is_number_integer()) {
    const int months = section["months"].get<int>();
    if (months > 0) return months;
  }
  return 6;
}

}  // namespace

LightDot::LightDot(QWidget* parent, int diameter) : QWidget(parent) {
  setFixedSize(diameter, diameter);
}

void LightDot::set_light(const std::string& light) {
  light_ = light;
  update();
}

void LightDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(BORDER), 1));
  p.setBrush(QColor(light_color(light_)));
  // The one-pixel inset leaves room for the outline: an 18-pixel dot draws a 16-pixel ellipse,
  // which the widget's edge does not clip.
  p.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

TrafficLightSection::TrafficLightSection(PageHost& host, QWidget* parent)
    : QWidget(parent), host_(host) {
  setObjectName(QStringLiteral("trafficLightSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The timer and the outer layout must exist before build_, which adds the body to the layout and
  // ends in a recalculation that stops the timer.
  recalc_timer_ = new QTimer(this);
  recalc_timer_->setSingleShot(true);
  recalc_timer_->setInterval(150);
  connect(recalc_timer_, &QTimer::timeout, this, [this] { tl_recalculate(); });
  build_();
}

// Runs from the constructor and again after a version change. The version, table and month count
// are set first because the builders below read them.
void TrafficLightSection::build_() {
  const ConfigMap section = host_.settings().traffic_light();
  // A missing or non-text setting reaches normalize_version as an empty string, so the fallback is
  // decided there.
  version_ =
      scoring::normalize_version(section.is_object() && section.contains("scoring_version") &&
                                         section["scoring_version"].is_string()
                                     ? section["scoring_version"].get<std::string>()
                                     : std::string());
  table_ = scoring::metrics_for_version(version_);
  months_ = configured_months(section);
  rows_.clear();
  body_ = make_box(this, true, 8, 8, 10);
  body_->setObjectName(QStringLiteral("trafficBody"));
  layout()->addWidget(body_);
  box_of(body_)->addWidget(build_heading_(body_));
  box_of(body_)->addWidget(build_version_row_(body_));
  box_of(body_)->addWidget(build_status_row_(body_));
  auto* tabs = new QTabWidget(body_);
  tabs->setObjectName(QStringLiteral("trafficTabs"));
  add_tab(tabs, build_figures_tab_(tabs), "指標數據");
  add_tab(tabs, build_standards_tab_(tabs), "計分標準");
  add_tab(tabs, build_advice_tab_(tabs), "改善建議");
  add_tab(tabs, build_overall_tab_(tabs), "綜合建議");
  box_of(body_)->addWidget(tabs, 1);
  // Comes after all the tabs, since it paints labels in the heading, the figures tab, the advice
  // tab and the overall tab.
  tl_recalculate();
  if (host_.portal().signed_in()) {
    QPointer<TrafficLightSection> self(this);
    // The fetch waits until control is back in the event loop, and the guard covers a page closed
    // within those 150 ms. A rebuild after a version change queues one too; it is dropped if the
    // portal is busy when the timer fires.
    QTimer::singleShot(150, this, [self] {
      if (self && !self->host_.portal().busy()) self->tl_auto_fetch();
    });
  }
}

QWidget* TrafficLightSection::build_heading_(QWidget* parent) {
  QWidget* row = make_box(parent, false, 0, 0, 10);
  box_of(row)->addWidget(make_text(
      row,
      i18n::format_template("紅綠燈表（近 {months} 個月）", {{"months", std::to_string(months_)}}),
      16, true, TEXT));
  box_of(row)->addStretch(1);
  total_label_ = make_text(row, "—", 18, true, TEXT);
  total_label_->setObjectName(QStringLiteral("trafficTotal"));
  box_of(row)->addWidget(total_label_);
  total_light_ = new LightDot(row, 36);
  total_light_->setObjectName(QStringLiteral("trafficTotalLight"));
  box_of(row)->addWidget(total_light_);
  return row;
}

QWidget* TrafficLightSection::build_version_row_(QWidget* parent) {
  QWidget* row = make_box(parent, false, 0, 0, 8);
  box_of(row)->addWidget(make_label(row, "我的計分版本"));
  for (const scoring::ScoringLabel& choice : scoring::SCORING_LABELS) {
    // The click handler keeps its own copy of the version text.
    const std::string version = choice.version;
    QPushButton* button = make_button(row, choice.label, nullptr,
                                      [this, version] { choose_scoring_version(version); });
    button->setObjectName(QStringLiteral("versionButton_") + qs(version));
    // The version in use cannot be chosen again. The row is rebuilt with the body, so the disabled
    // button moves along with the version.
    button->setEnabled(version != version_);
    box_of(row)->addWidget(button);
  }
  box_of(row)->addStretch(1);
  return row;
}

// The fetch button sits beside the status line, not beside the long version names: together
// they were wider than the smallest window.
QWidget* TrafficLightSection::build_status_row_(QWidget* parent) {
  QWidget* row = make_box(parent, false, 0, 0, 8);
  status_ = make_label(row, "改數據時分數會自動更新。", "Muted");
  status_->setObjectName(QStringLiteral("trafficStatus"));
  box_of(row)->addWidget(status_, 1);
  QPushButton* refetch = make_button(row, "重新抓取 PALMS", nullptr, [this] { tl_auto_fetch(); });
  refetch->setObjectName(QStringLiteral("palmsRefetchButton"));
  box_of(row)->addWidget(refetch);
  return row;
}

// Lays the metrics out four to a column, with headings in grid row 0. Index 5 lands in the second
// column, row 5 % 4 + 1 = 2.
QWidget* TrafficLightSection::build_figures_tab_(QWidget* parent) {
  QWidget* page = make_box(parent, true, 8, 8, 8);
  QWidget* columns = make_box(page, false, 0, 0, 24);
  const char* headings[] = {"指標", "現在數據", "調整", "得分", "燈號"};
  QGridLayout* grid = nullptr;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const scoring::MetricRule& rule = table_[i];
    if (i % 4 == 0) {
      QWidget* column = new QWidget(columns);
      grid = new QGridLayout(column);
      // Headings and metric names wrap: two columns of them fit the smallest window in every
      // language.
      for (int h = 0; h < 5; ++h)
        grid->addWidget(make_label(column, headings[h], "Muted", kFigureNameWrap), 0, h);
      // Room for a short name on one line; only long ones wrap.
      grid->setColumnMinimumWidth(0, kFigureNameMinWidth);
      box_of(columns)->addWidget(column, 0, Qt::AlignTop);
      keep_texts_whole(column);
    }
    // grid is the column begun last; index 0 always begins one, so it is set by the time a metric
    // needs it.
    QWidget* column = grid->parentWidget();
    const int r = static_cast<int>(i % 4) + 1;
    const std::string key = rule.key;
    // Creates the entry for this key. The reference is for this pass only: the handlers below
    // capture the key and look the row up again, because rows_ is cleared on a rebuild.
    MetricRow& row = rows_[key];
    grid->addWidget(make_label(column, metric_label(rule), nullptr, kFigureNameWrap), r, 0);
    row.entry = new QLineEdit(column);
    row.entry->setObjectName(QStringLiteral("trafficEntry_") + qs(key));
    set_accessible_name(row.entry, metric_label(rule));
    // Set before the signal is connected, so filling in the first text does not start the timer.
    row.entry->setText(qs(initial_text(key)));
    row.entry->setMaximumWidth(140);
    connect(row.entry, &QLineEdit::textChanged, this, [this] { schedule_recalculate_(); });
    grid->addWidget(row.entry, r, 1);
    // The amount moves by the scoring base amount per click, the other metrics by 1.
    const double step = key == "tyfcb_amount" ? scoring::TYFCB_BASE : 1.0;
    QWidget* steps = make_box(column, false, 0, 0, 4);
    // The minus button comes first; the sign of the delta also decides the ending of the object
    // name.
    for (const auto& [text, delta] : {std::pair{"−", -step}, std::pair{"＋", step}}) {
      QPushButton* b =
          make_button(steps, text, "Quiet", [this, key, delta] { tl_bump(key, delta); });
      b->setObjectName(QStringLiteral("trafficStep_") + qs(key) + (delta < 0 ? "_minus" : "_plus"));
      box_of(steps)->addWidget(b);
    }
    grid->addWidget(steps, r, 2);
    row.score = make_text(column, "—", 12, true, TEXT_MUTED);
    row.score->setObjectName(QStringLiteral("trafficScore_") + qs(key));
    grid->addWidget(row.score, r, 3);
    row.light = new LightDot(column, 18);
    row.light->setObjectName(QStringLiteral("trafficLight_") + qs(key));
    grid->addWidget(row.light, r, 4);
  }
  box_of(columns)->addStretch(1);
  box_of(page)->addWidget(columns);
  box_of(page)->addWidget(make_label(page, "綠燈 ≥70｜黃燈 50–69｜紅燈 30–49｜灰燈 <30", "Muted"));
  box_of(page)->addStretch(1);
  return page;
}

QWidget* TrafficLightSection::build_standards_tab_(QWidget* parent) {
  QWidget* page = make_box(parent, false, 8, 8, 16);
  auto* list = new StandardList(page, table_);
  list->setObjectName(QStringLiteral("trafficStandardList"));
  list->setMaximumWidth(220);
  QWidget* text = make_box(page, true, 0, 0, 8);
  QLabel* title = make_text(text, "", 14, true, TEXT);
  title->setObjectName(QStringLiteral("trafficStandardTitle"));
  QLabel* standard = make_label(text, "", nullptr, 640);
  standard->setObjectName(QStringLiteral("trafficStandardText"));
  box_of(text)->addWidget(title);
  box_of(text)->addWidget(standard);
  box_of(text)->addStretch(1);
  box_of(page)->addWidget(list);
  box_of(page)->addWidget(text, 1);
  // The handler gets its own copy of the table, so its row numbers keep matching this list even
  // after table_ is replaced by another version's.
  const scoring::MetricTable table = table_;
  QPointer<QLabel> title_ptr(title), standard_ptr(standard);
  connect(list, &QListWidget::currentRowChanged, this, [table, title_ptr, standard_ptr](int i) {
    // The row is -1 when the list has no current item.
    if (i < 0 || static_cast<std::size_t>(i) >= table.size() || !title_ptr) return;
    const scoring::MetricRule& rule = table[static_cast<std::size_t>(i)];
    set_text(title_ptr,
             i18n::format_template("{label}（滿分 {max}）",
                                   {{"label", rule.label}, {"max", std::to_string(rule.max)}}));
    set_text(standard_ptr, rule.standard);
  });
  // Must follow the connect: the row change it triggers is what fills the empty title and text.
  list->setCurrentRow(0);
  return page;
}

// Uses the same four-to-a-column split as the figures tab. The advice labels start empty and get
// their text from tl_recalculate.
QWidget* TrafficLightSection::build_advice_tab_(QWidget* parent) {
  QWidget* page = make_box(parent, false, 8, 8, 24);
  QWidget* column = nullptr;
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (i % 4 == 0) {
      column = make_box(page, true, 0, 0, 6);
      box_of(page)->addWidget(column, 1, Qt::AlignTop);
      // Wrapped advice gets the height it needs at the width it has; the page scrolls instead.
      keep_texts_whole(column);
    }
    const std::string key = table_[i].key;
    QLabel* heading = make_text(column, table_[i].label, 12, true, TEXT);
    heading->setObjectName(QStringLiteral("trafficAdviceTitle_") + qs(key));
    box_of(column)->addWidget(heading);
    QLabel* advice = make_label(column, "", nullptr, 420);
    advice->setObjectName(QStringLiteral("trafficAdvice_") + qs(key));
    // Goes into the same entry as the metric's figure and score, so one lookup by key reaches both
    // tabs.
    rows_[key].advice = advice;
    box_of(column)->addWidget(advice);
  }
  return page;
}

QWidget* TrafficLightSection::build_overall_tab_(QWidget* parent) {
  QWidget* page = make_box(parent, true, 8, 8, 8);
  for (const scoring::ScoringLabel& choice : scoring::SCORING_LABELS)
    if (version_ == choice.version)
      box_of(page)->addWidget(make_text(page, choice.label, 13, true, TEXT));
  // Left empty here; tl_recalculate fills it, also when there is no total yet.
  total_advice_ = make_label(page, "", nullptr, 900);
  total_advice_->setObjectName(QStringLiteral("trafficTotalAdvice"));
  box_of(page)->addWidget(total_advice_);
  box_of(page)->addStretch(1);
  return page;
}

// Starting a running timer restarts it, so quick typing leads to one recalculation, 150 ms after
// the last change.
void TrafficLightSection::schedule_recalculate_() {
  recalc_timer_->start();
}

// Collects the texts by key and leaves the parsing to the free function of the same name, which
// needs the app:: prefix because this method hides it. An entry of "95%" comes back as 95, while
// "abc" gives no figure.
scoring::TrafficStats TrafficLightSection::read_tl_stats() const {
  std::map<std::string, std::string> texts;
  for (const auto& [key, row] : rows_)
    if (row.entry) texts[key] = utf8(row.entry->text());
  return app::read_tl_stats(texts);
}

// Changes the entry's text and nothing else; the text change then starts the timer as typing does.
// "3" with a delta of 1 becomes "4", and "0" with -1 stays "0".
void TrafficLightSection::tl_bump(const std::string& key, double delta) {
  const auto it = rows_.find(key);
  if (it == rows_.end() || !it->second.entry) return;
  it->second.entry->setText(qs(app::tl_bump(utf8(it->second.entry->text()), delta)));
}

// Scores the current texts and repaints the results. Stopping the timer first keeps a direct call
// from being followed by a second, identical pass.
void TrafficLightSection::tl_recalculate() {
  recalc_timer_->stop();
  const scoring::TrafficEvaluation ev = scoring::evaluate_traffic_metrics(read_tl_stats(), table_);
  for (const auto& [key, info] : ev.per) {
    const auto it = rows_.find(key);
    if (it == rows_.end()) continue;
    MetricRow& row = it->second;
    // With a maximum of 15, a score of 15 is green with a green dot, 5 has normal text with a red
    // dot, and 0 has error-coloured text with a red dot. No score shows a dash and the neutral
    // dot.
    const bool full = info.score && *info.score >= info.max;
    if (info.score) {
      const char* color = full ? GREEN : (*info.score == 0 ? ERROR : TEXT);
      paint_text(row.score, std::to_string(*info.score) + "/" + std::to_string(info.max), color);
    } else {
      paint_text(row.score, "—", TEXT_MUTED);
    }
    if (row.light) row.light->set_light(!info.score ? "none" : (full ? "green" : "red"));
    paint_text(row.advice, scoring::advise_metric(version_, key, info),
               full ? GREEN : (info.score ? TEXT : TEXT_MUTED));
  }
  const std::string advice = scoring::advise_total(version_, ev);
  // Without a total there is no number to print and no light to follow, so the heading falls back
  // to a dash and the advice is muted.
  if (!ev.total) {
    paint_text(total_label_, "—", TEXT);
    if (total_light_) total_light_->set_light("none");
    paint_text(total_advice_, advice, TEXT_MUTED);
    return;
  }
  // The evaluation's own light colours the total, its dot and its advice alike, so the three
  // cannot disagree.
  const char* color = light_color(ev.light);
  paint_text(total_label_, std::to_string(*ev.total) + "/100", color);
  if (total_light_) total_light_->set_light(ev.light);
  paint_text(total_advice_, advice, color);
}

void TrafficLightSection::set_status_(const std::string& text, const char* color) {
  if (!status_) return;
  set_text(status_, text);
  status_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color));
}

// Fetches the scoring version and the figures in one portal job, then applies them on the page.
// The time is noted before the sign-in check, so a refused try is recorded too.
void TrafficLightSection::tl_auto_fetch() {
  PortalService& portal = host_.portal();
  host_.state().last_traffic_fetch = portal.clock().seconds();
  if (!portal.signed_in()) {
    host_.show_box(BoxKind::Warning, "提醒", "尚未登入，無法自動抓取");
    return;
  }
  set_status_("抓取中…（會切到 PALMS 頁面）", TEXT_MUTED);
  // The job works on these copies and a settings snapshot, not on the page, which may change or
  // close while it runs.
  const std::string member = host_.settings().user_key();
  const std::string cached = version_;
  const int months = months_;
  auto settings = std::make_shared<ConfigMap>(host_.settings().snapshot());
  QPointer<TrafficLightSection> self(this);
  // Carries both results in one reply, so the version and the figures are applied together.
  struct Fetched {
    std::string version;
    portal::PalmsFigures figures;
  };
  portal.run(
      [settings, member, cached, months](portal::PortalClient& client) {
        const std::string machine = effective_machine_id(*settings, user_data_dir());
        const std::string version = scoring::fetch_scoring_version(
            scoring::vendor_settings(*settings), member, machine, cached);
        return Fetched{version, client.fetch_palms_stats(months)};
      },
      this,
      [self, member](Fetched fetched) {
        // Drops the reply if the page is gone or another member has become current, so one
        // member's figures never land in another's entries.
        if (!self || self->host_.settings().user_key() != member) return;
        // The version goes first because it may rebuild the rows: a metric found only in the new
        // table has no entry to fill before that. The guard is tested again after each call that
        // could end with the page gone.
        self->apply_scoring_version(fetched.version, member);
        if (!self) return;
        // Reading the dashboard brought Chrome forward.
        self->host_.bring_window_to_front();
        if (self) self->take_figures_(fetched.figures);
      },
      [self](const TaskError& error) {
        if (self)
          self->set_status_(i18n::format_template("抓取失敗：{e}", {{"e", error.message}}), ERROR);
      },
      [self] {
        if (self) self->set_status_("等待目前的 BNI 工作完成…", TEXT_MUTED);
      });
}

// An empty result leaves the entries alone and asks for manual input. Otherwise keys without a row
// are skipped, and metrics missing from the result keep the text they had.
void TrafficLightSection::take_figures_(const std::map<std::string, double>& figures) {
  if (figures.empty()) {
    set_status_("自動抓取沒拿到資料 — 直接在欄位手動輸入即可,分數會即時更新。", ERROR);
    return;
  }
  for (const auto& [key, value] : figures) {
    const auto it = rows_.find(key);
    if (it != rows_.end() && it->second.entry)
      it->second.entry->setText(qs(scoring::shortest_number(value)));
  }
  set_status_(i18n::format_template(
                  "已從 PALMS 帶入 {n} 項指標。出席率、入會數若沒抓到請手動補,分數會即時更新。",
                  {{"n", std::to_string(figures.size())}}),
              GREEN);
  // The new texts have already started the timer; this call shows the scores at once and cancels
  // that wait.
  tl_recalculate();
}

// The click changes nothing by itself. The wanted version is sent as the last argument, and the
// page switches to whichever version comes back; on an error the current one stays.
void TrafficLightSection::choose_scoring_version(const std::string& version) {
  const std::string member = host_.settings().user_key();
  const std::string cached = version_;
  auto settings = std::make_shared<ConfigMap>(host_.settings().snapshot());
  QPointer<TrafficLightSection> self(this);
  // The error box needs only the host, so that handler does not depend on the section.
  PageHost* host = &host_;
  host_.tasks().run(
      [settings, member, cached, version] {
        const std::string machine = effective_machine_id(*settings, user_data_dir());
        return scoring::fetch_scoring_version(scoring::vendor_settings(*settings), member, machine,
                                              cached, version);
      },
      this,
      [self, member](std::string chosen) {
        if (self) self->apply_scoring_version(chosen, member);
      },
      [host](const TaskError& error) { host->show_box(BoxKind::Error, "提醒", error.message); });
}

void TrafficLightSection::apply_scoring_version(const std::string& version,
                                                const std::string& email) {
  // Both callers pass a settings user key as the email, so user_key_for must return such a key
  // unchanged for this test to let them through.
  if (user_key_for(email) != host_.settings().user_key()) return;
  // An unknown version or the current one ends here, which spares a rebuild and the fetch that
  // comes with it.
  if (!scoring::is_scoring_version(version) || version == version_) return;
  // Has to precede build_, which reads the version from the settings; otherwise the page would
  // come back with the old one.
  host_.settings().set_scoring_version(version);
  // Copies the raw texts, not parsed figures, so half-typed input survives the rebuild. This must
  // happen before rows_ is cleared.
  std::map<std::string, std::string> kept;
  for (const auto& [key, row] : rows_)
    if (row.entry) kept[key] = utf8(row.entry->text());
  recalc_timer_->stop();
  rows_.clear();
  // The old body is retired before build_ puts a new one in body_ and in the layout.
  if (body_) retire_widget(body_);
  build_();
  // Texts return by key. A metric missing from the new table loses its text, and one that is new
  // keeps its initial text.
  for (const auto& [key, text] : kept) {
    const auto it = rows_.find(key);
    if (it != rows_.end() && it->second.entry) it->second.entry->setText(qs(text));
  }
  // build_ scored the initial texts, so the restored ones need a pass of their own.
  tl_recalculate();
}

}  // namespace kestrano::app
