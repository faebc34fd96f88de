/*
 * Turns one schedule entry into a read-only block of caption and value rows, and wraps that block
 * in a dialog. render_schedule_detail picks the rows by the entry's task and sends them through
 * one Rows object, which appends each pair to a two-column grid. An empty recipient list or label
 * becomes a placeholder in the error colour instead of a blank value. The last row gives either
 * the next run or the reason there is none.
 */
#include "app/schedule_detail.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "app/language_switcher.h"
#include "app/localize.h"
#include "app/page_host.h"
#include "app/palette.h"
#include "app/widgets.h"
#include "i18n/choices.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using namespace palette;

// The separator goes in front of a name once there is output, so {A, B, C} gives "A、B、C" and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : "、") + name;
  return out;
}

std::string task_label(const std::string& key) {
  const auto& labels = i18n::schedule_tasks().label_by_key;
  const auto it = labels.find(key);
  // A key without a label is shown as it stands, so an entry with an unknown task still gets its
  // row.
  return it == labels.end() ? key : i18n::tr(it->second);
}

// Rows of a muted caption and a value. A value is a source text, or data (the member's names,
// topics and templates, a time) shown as it is.
class Rows {
 public:
  explicit Rows(QWidget* box) : box_(box), grid_(new QGridLayout(box)) {
    grid_->setContentsMargins(14, 10, 14, 10);
    grid_->setHorizontalSpacing(10);
    // The value column takes the spare width, which gives long values room before they wrap.
    grid_->setColumnStretch(1, 1);
  }
  void text(const char* caption, const char* source, const char* color = TEXT) {
    add_(make_text(box_, caption, 10, false, TEXT_MUTED), make_text(box_, source, 10, false, color));
  }
  void data(QLabel* caption, const std::string& value, const char* color = TEXT) {
    QLabel* shown = make_text(box_, "", 10, false, color);
    set_data_text(shown, value);
    add_(caption, shown);
  }
  void data(const char* caption, const std::string& value, const char* color = TEXT) {
    data(make_text(box_, caption, 10, false, TEXT_MUTED), value, color);
  }
  QWidget* box() const { return box_; }

 private:
  void add_(QLabel* caption, QLabel* value) {
    // Ten M widths in the caption's own font keep short captions equally wide; a longer one can
    // still widen the column.
    caption->setMinimumWidth(caption->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 10);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Read once for both cells: adding the caption makes the grid grow, so a second rowCount()
    // would put the value one row lower.
    const int row = grid_->rowCount();
    grid_->addWidget(caption, row, 0, Qt::AlignTop);
    grid_->addWidget(value, row, 1);
  }

  QWidget* box_;
  QGridLayout* grid_;
};

void add_recipients(Rows& rows, const std::vector<std::string>& names) {
  if (names.empty()) {
    rows.text("對象:", "(尚未勾選會員)", ERROR);
    return;
  }
  QLabel* caption = make_text(rows.box(), "", 10, false, TEXT_MUTED);
  // The number is filled in before the caption is set, so three names give a caption with 3 in
  // place of {n}.
  set_data_text(caption, i18n::tr_format("對象({n} 位):", {{"n", std::to_string(names.size())}}));
  rows.data(caption, joined(names));
}

void add_label(Rows& rows, const char* caption, const std::string& label) {
  if (label.empty())
    rows.text(caption, "(尚未設定)", ERROR);
  else
    rows.data(caption, label);
}

}  // namespace

QWidget* render_schedule_detail(QWidget* parent, const automation::ScheduleEntry& entry,
                                const std::optional<automation::LocalDateTime>& next) {
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("scheduleDetail"));
  // The selector names this frame because QLabel is itself a QFrame: a plain QFrame rule would
  // draw the border round every label inside too.
  box->setStyleSheet(QStringLiteral("QFrame#scheduleDetail { background: %1; border: 1px solid %2; }")
                         .arg(SURFACE_SUBTLE, BORDER));
  Rows rows(box);
  std::string days;
  const std::vector<std::string> shorts = i18n::weekday_short();
  // Each weekday is used as an index without a check, so it must lie within weekday_short(). The
  // days appear in the entry's own order.
  for (int day : entry.weekdays) days += shorts[static_cast<std::size_t>(day)];
  const std::string time = entry.time_text.empty() ? "--:--" : entry.time_text;
  rows.data("時間:", time + "  " + (days.empty() ? i18n::tr("無") : days));
  rows.data("任務:", task_label(entry.task));
  if (entry.task == automation::TASK_ONE_TO_ONE) {
    add_label(rows, "主題:", entry.o2o_topic_label);
    add_recipients(rows, entry.o2o_targets);
  } else if (entry.task == automation::TASK_REFERRAL) {
    add_label(rows, "範本:", entry.cr_template_label);
    add_recipients(rows, entry.cr_targets);
  } else if (entry.task == automation::TASK_THANK_YOU) {
    rows.text("範圍:", "狀態為「尚未聯絡」的引薦（查詢時直接用狀態篩選鎖定）");
  }
  // A next time wins over the enabled flag. Without one, a disabled entry is reported as such, and
  // an enabled one as having no valid weekday.
  if (next) {
    rows.data("下次執行:", automation::format_local_minute(*next), GREEN);
  } else if (!entry.enabled) {
    rows.text("狀態:", "已停用", TEXT_MUTED);
  } else {
    rows.text("狀態:", "無有效星期", ERROR);
  }
  return box;
}

ScheduleDetailWindow::ScheduleDetailWindow(PageHost& host, const automation::ScheduleEntry& entry,
                                           const std::optional<automation::LocalDateTime>& next)
    : QDialog(host.window()) {
  setObjectName(QStringLiteral("scheduleDetailWindow"));
  // Closing destroys the dialog, so it must be created with new and not used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  set_title(this, "排程明細");
  resize(760, 480);
  auto* layout = new QVBoxLayout(this);
  QWidget* top = make_box(this, false);
  box_of(top)->addStretch(1);
  box_of(top)->addWidget(new LanguageSwitcher(host, top));
  layout->addWidget(top);
  layout->addWidget(render_schedule_detail(this, entry, next));
  layout->addStretch(1);
  QPushButton* close_button = make_button(this, "關閉", nullptr, [this] { close(); });
  close_button->setObjectName(QStringLiteral("closeButton"));
  layout->addWidget(close_button, 0, Qt::AlignRight);
}

}  // namespace kestrano::app
