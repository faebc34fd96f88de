/*
 * Draws the schedule list page by page and turns clicks on it into edits of the stored list.
 * shown_ holds the entries as last drawn, and the buttons carry positions in it. An edit goes
 * through ScheduleRunner::update_schedules, which hands over the stored list; the position is
 * changed only if its entry still equals the one the member saw. A successful write comes back as
 * schedules_changed, which redraws the list and then the status line, in that order because the
 * status line counts shown_.
 */
#include "app/schedule_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "app/desktop_ui.h"
#include "app/page_host.h"
#include "app/page_parts.h"
#include "app/palette.h"
#include "app/schedule_detail.h"
#include "app/schedule_editor.h"
#include "app/schedule_runner.h"
#include "app/widgets.h"
#include "automation/next_fire.h"
#include "core/logging.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using namespace palette;
using automation::ScheduleEntry;

// Column widths in characters: switch, summary, details, actions.
constexpr int COLUMN_CHARS[] = {6, 60, 6, 14};

// The style is bound to the object name, so the border stays on this frame and is not inherited by
// the widgets inside it.
QFrame* bordered_frame(QWidget* parent, const char* name) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; }")
                           .arg(QString::fromLatin1(name), SURFACE, BORDER));
  return frame;
}

// Rounds up, and an empty list still counts as one page: with 3 per page, 0 and 3 entries give 1,
// 4 entries give 2.
std::size_t page_count(std::size_t entries) {
  return std::max<std::size_t>(1, (entries + SCHEDULES_PER_PAGE - 1) / SCHEDULES_PER_PAGE);
}

}  // namespace

SchedulePage::SchedulePage(PageHost& host, ScheduleRunner& runner, QWidget* parent)
    : QWidget(parent), host_(host), runner_(runner) {
  setObjectName(QStringLiteral("schedulePage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 8, 0, 8);
  QFrame* frame = bordered_frame(this, "scheduleFrame");
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(14, 12, 14, 12);
  QWidget* head = make_box(frame, false);
  box_of(head)->addWidget(make_text(head, "排程清單", 18, true, TEXT));
  box_of(head)->addStretch(1);
  QPushButton* add = make_button(head, "+ 新增排程", nullptr, [this] { open_schedule_editor(); });
  add->setObjectName(QStringLiteral("addScheduleButton"));
  box_of(head)->addWidget(add);
  layout->addWidget(head);
  // A placeholder that gives render_schedule_list a widget to replace; the first call below swaps
  // it out.
  list_ = make_box(frame, true, 0, 6, 4);
  layout->addWidget(list_, 1);
  status_ = make_text(frame, "", 10, false, TEXT_MUTED);
  status_->setObjectName(QStringLiteral("scheduleListStatus"));
  layout->addWidget(status_);
  outer->addWidget(frame, 1);

  connect(&runner_, &ScheduleRunner::schedules_changed, this, [this] {
    render_schedule_list();
    update_next_fire_label();
  });
  // A tick can move the next run but does not by itself change the list, so only the status line
  // is renewed.
  connect(&runner_, &ScheduleRunner::ticked, this, [this] { update_next_fire_label(); });
  render_schedule_list();
  update_next_fire_label();
  // Reads shown_, which the render call above has filled. With no entry enabled the clock stays
  // off until one is switched on or saved.
  const bool any_enabled = std::any_of(shown_.begin(), shown_.end(),
                                       [](const ScheduleEntry& e) { return e.enabled; });
  if (any_enabled) runner_.ensure_schedule_loop();
}

// Takes the number unchecked; render_schedule_list pulls it back to the last page when the list
// has entries.
void SchedulePage::set_page(std::size_t page) {
  page_ = page;
  render_schedule_list();
}

void SchedulePage::render_schedule_list() {
  // This read can itself emit schedules_changed and so run this method again from inside. The
  // inner run sees no further change and finishes; list_ is therefore read only after the call, or
  // `old` would be the box the inner run has already replaced.
  shown_ = runner_.get_schedules();
  QWidget* old = list_;
  list_ = make_box(old->parentWidget(), true, 0, 6, 4);
  list_->setObjectName(QStringLiteral("scheduleList"));
  qobject_cast<QBoxLayout*>(old->parentWidget()->layout())->replaceWidget(old, list_);
  // A click inside the old box can be what led here, as with the pager buttons, so the box is
  // handed to retire_widget; a direct delete would destroy the button in the middle of its own
  // signal.
  retire_widget(old);
  QBoxLayout* rows = box_of(list_);
  if (shown_.empty()) {
    QLabel* empty = make_text(list_, "目前沒有排程。按右上『+ 新增排程』建立第一筆。", 11, false,
                              TEXT_MUTED);
    empty->setObjectName(QStringLiteral("scheduleEmpty"));
    rows->addWidget(empty);
    rows->addStretch(1);
    return;
  }
  const std::size_t pages = page_count(shown_.size());
  // The list may have shrunk since the last drawing: with 4 entries and page_ 1, deleting one
  // leaves a single page and page_ becomes 0.
  page_ = std::min(page_, pages - 1);
  // Headings and rows share one grid, so that each heading stands over its column.
  auto* table = new QWidget(list_);
  table->setObjectName(QStringLiteral("scheduleTable"));
  auto* grid = new QGridLayout(table);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  const char* headings[] = {"啟用", "排程內容", "明細", "操作"};
  for (int c = 0; c < 4; ++c) {
    QLabel* h = make_text(table, headings[c], 10, true, TEXT_MUTED);
    // Half the width of an M stands for one character, so 60 characters reserve 30 M widths.
    // Multiplying before dividing keeps the integer result from losing width.
    h->setMinimumWidth(h->fontMetrics().horizontalAdvance(QLatin1Char('M')) * COLUMN_CHARS[c] / 2);
    grid->addWidget(h, 0, c);
  }
  // Only the summary column takes up spare width; the others keep to what they need.
  grid->setColumnStretch(1, 1);
  // Entries keep their position in the whole list while grid rows start again on each page. With 5
  // entries on page_ 1, first is 3 and last is 5, so entry 3 lands in row 1, below the headings in
  // row 0.
  const std::size_t first = page_ * SCHEDULES_PER_PAGE;
  const std::size_t last = std::min(shown_.size(), first + SCHEDULES_PER_PAGE);
  for (std::size_t idx = first; idx < last; ++idx)
    add_row_(grid, static_cast<int>(idx - first) + 1, idx, shown_[idx]);
  rows->addWidget(table);
  rows->addStretch(1);
  rows->addWidget(build_pager_(list_, shown_.size()));
}

// The handlers capture idx by value, and it stays the position in the whole list, not the grid
// row. It is valid only for the list as drawn, which is why the edit and delete paths compare the
// entry again before acting.
void SchedulePage::add_row_(QGridLayout* grid, int row, std::size_t idx,
                            const ScheduleEntry& entry) {
  QWidget* table = grid->parentWidget();
  const std::string summary = automation::summarize_schedule(entry);
  QCheckBox* enabled = make_check(table, "", entry.enabled);
  enabled->setObjectName(QStringLiteral("scheduleEnabled%1").arg(idx));
  enabled->setAccessibleName(qs(i18n::tr("啟用") + " " + summary));
  // Connected after the box got its state, so drawing an enabled entry does not trigger a save.
  connect(enabled, &QCheckBox::toggled, this,
          [this, idx](bool on) { toggle_schedule_enabled(idx, on); });
  QLabel* text = make_text(table, "", 11, false, TEXT);
  set_data_text(text, summary);
  text->setObjectName(QStringLiteral("scheduleSummary%1").arg(idx));
  text->setWordWrap(true);
  QPushButton* detail = make_button(table, "▶", nullptr, [this, idx] { toggle_expand_schedule(idx); });
  detail->setObjectName(QStringLiteral("scheduleDetailButton%1").arg(idx));
  set_accessible_name(detail, "明細");
  QWidget* actions = make_box(table, false, 0, 0, 6);
  QPushButton* edit = make_button(actions, "編輯", nullptr, [this, idx] { open_schedule_editor(idx); });
  edit->setObjectName(QStringLiteral("scheduleEditButton%1").arg(idx));
  QPushButton* remove = make_button(actions, "刪除", nullptr, [this, idx] { delete_schedule(idx); });
  remove->setObjectName(QStringLiteral("scheduleDeleteButton%1").arg(idx));
  box_of(actions)->addWidget(edit);
  box_of(actions)->addWidget(remove);
  box_of(actions)->addStretch(1);
  grid->addWidget(enabled, row, 0);
  grid->addWidget(text, row, 1);
  grid->addWidget(detail, row, 2, Qt::AlignLeft);
  grid->addWidget(actions, row, 3);
}

// page_ counts from 0 and the label from 1. The buttons are disabled at either end, which keeps
// page_ - 1 from wrapping around at 0; with a single page both are disabled.
QWidget* SchedulePage::build_pager_(QWidget* parent, std::size_t count) {
  const std::size_t pages = page_count(count);
  QWidget* pager = make_box(parent, false, 0, 4, 8);
  pager->setObjectName(QStringLiteral("schedulePager"));
  box_of(pager)->addStretch(1);
  QPushButton* prev = make_button(pager, "上一頁", nullptr, [this] { set_page(page_ - 1); });
  prev->setObjectName(QStringLiteral("schedulePrevButton"));
  prev->setEnabled(page_ > 0);
  QLabel* where = make_text(pager, "", 10, false, TEXT_MUTED);
  where->setObjectName(QStringLiteral("schedulePageLabel"));
  set_data_text(where, std::to_string(page_ + 1) + " / " + std::to_string(pages));
  QPushButton* next = make_button(pager, "下一頁", nullptr, [this] { set_page(page_ + 1); });
  next->setObjectName(QStringLiteral("scheduleNextButton"));
  next->setEnabled(page_ + 1 < pages);
  box_of(pager)->addWidget(prev);
  box_of(pager)->addWidget(where);
  box_of(pager)->addWidget(next);
  box_of(pager)->addStretch(1);
  return pager;
}

// Compares the whole entry, not just the position. If the first of three different entries was
// removed elsewhere, position 1 now holds the former third entry and the check fails. An index
// outside either list fails too.
bool SchedulePage::still_shown_(const std::vector<ScheduleEntry>& entries,
                                const std::vector<ScheduleEntry>& drawn, std::size_t idx) {
  return idx < entries.size() && idx < drawn.size() && entries[idx] == drawn[idx];
}

// Redraws before showing the box, so the member already has the new list in view when asked to
// check again.
void SchedulePage::list_changed_elsewhere_() {
  render_schedule_list();
  update_next_fire_label();
  host_.show_box(BoxKind::Warning, "排程清單",
                 "排程清單已更新（可能由手機變更），請再確認一次。");
}

// Opens a separate window rather than unfolding the row. The next run is worked out once, at
// opening, and handed over as a value.
void SchedulePage::toggle_expand_schedule(std::size_t idx) {
  const std::vector<ScheduleEntry> entries = runner_.get_schedules();
  if (idx >= entries.size()) return;
  auto* window = new ScheduleDetailWindow(
      host_, entries[idx], automation::next_fire_time_for(entries[idx], runner_.local_now()));
  window->show();
}

void SchedulePage::toggle_schedule_enabled(std::size_t idx, bool enabled) {
  // A look at the file may redraw the list; the check is against what the member saw.
  const std::vector<ScheduleEntry> drawn = shown_;
  bool stale = false;
  try {
    // The callback gets the stored list, and returning false leaves it unwritten. It only sets a
    // flag when the entry differs; the message box waits until update_schedules has returned, so
    // the store's lock is not held while the member reads.
    runner_.update_schedules([&](std::vector<ScheduleEntry>& entries) {
      if (!still_shown_(entries, drawn, idx)) {
        stale = true;
        return false;
      }
      ScheduleEntry& entry = entries[idx];
      // The switch is set in raw and the entry rebuilt from it, so the typed fields and the map
      // agree.
      entry.raw["enabled"] = enabled;
      entry = ScheduleEntry::from_map(entry.raw);
      return true;
    });
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    // Nothing was stored, but the check box already shows the new state; redrawing puts it back.
    render_schedule_list();
    return;
  }
  if (stale) {
    list_changed_elsewhere_();
    return;
  }
  // Switching off leaves the timer running, and switching on again is harmless because the loop
  // starts only once.
  if (enabled) runner_.ensure_schedule_loop();
}

void SchedulePage::delete_schedule(std::size_t idx) {
  // Copied before get_schedules, which can redraw the list and overwrite shown_ with the new
  // entries.
  const std::vector<ScheduleEntry> drawn = shown_;
  const std::vector<ScheduleEntry> entries = runner_.get_schedules();
  // A position in neither list is ignored. One that is missing from just one of them means the
  // list changed, and still_shown_ below reports it.
  if (idx >= entries.size() && idx >= drawn.size()) return;
  if (!still_shown_(entries, drawn, idx)) {
    list_changed_elsewhere_();
    return;
  }
  const std::string question = i18n::tr_format(
      "刪除排程「{schedule}」?", {{"schedule", automation::summarize_schedule(entries[idx])}});
  if (host_.show_box(BoxKind::Question, "確認", question) != BoxAnswer::Yes) return;
  bool stale = false;
  try {
    runner_.update_schedules([&](std::vector<ScheduleEntry>& now) {
      // Checked a second time because the list can change while the question waits for its answer.
      if (!still_shown_(now, drawn, idx)) {
        stale = true;
        return false;
      }
      now.erase(now.begin() + static_cast<std::ptrdiff_t>(idx));
      return true;
    });
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    return;
  }
  if (stale) list_changed_elsewhere_();
}

// One editor at a time: a call while it is open only raises it, whatever idx asks for. editor_ is
// a QPointer, so it turns null by itself once the dialog is destroyed.
void SchedulePage::open_schedule_editor(std::optional<std::size_t> idx) {
  if (editor_) {
    editor_->raise();
    return;
  }
  ScheduleEntry entry;
  if (idx) {
    const std::vector<ScheduleEntry> drawn = shown_;
    const std::vector<ScheduleEntry> entries = runner_.get_schedules();
    if (*idx >= entries.size() && *idx >= drawn.size()) return;
    if (!still_shown_(entries, drawn, *idx)) {
      list_changed_elsewhere_();
      return;
    }
    entry = entries[*idx];
  } else {
    automation::ScheduleEntry fresh;
    fresh.enabled = true;
    fresh.time = automation::TimeOfDay{8, 0};
    fresh.weekdays = {0, 1, 2, 3, 4};
    fresh.task = automation::TASK_THANK_YOU;
    // The round trip through the map makes the new entry a product of from_map, like the one the
    // enable switch rebuilds.
    entry = ScheduleEntry::from_map(automation::entry_to_map(fresh));
  }
  editor_ = new ScheduleEditor(host_, entry, !idx.has_value(), load_schedule_choices(host_));
  // The closure keeps the entry as it was when the editor opened; save_from_editor_ compares
  // against that copy, since shown_ may be redrawn in the meantime.
  connect(editor_, &ScheduleEditor::saved, this,
          [this, idx, entry](const ScheduleEntry& saved) { save_from_editor_(idx, entry, saved); });
  editor_->show();
}

// A new entry is appended without a comparison; an edited one must still equal `before` at its
// position. On a failed write or a changed entry the method returns before accept(), so the editor
// keeps what was typed.
void SchedulePage::save_from_editor_(std::optional<std::size_t> idx, const ScheduleEntry& before,
                                     const ScheduleEntry& entry) {
  bool stale = false;
  try {
    runner_.update_schedules([&](std::vector<ScheduleEntry>& entries) {
      if (!idx) {
        entries.push_back(entry);
        return true;
      }
      if (*idx >= entries.size() || !(entries[*idx] == before)) {
        stale = true;
        return false;
      }
      entries[*idx] = entry;
      return true;
    });
  } catch (const std::exception& e) {
    host_.show_box(BoxKind::Error, "儲存設定失敗", e.what());
    return;
  }
  if (stale) {
    list_changed_elsewhere_();
    return;
  }
  if (editor_) editor_->accept();
  // Cleared at once, so the next open_schedule_editor call builds a new editor even if the
  // accepted dialog still exists.
  editor_ = nullptr;
  const std::vector<ScheduleEntry> entries = runner_.get_schedules();
  if (std::any_of(entries.begin(), entries.end(), [](const ScheduleEntry& e) { return e.enabled; }))
    runner_.ensure_schedule_loop();
}

// Works on shown_ without reading the store, so the list must be rendered first. The order of the
// cases matters: next_fire_time is asked only when an entry is enabled, and no result then means
// that none of them has a valid weekday.
void SchedulePage::update_next_fire_label() {
  if (!status_) return;
  const std::vector<ScheduleEntry>& entries = shown_;
  const auto count = entries.size();
  const auto active = static_cast<std::size_t>(std::count_if(
      entries.begin(), entries.end(), [](const ScheduleEntry& e) { return e.enabled; }));
  std::string text;
  const char* color = TEXT_MUTED;
  if (count == 0) {
    text = i18n::tr("尚無排程");
  } else if (active == 0) {
    text = i18n::tr_format("共 {count} 筆排程,皆未啟用", {{"count", std::to_string(count)}});
  } else if (const auto next = automation::next_fire_time(entries, runner_.local_now())) {
    text = i18n::tr_format("共 {count} 筆,啟用 {active} 筆。下次執行:{date}",
                           {{"count", std::to_string(count)},
                            {"active", std::to_string(active)},
                            {"date", automation::format_local_minute(*next)}});
    color = GREEN;
  } else {
    text = i18n::tr_format("共 {count} 筆,啟用 {active} 筆,但無有效星期",
                           {{"count", std::to_string(count)}, {"active", std::to_string(active)}});
    color = ERROR;
  }
  set_data_text(status_, text);
  status_->setStyleSheet(
      QStringLiteral("QLabel { color: %1; font-size: 10pt; }").arg(QString::fromLatin1(color)));
}

// Summaries and headings are put together while drawing, so a new language needs a full redraw.
void SchedulePage::refresh_language() {
  render_schedule_list();
  update_next_fire_label();
}

}  // namespace kestrano::app
