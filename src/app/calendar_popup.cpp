/*
 * Shows a month grid in a dialog and writes the picked date or dates into a line edit as
 * dd/MM/yyyy text. The constructor reads the field, builds the widgets and opens the month of the
 * first chosen day, or today's. After that, clicks and keys change the selection, the focused day
 * or the shown month, and render() updates the cells from these. A single choice is written at
 * once and closes the dialog; with several, days are toggled and the field changes only on the
 * done button.
 */
#include "app/calendar_popup.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>

#include "app/localize.h"
#include "app/palette.h"
#include "app/widgets.h"
#include "i18n/translator.h"
#include "portal/one_to_one_utils.h"

namespace kestrano::app {
namespace {

// Six rows cover the longest case: 31 days starting on a Sunday need 6 + 31 = 37 cells, more than
// the 35 of five rows.
constexpr int WEEKS = 6;
constexpr const char* DATE = "calendarDate";
constexpr const char* STATE = "dayState";
constexpr const char* WEEKDAYS[] = {"一", "二", "三", "四", "五", "六", "日"};

QString style_sheet() {
  // The plain border has the surface colour: unseen, but it keeps its pixel, so days do not shift
  // when hover, focus or a state colours it.
  return QStringLiteral(
             "QDialog#calendarPopup { background: %1; }"
             "QLabel#calendarTitle { font-size: 14pt; font-weight: bold; color: %2; }"
             "QLabel[weekday=\"true\"] { font-size: 11pt; color: %3; }"
             "QPushButton[dayState] { font-size: 11pt; font-weight: normal; padding: 6px 0px;"
             " border: 1px solid %1; color: %2; background: %1; }"
             "QPushButton[dayState=\"plain\"]:hover { background: %4; border-color: %4; }"
             "QPushButton[dayState=\"today\"], QPushButton[dayState=\"today\"]:hover"
             " { color: %1; background: %5; border-color: %5; }"
             "QPushButton[dayState=\"selected\"], QPushButton[dayState=\"selected\"]:hover"
             " { color: %1; background: %6; border-color: %6; }"
             "QPushButton[dayState]:focus { border-color: %7; }")
      .arg(QLatin1String(palette::SURFACE), QLatin1String(palette::TEXT),
           QLatin1String(palette::TEXT_MUTED), QLatin1String(palette::SURFACE_ACTIVE),
           QLatin1String(palette::BRAND), QLatin1String(palette::GREEN),
           QLatin1String(palette::BLUE));
}

// Four digits of the day font, as wide as the weekday column above them.
int cell_width(const QWidget* widget) {
  QFont font = widget->font();
  // Same size as the weekday labels and day buttons in style_sheet(); change them together, or the
  // fixed width no longer suits the text.
  font.setPointSize(11);
  return QFontMetrics(font).horizontalAdvance(QStringLiteral("0000")) + 12;
}

QDate date_of(const std::string& canonical) {
  return QDate::fromString(qs(canonical), QStringLiteral("dd/MM/yyyy"));
}

std::string number(int value) {
  return std::to_string(value);
}

}  // namespace

CalendarPopup::CalendarPopup(QLineEdit* field, bool multiple,
                             std::shared_ptr<const core::Clock> clock)
    : QDialog(field != nullptr ? field->window() : nullptr),
      field_(field),
      multiple_(multiple),
      clock_(clock ? std::move(clock) : core::system_clock()) {
  setObjectName(QStringLiteral("calendarPopup"));
  set_title(this, multiple_ ? "選擇多個日期" : "選擇日期");
  setStyleSheet(style_sheet());
  if (field_ != nullptr) {
    try {
      for (const auto& text : portal::parse_one_to_one_dates(utf8(field_->text())))
        if (!text.empty()) selected_.insert(date_of(text));
    } catch (const std::invalid_argument&) {
      // An entry the member is still typing opens on the current month with nothing chosen.
      selected_.clear();
    }
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  // Fixed to its contents: not resizable, and it follows months of five or six weeks.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The build steps need the layout created above, which they fetch through layout(), and must
  // precede show_month(), whose render() uses title_ and cells_.
  build_head();
  build_grid();
  build_bottom();
  focus_day_ = selected_.empty() ? today() : *selected_.begin();
  show_month(focus_day_.year(), focus_day_.month());
  // The dialog is not shown yet; button_of() still finds the day because it asks for visibility
  // relative to the dialog.
  if (QPushButton* day = button_of(focus_day_)) day->setFocus();
}

QDate CalendarPopup::today() const {
  // Today comes from the clock given to the constructor, converted to the local date, so a
  // caller's clock decides which day is marked.
  const std::time_t now = std::chrono::system_clock::to_time_t(clock_->wall_now());
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now)).date();
}

std::string CalendarPopup::format_dates(const std::vector<QDate>& dates) {
  std::string joined;
  for (const QDate& d : dates) {
    if (!joined.empty()) joined += "、";
    // 5 March 2025 becomes 05/03/2025, the form date_of() reads; an empty list gives an empty
    // string.
    joined += utf8(QString::asprintf("%02d/%02d/%04d", d.day(), d.month(), d.year()));
  }
  return joined;
}

void CalendarPopup::build_head() {
  auto* row = new QHBoxLayout;
  auto* previous = make_button(this, "", "Quiet", [this] { turn_month(-1); });
  previous->setObjectName(QStringLiteral("calendarPrevMonth"));
  set_data_text(previous, "◀");
  set_accessible_name(previous, "上個月");
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("calendarTitle"));
  title_->setAlignment(Qt::AlignCenter);
  auto* next = make_button(this, "", "Quiet", [this] { turn_month(1); });
  next->setObjectName(QStringLiteral("calendarNextMonth"));
  set_data_text(next, "▶");
  set_accessible_name(next, "下個月");
  // Otherwise QDialog could make an arrow its default button, and Enter would turn the month.
  for (auto* button : {previous, next}) button->setAutoDefault(false);
  row->addWidget(previous);
  row->addWidget(title_, 1);
  row->addWidget(next);
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void CalendarPopup::build_grid() {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(2);
  const int width = cell_width(this);
  for (int column = 0; column < 7; ++column) {
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("calendarWeekday_%1").arg(column + 1));
    name->setProperty("weekday", true);
    name->setAlignment(Qt::AlignCenter);
    name->setFixedWidth(width);
    set_text(name, WEEKDAYS[column]);
    grid->addWidget(name, 0, column);
  }
  cells_.reserve(WEEKS * 7);
  for (int i = 0; i < WEEKS * 7; ++i) {
    auto* cell = new QPushButton(this);
    cell->setFlat(true);
    cell->setAutoDefault(false);
    cell->setCursor(Qt::PointingHandCursor);
    cell->setFixedWidth(width);
    // The day rules in the style sheet match on this property, so it is set before the first
    // polish; render() polishes again only when the value changes.
    cell->setProperty(STATE, QStringLiteral("plain"));
    cell->installEventFilter(this);
    // Cells are reused month after month: the date is read when the click comes.
    connect(cell, &QPushButton::clicked, this,
            [this, cell] { choose(cell->property(DATE).toDate()); });
    grid->addWidget(cell, 1 + i / 7, i % 7);
    cells_.push_back(cell);
  }
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);
}

void CalendarPopup::build_bottom() {
  auto* row = new QHBoxLayout;
  auto* today_button = make_button(this, "今天", "Quiet", [this] {
    const QDate now = today();
    if (!multiple_) {
      write_field(format_dates({now}));
      accept();
      return;
    }
    // With several dates the button works like a click on today's cell: it toggles the day, so
    // pressing it again takes today out.
    focus_day_ = now;
    show_month(now.year(), now.month());
    choose(now);
  });
  today_button->setObjectName(QStringLiteral("calendarToday"));
  row->addWidget(today_button);
  if (multiple_) {
    auto* clear = make_button(this, "清空", "Quiet", [this] {
      selected_.clear();
      render();
    });
    clear->setObjectName(QStringLiteral("calendarClear"));
    row->addWidget(clear);
    count_ = make_label(this, "", "Muted");
    count_->setObjectName(QStringLiteral("calendarCount"));
    row->addWidget(count_);
    row->addStretch(1);
    auto* done = make_button(this, "完成", "Success", [this] {
      write_field(format_dates(selected()));
      accept();
    });
    done->setObjectName(QStringLiteral("calendarDone"));
    // Enter on a day cell does not reach this default button: eventFilter() takes the key first to
    // toggle the day.
    done->setDefault(true);
    row->addWidget(done);
  } else {
    auto* clear = make_button(this, "清空(=今天)", "Quiet", [this] {
      write_field("");
      accept();
    });
    clear->setObjectName(QStringLiteral("calendarClear"));
    row->addWidget(clear);
    row->addStretch(1);
    auto* close = make_button(this, "關閉", nullptr, [this] { reject(); });
    close->setObjectName(QStringLiteral("calendarClose"));
    row->addWidget(close);
  }
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void CalendarPopup::show_month(int year, int month) {
  year_ = year;
  month_ = month;
  // The focused day keeps its number in the new month, as far as the month reaches.
  if (focus_day_.year() != year || focus_day_.month() != month) {
    const int days = QDate(year, month, 1).daysInMonth();
    // 31 January carried into February 2025 becomes the 28th, and stays 28 on the way to March. An
    // invalid focus day starts at the 1st.
    const int day = focus_day_.isValid() ? std::min(focus_day_.day(), days) : 1;
    focus_day_ = QDate(year, month, day);
  }
  render();
}

void CalendarPopup::turn_month(int months) {
  // Counting from the 1st keeps addMonths() from clamping the day; one month after December 2025
  // is January 2026.
  const QDate first = QDate(year_, month_, 1).addMonths(months);
  show_month(first.year(), first.month());
}

void CalendarPopup::render() {
  set_text(title_, i18n::format_template("{year} 年 {month} 月",
                                         {{"year", number(year_)}, {"month", number(month_)}}));
  const QDate first(year_, month_, 1);
  const int offset = first.dayOfWeek() - 1;  // Monday first
  const int days = first.daysInMonth();
  const QDate now = today();
  for (int i = 0; i < static_cast<int>(cells_.size()); ++i) {
    QPushButton* cell = cells_[i];
    // May 2025 starts on a Thursday, so offset is 3: cell 3 shows day 1, cell 33 shows day 31, and
    // the others are hidden.
    const int day = i - offset + 1;
    if (day < 1 || day > days) {
      cell->hide();
      cell->setObjectName(QString());
      // Clearing the date keeps an unused cell from answering with a day of the month shown
      // before; choose() and eventFilter() ignore invalid dates.
      cell->setProperty(DATE, QVariant());
      continue;
    }
    const QDate date(year_, month_, day);
    cell->setProperty(DATE, date);
    cell->setObjectName(QStringLiteral("calendarDay_%1").arg(day));
    cell->setText(QString::number(day));
    set_accessible_name(
        cell, i18n::format_template(
                  "{year} 年 {month} 月 {day} 日",
                  {{"year", number(year_)}, {"month", number(month_)}, {"day", number(day)}}));
    const QString state = selected_.contains(date) ? QStringLiteral("selected")
                          : date == now            ? QStringLiteral("today")
                                                   : QStringLiteral("plain");
    if (cell->property(STATE).toString() != state) {
      cell->setProperty(STATE, state);
      // Qt does not re-evaluate property selectors by itself when a property changes; without a
      // new polish the cell would keep its old colours.
      cell->style()->unpolish(cell);
      cell->style()->polish(cell);
      cell->update();
    }
    // Tab reaches one day, the focused one; the arrow keys move between days.
    cell->setFocusPolicy(date == focus_day_ ? Qt::StrongFocus : Qt::ClickFocus);
    cell->show();
  }
  update_count();
}

void CalendarPopup::update_count() {
  if (count_ != nullptr)
    set_text(count_, i18n::format_template("已選 {n} 天",
                                           {{"n", number(static_cast<int>(selected_.size()))}}));
}

QPushButton* CalendarPopup::button_of(const QDate& day) const {
  // Hidden cells are passed over; a day outside the shown month gives null, which callers must
  // check.
  for (QPushButton* cell : cells_)
    if (cell->isVisibleTo(this) && cell->property(DATE).toDate() == day) return cell;
  return nullptr;
}

void CalendarPopup::choose(const QDate& day) {
  if (!day.isValid()) return;
  if (!multiple_) {
    write_field(format_dates({day}));
    accept();
    return;
  }
  if (!selected_.erase(day)) selected_.insert(day);
  focus_day_ = day;
  render();
}

void CalendarPopup::move_focus(const QDate& day) {
  // Set before show_month(), which would otherwise carry the old day number over: Right on 31
  // January 2025 would land on 28 February, not on the 1st. The button is looked up last, because
  // render() gives the cells their new dates.
  focus_day_ = day;
  show_month(day.year(), day.month());
  if (QPushButton* cell = button_of(day)) cell->setFocus(Qt::OtherFocusReason);
}

void CalendarPopup::write_field(const std::string& text) {
  if (field_ != nullptr) field_->setText(qs(text));
}

// Handles keys on the day cells before the buttons see them. Returning true ends the event, so
// Space does not also click the button and toggle the day back. Anything else goes to the base
// class.
bool CalendarPopup::eventFilter(QObject* watched, QEvent* event) {
  auto* cell = qobject_cast<QPushButton*>(watched);
  if (cell == nullptr || event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  const QDate day = cell->property(DATE).toDate();
  if (!day.isValid()) return QDialog::eventFilter(watched, event);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
      move_focus(day.addDays(-1));
      return true;
    case Qt::Key_Right:
      move_focus(day.addDays(1));
      return true;
    case Qt::Key_Up:
      move_focus(day.addDays(-7));
      return true;
    case Qt::Key_Down:
      move_focus(day.addDays(7));
      return true;
    case Qt::Key_PageUp:
      // addMonths() clamps to the month's last day: 31 March 2025 goes to 28 February.
      move_focus(day.addMonths(-1));
      return true;
    case Qt::Key_PageDown:
      move_focus(day.addMonths(1));
      return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      choose(day);
      // With a single date choose() has already accepted the dialog; with several, keyboard focus
      // is put on the toggled day.
      if (multiple_) move_focus(day);
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

void CalendarPopup::keyPressEvent(QKeyEvent* event) {
  // Page keys turn the month from anywhere in the window; on a day they move that day.
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    turn_month(event->key() == Qt::Key_PageUp ? -1 : 1);
    return;
  }
  // Other keys keep QDialog's behaviour, among them Escape, which rejects the dialog and leaves
  // the field untouched.
  QDialog::keyPressEvent(event);
}

}  // namespace kestrano::app
