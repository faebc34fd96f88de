#pragma once
// The month calendar a date field opens: one date that is written as soon as it is picked, or
// several that are written together by "完成". Any other way of closing leaves the field as
// it was.
#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrano::app {

class CalendarPopup : public QDialog {
  Q_OBJECT

 public:
  // Reads the field's dates now (DD/MM/YYYY, several joined by "、"); an unreadable text
  // selects nothing. The window is transient for the field's window.
  CalendarPopup(QLineEdit* field, bool multiple,
                std::shared_ptr<const core::Clock> clock = core::system_clock());

  bool multiple() const { return multiple_; }
  // The local date of the clock's wall time.
  QDate today() const;
  int shown_year() const { return year_; }
  int shown_month() const { return month_; }
  // Ascending.
  std::vector<QDate> selected() const { return {selected_.begin(), selected_.end()}; }
  // The day the arrow keys move and Space or Return acts on.
  QDate focus_day() const { return focus_day_; }

  void show_month(int year, int month);
  // Months forward (positive) or back, across year ends.
  void turn_month(int months);

  // DD/MM/YYYY each, in the given order, joined by "、": what the field receives.
  static std::string format_dates(const std::vector<QDate>& dates);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build_head();
  void build_grid();
  void build_bottom();
  void render();
  void choose(const QDate& day);
  void move_focus(const QDate& day);
  QPushButton* button_of(const QDate& day) const;
  void write_field(const std::string& text);
  void update_count();

  QPointer<QLineEdit> field_;
  bool multiple_;
  std::shared_ptr<const core::Clock> clock_;
  std::set<QDate> selected_;
  int year_ = 0;
  int month_ = 0;
  QDate focus_day_;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  // Six weeks of seven cells; cells outside the month shown stay hidden.
  std::vector<QPushButton*> cells_;
};

}  // namespace kestrano::app
