/*
 * Builds a form from a copy of a schedule entry and reads the widgets back into a new entry. The
 * constructor lays out the controls common to all tasks, then build_task_area_ fills the lower
 * part for the chosen task and does so again whenever the task changes. Those fills share the tick
 * lists, the count label and the choice box, which must be reset before each rebuild because
 * build_entry and update_count_ read them. save() emits the entry only when build_entry accepts
 * the form.
 */
#include "app/schedule_editor.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "app/desktop_ui.h"
#include "app/language_switcher.h"
#include "app/localize.h"
#include "app/localized_combobox.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/scrollable_frame.h"
#include "app/settings.h"
#include "app/widgets.h"
#include "app/workspace_records.h"
#include "core/text.h"
#include "i18n/choices.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using namespace palette;

using automation::ScheduleEntry;

constexpr int GRID_COLUMNS = 4;
// "name / company" is about twice as long as a name.
constexpr int PARTNER_COLUMNS = 3;

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Templates and topics share this loop and differ in the function that makes the label. A value
// that is not an array gives an empty list, and elements that are not objects are skipped.
std::vector<std::string> labels_of(const ConfigMap& list, std::string (*label_of)(const ConfigMap&)) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const ConfigMap& record : list)
    if (record.is_object()) out.push_back(label_of(record));
  return out;
}

// Slot 0 is the name and slot 1 the company; the chapter in slot 2 is left to the group heading. A
// name alone gives "A", both give "A / B", and an empty name gives "(?)" even when a company is
// present.
std::string partner_text(const automation::PartnerKey& key) {
  if (key[0].empty()) return "(?)";
  return key[1].empty() ? key[0] : key[0] + " / " + key[1];
}

QCheckBox* data_check(QWidget* parent, const std::string& text, bool checked) {
  // The caption starts empty and the name goes in through set_data_text, because it is the
  // member's data and not a source text.
  QCheckBox* check = make_check(parent, "", checked, {.point_size = 11, .color = {}, .background = {}});
  set_data_text(check, text);
  check->setAccessibleName(qs(text));
  check->setChecked(checked);
  return check;
}

}  // namespace

ScheduleChoices load_schedule_choices(PageHost& host) {
  Settings& settings = host.settings();
  const ConfigMap referral = settings.create_referral();
  const ConfigMap one2one = settings.one2one();
  ScheduleChoices c;
  // A missing key falls back to an empty array, so a member without saved lists gets an editor
  // with nothing to tick.
  c.members = text_list(referral.value("members_cache", ConfigMap::array()));
  for (const ConfigMap& partner :
       unique_partners(referral.value("cross_chapter_partners", ConfigMap::array()))) {
    const auto [name, company, chapter] = cross_partner_key(partner);
    // The order name, company, chapter is relied on below: partner_text reads slots 0 and 1, the
    // grouping reads slot 2, and whole keys are compared with the entry's cross targets.
    c.partners.push_back({name, company, chapter});
  }
  c.templates = labels_of(referral.value("templates", ConfigMap::array()), template_label);
  c.topics = labels_of(one2one.value("topics", ConfigMap::array()), topic_label);
  return c;
}

// The entry and the lists are moved into members that are read but not changed later, so each
// rebuild of the task area starts from the entry as it was opened. is_new affects the title alone.
ScheduleEditor::ScheduleEditor(PageHost& host, ScheduleEntry entry, bool is_new,
                               ScheduleChoices choices)
    : QDialog(host.window()), host_(host), entry_(std::move(entry)), choices_(std::move(choices)) {
  setObjectName(QStringLiteral("scheduleEditor"));
  set_title(this, is_new ? "新增排程" : "編輯排程");
  setWindowModality(Qt::ApplicationModal);
  // Cancelling ends in QDialog's done(), which honours this flag as close() does. The editor must
  // therefore be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  // Wider than a plain form: four columns of names and seven weekday names in English.
  resize(900, 640);
  auto* layout = new QVBoxLayout(this);
  QWidget* top = make_box(this, false);
  box_of(top)->addStretch(1);
  box_of(top)->addWidget(new LanguageSwitcher(host, top));
  layout->addWidget(top);
  auto* scroll =
      new ScrollableFrame(this, {.max_width = 0, .horizontal = false, .fit_to_view = false});
  QWidget* body = scroll->content();
  auto* body_layout = new QVBoxLayout(body);
  body_layout->setContentsMargins(4, 4, 12, 4);
  body_layout->setSpacing(8);
  // The stretch gives the spare height to the scrolled form, so the buttons added below it stay in
  // view however long the name lists get.
  layout->addWidget(scroll, 1);

  enabled_ = make_check(body, "啟用此排程", entry_.enabled);
  enabled_->setObjectName(QStringLiteral("scheduleEnabledCheck"));
  body_layout->addWidget(enabled_);

  QWidget* row = make_box(body, false, 0, 0, 8);
  QLabel* time_label = make_label(row, "時間 (HH:MM)");
  time_ = new QLineEdit(row);
  time_->setObjectName(QStringLiteral("scheduleTimeEdit"));
  set_accessible_name(time_, "時間 (HH:MM)");
  time_label->setBuddy(time_);
  // An entry with no "time" key starts at 08:00. One that has the key keeps its own text, even
  // when that is blank or badly formed, and build_entry checks it later.
  time_->setText(qs(entry_.raw.contains("time") ? entry_.time_text : std::string("08:00")));
  time_->setFixedWidth(time_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 16);
  QLabel* task_label = make_label(row, "任務");
  task_ = new LocalizedCombobox(row, i18n::schedule_tasks().labels, {}, 22);
  task_->setObjectName(QStringLiteral("scheduleTaskCombo"));
  set_accessible_name(task_, "任務");
  task_label->setBuddy(task_);
  const auto& by_key = i18n::schedule_tasks().label_by_key;
  const auto known = by_key.find(entry_.task);
  // An unknown task key selects the first label, so the list of labels must not be empty.
  task_->set(known != by_key.end() ? known->second : i18n::schedule_tasks().labels.front());
  // Connected after the initial set() because the handler needs task_area_, which is created
  // further down. The first build is the direct call once that box exists.
  task_->on_change = [this](const std::string&) { build_task_area_(); };
  for (QWidget* w : std::initializer_list<QWidget*>{time_label, time_, task_label, task_})
    box_of(row)->addWidget(w);
  box_of(row)->addStretch(1);
  body_layout->addWidget(row);

  QWidget* days = make_box(body, false, 0, 0, 6);
  box_of(days)->addWidget(make_label(days, "星期:"));
  const std::vector<std::string>& long_labels = i18n::weekday_labels();
  for (int day = 0; day < 7; ++day) {
    QCheckBox* check = make_check(days, long_labels[static_cast<std::size_t>(day)],
                                  std::find(entry_.weekdays.begin(), entry_.weekdays.end(),
                                            day) != entry_.weekdays.end(),
                                  {.point_size = 11, .color = {}, .background = {}});
    check->setObjectName(QStringLiteral("weekdayCheck%1").arg(day));
    // The position in weekdays_ is the weekday number, 0 to 6, and build_entry depends on that
    // order.
    weekdays_.push_back(check);
    box_of(days)->addWidget(check);
  }
  box_of(days)->addStretch(1);
  body_layout->addWidget(days);

  task_area_ = make_box(body, true, 0, 0, 6);
  task_area_->setObjectName(QStringLiteral("scheduleTaskArea"));
  body_layout->addWidget(task_area_);
  body_layout->addStretch(1);
  build_task_area_();

  QWidget* buttons = make_box(this, false, 0, 0, 8);
  box_of(buttons)->addStretch(1);
  // Saving does not close the editor, whereas cancelling does so without emitting anything.
  QPushButton* save_button = make_button(buttons, "儲存", "Big", [this] { save(); });
  save_button->setObjectName(QStringLiteral("scheduleSaveButton"));
  QPushButton* cancel = make_button(buttons, "取消", nullptr, [this] { reject(); });
  cancel->setObjectName(QStringLiteral("scheduleCancelButton"));
  box_of(buttons)->addWidget(save_button);
  box_of(buttons)->addWidget(cancel);
  layout->addWidget(buttons);
}

std::string ScheduleEditor::task_key_() const {
  const auto& by_label = i18n::schedule_tasks().key_by_label;
  const auto it = by_label.find(task_->get());
  // A label without a key counts as the thank-you task, the one that needs no further settings.
  return it == by_label.end() ? automation::TASK_THANK_YOU : it->second;
}

void ScheduleEditor::build_task_area_() {
  QBoxLayout* area = box_of(task_area_);
  // takeAt() hands over the layout item, which is deleted here. Its widget goes through
  // deleteLater() and so lives until control is back in the event loop.
  while (QLayoutItem* item = area->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // The tick lists hold plain pointers to check boxes now due for deletion, so they are emptied
  // before anything can read them. The QPointers would clear themselves only when their widgets
  // are really gone, so they are reset by hand.
  member_ticks_.clear();
  partner_ticks_.clear();
  count_ = nullptr;
  choice_ = nullptr;
  const std::string task = task_key_();
  QWidget* inner = make_box(task_area_, true, 0, 0, 6);
  // Everything for one task sits in this single box, so the next rebuild has one widget to remove.
  area->addWidget(inner);
  if (task == automation::TASK_ONE_TO_ONE) {
    render_o2o_extra_(inner);
  } else if (task == automation::TASK_REFERRAL) {
    render_cr_extra_(inner);
  } else {
    QLabel* note = make_text(inner, "感謝函(全自動):無額外設定 — 排程到時會處理所有待處理引薦。",
                             10, false, TEXT_SOFT, 600);
    note->setObjectName(QStringLiteral("thankYouNote"));
    box_of(inner)->addWidget(note);
  }
}

// The topic or template choice: the member's own labels, shown as they are, and a hint.
void ScheduleEditor::add_choice_row_(QWidget* area, const char* caption_text, const char* name,
                                     const std::vector<std::string>& labels,
                                     const std::string& current, const char* hint) {
  QWidget* row = make_box(area, false, 0, 0, 8);
  QLabel* caption = make_label(row, caption_text);
  choice_ = new LocalizedCombobox(row, labels, labels, 42);
  choice_->setObjectName(QString::fromLatin1(name));
  set_accessible_name(choice_, caption_text);
  caption->setBuddy(choice_);
  // The selection comes from the opened entry, so switching to another task and back brings up its
  // label again, not one picked in between.
  choice_->set(current);
  box_of(row)->addWidget(caption);
  box_of(row)->addWidget(choice_);
  box_of(row)->addStretch(1);
  box_of(area)->addWidget(row);
  box_of(area)->addWidget(make_text(area, hint, 9, false, TEXT_SOFT));
}

// The count line with a button that ticks every chapter member and one that clears every tick.
void ScheduleEditor::add_count_bar_(QWidget* area, const char* all_text, const char* all_name) {
  QWidget* bar = make_box(area, false, 0, 0, 8);
  count_ = make_text(bar, "", 10, true, TEXT);
  count_->setObjectName(QStringLiteral("scheduleTargetCount"));
  box_of(bar)->addWidget(count_);
  // The bar is built before the check boxes exist; the handlers go through the members at click
  // time and so find the lists filled. This button leaves partner ticks alone, while the clear
  // button empties both lists.
  QPushButton* all = make_button(bar, all_text, nullptr, [this] {
    for (auto& [name, check] : member_ticks_) check->setChecked(true);
    update_count_();
  });
  all->setObjectName(QString::fromLatin1(all_name));
  QPushButton* none = make_button(bar, "清除", nullptr, [this] {
    for (auto& [name, check] : member_ticks_) check->setChecked(false);
    for (auto& [key, check] : partner_ticks_) check->setChecked(false);
    update_count_();
  });
  none->setObjectName(QStringLiteral("clearButton"));
  box_of(bar)->addWidget(all);
  box_of(bar)->addWidget(none);
  box_of(bar)->addStretch(1);
  box_of(area)->addWidget(bar);
}

void ScheduleEditor::render_o2o_extra_(QWidget* area) {
  add_choice_row_(area, "主題內容:", "scheduleTopicCombo", choices_.topics, entry_.o2o_topic_label,
                  "(沒有? 到一對一 → 主題內容清單分頁新增)");
  add_count_bar_(area, "全選", "selectAllButton");
  box_of(area)->addWidget(member_grid_(area, entry_.o2o_targets));
  // Comes last because it needs the label from the count bar and the ticks from the grid.
  // One-to-one entries offer no partners, so the count is of members alone.
  update_count_();
}

void ScheduleEditor::render_cr_extra_(QWidget* area) {
  add_choice_row_(area, "引薦範本:", "scheduleTemplateCombo", choices_.templates,
                  entry_.cr_template_label, "(沒有? 到引薦單 → 範本分頁新增)");
  add_count_bar_(area, "全選分會內", "selectChapterButton");
  box_of(area)->addWidget(make_text(area, "分會內會員", 10, true, TEXT));
  box_of(area)->addWidget(member_grid_(area, entry_.cr_targets));
  if (!choices_.partners.empty()) add_partner_groups_(area);
  update_count_();
}

QWidget* ScheduleEditor::member_grid_(QWidget* parent, const std::vector<std::string>& ticked) {
  auto* grid_box = new QWidget(parent);
  grid_box->setObjectName(QStringLiteral("scheduleMemberGrid"));
  auto* grid = new QGridLayout(grid_box);
  grid->setContentsMargins(0, 0, 0, 0);
  int i = 0;
  for (const std::string& name : choices_.members) {
    QCheckBox* check = data_check(grid_box, name, contains(ticked, name));
    check->setObjectName(QStringLiteral("scheduleMember%1").arg(i));
    // Connected after the initial tick is set, so filling the grid does not recount once per name.
    connect(check, &QCheckBox::toggled, this, [this] { update_count_(); });
    member_ticks_.emplace_back(name, check);
    // Fills row by row: with four columns, the sixth name has i = 5 and lands in row 1, column 1.
    grid->addWidget(check, i / GRID_COLUMNS, i % GRID_COLUMNS);
    ++i;
  }
  return grid_box;
}

// Partners by chapter: the biggest groups first, then by the chapter's name.
void ScheduleEditor::add_partner_groups_(QWidget* area) {
  auto* line = new QFrame(area);
  line->setFrameShape(QFrame::HLine);
  box_of(area)->addWidget(line);
  box_of(area)->addWidget(make_text(area, "我的外分會夥伴", 10, true, ERROR));
  std::map<std::string, std::vector<automation::PartnerKey>> groups;
  // The map orders the chapters by name, and the stable sort below keeps that order among groups
  // of equal size. Chapters A with 2, B with 5 and C with 2 partners come out as B, A, C.
  for (const automation::PartnerKey& key : choices_.partners) groups[key[2]].push_back(key);
  std::vector<std::pair<std::string, std::vector<automation::PartnerKey>>> ordered(groups.begin(), groups.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return a.second.size() > b.second.size();
  });
  // One grid for every chapter, so that the columns line up from one group to the next.
  auto* grid_box = new QWidget(area);
  grid_box->setObjectName(QStringLiteral("schedulePartnerGrid"));
  auto* grid = new QGridLayout(grid_box);
  grid->setContentsMargins(0, 0, 0, 0);
  int row = 0;
  for (const auto& [chapter, partners] : ordered) {
    const std::string shown = chapter.empty() ? i18n::tr("(未填分會)") : chapter;
    QLabel* heading = make_text(grid_box, "", 10, false, TEXT_SOFT);
    set_data_text(heading, "  " + i18n::tr_format("{chapter}({n} 位)",
                                                  {{"chapter", shown},
                                                   {"n", std::to_string(partners.size())}}));
    // The heading spans all partner columns, and row then points at the first line of check boxes
    // below it.
    grid->addWidget(heading, row++, 0, 1, PARTNER_COLUMNS);
    int i = 0;
    for (const automation::PartnerKey& key : partners) {
      const bool ticked = std::find(entry_.cr_cross_targets.begin(), entry_.cr_cross_targets.end(),
                                    key) != entry_.cr_cross_targets.end();
      QCheckBox* check = data_check(grid_box, partner_text(key), ticked);
      // The number is the list's size before this partner is added, so it runs on across chapters
      // and each name stays distinct, while i restarts with each group to place the boxes.
      check->setObjectName(QStringLiteral("schedulePartner%1").arg(partner_ticks_.size()));
      connect(check, &QCheckBox::toggled, this, [this] { update_count_(); });
      partner_ticks_.emplace_back(key, check);
      grid->addWidget(check, row + i / PARTNER_COLUMNS, i % PARTNER_COLUMNS);
      ++i;
    }
    // Rounds up to whole rows so that the next heading starts below a part-filled one: four
    // partners take (4 + 2) / 3 = 2 rows, three take one.
    row += (i + PARTNER_COLUMNS - 1) / PARTNER_COLUMNS;
  }
  box_of(area)->addWidget(grid_box);
}

void ScheduleEditor::update_count_() {
  // The thank-you task has no count label.
  if (!count_) return;
  const auto ticked = [](const auto& list) {
    // Both lists hold pairs with the check box second, so one generic lambda counts members and
    // partners alike.
    return std::count_if(list.begin(), list.end(), [](const auto& p) { return p.second->isChecked(); });
  };
  const long n_in = ticked(member_ticks_);
  const long n_cross = ticked(partner_ticks_);
  const std::string text =
      n_cross > 0
          ? i18n::tr_format("對象({total} 已勾 / 分會內 {n_in} + 外分會 {n_cross}):",
                            {{"total", std::to_string(n_in + n_cross)},
                             {"n_in", std::to_string(n_in)},
                             {"n_cross", std::to_string(n_cross)}})
          : i18n::tr_format("對象({n} 已勾):", {{"n", std::to_string(n_in)}});
  set_data_text(count_, text);
}

std::optional<ScheduleEntry> ScheduleEditor::build_entry() {
  // Time is checked first and the days after it, and the first failure shows its box and ends the
  // attempt. A disabled entry may have no days but still needs a valid time.
  const std::optional<automation::TimeOfDay> time =
      automation::parse_schedule_time(core::text::trim(utf8(time_->text())));
  if (!time) {
    host_.show_box(BoxKind::Warning, "時間格式錯誤", "請輸入 HH:MM,例如 08:00");
    return std::nullopt;
  }
  // Starts blank instead of from entry_, so recipients and labels of a task no longer chosen are
  // not carried over.
  ScheduleEntry e;
  e.enabled = enabled_->isChecked();
  e.time = time;
  for (int day = 0; day < 7; ++day)
    if (weekdays_[static_cast<std::size_t>(day)]->isChecked()) e.weekdays.push_back(day);
  if (e.enabled && e.weekdays.empty()) {
    host_.show_box(BoxKind::Warning, "提醒", "啟用中的排程至少要選一天");
    return std::nullopt;
  }
  e.task = task_key_();
  // Members go to the list of the current task. The task area is rebuilt on each task change, so
  // the ticks belong to that task, and for thank-you entries there are none.
  for (const auto& [name, check] : member_ticks_)
    if (check->isChecked())
      (e.task == automation::TASK_ONE_TO_ONE ? e.o2o_targets : e.cr_targets).push_back(name);
  for (const auto& [key, check] : partner_ticks_)
    if (check->isChecked()) e.cr_cross_targets.push_back(key);
  // The thank-you task has no choice box, so the label is then empty and neither field below is
  // set.
  const std::string choice = choice_ ? choice_->get() : std::string();
  if (e.task == automation::TASK_ONE_TO_ONE) e.o2o_topic_label = choice;
  if (e.task == automation::TASK_REFERRAL) e.cr_template_label = choice;
  // The entry is written to a map and read back, so the opener gets it as from_map builds it, not
  // just with the fields set above.
  return ScheduleEntry::from_map(automation::entry_to_map(e));
}

void ScheduleEditor::save() {
  // When the check fails nothing is emitted, and the form keeps its contents for another try.
  if (std::optional<ScheduleEntry> entry = build_entry()) emit saved(*entry);
}

}  // namespace kestrano::app
