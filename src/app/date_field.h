#pragma once
// A date entry with a button that opens the month calendar on the same text. The text is a
// DD/MM/YYYY date, several joined by "、" when the field allows more than one; empty means
// today (the portal's own default date).
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "core/clock.h"

class QLineEdit;
class QPushButton;

namespace kestrano::app {

class CalendarPopup;

class DateField : public QWidget {
  Q_OBJECT

 public:
  // `width` is the entry's least width in characters; it widens with the space it is given.
  explicit DateField(QWidget* parent, int width = 14, bool multiple = false,
                     std::shared_ptr<const core::Clock> clock = core::system_clock());

  std::string text() const;
  void set_text(const std::string& text);
  bool multiple() const { return multiple_; }
  QLineEdit* edit() const { return edit_; }
  QPushButton* button() const { return button_; }

  // Shows the calendar for the current text (the open one again when there is one) and
  // returns it; it deletes itself when closed.
  CalendarPopup* open_calendar();

 signals:
  // The text changed, typed or written by the calendar.
  void changed(const QString& text);

 private:
  bool multiple_;
  std::shared_ptr<const core::Clock> clock_;
  QLineEdit* edit_;
  QPushButton* button_;
  QPointer<CalendarPopup> popup_;
};

}  // namespace kestrano::app
