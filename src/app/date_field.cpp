#include "app/date_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/calendar_popup.h"
#include "app/localize.h"
#include "app/widgets.h"

namespace kestrano::app {

DateField::DateField(QWidget* parent, int width, bool multiple,
                     std::shared_ptr<const core::Clock> clock)
    : QWidget(parent),
      multiple_(multiple),
      clock_(clock ? std::move(clock) : core::system_clock()),
      edit_(new QLineEdit(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  edit_->setObjectName(QStringLiteral("dateFieldEdit"));
  set_accessible_name(edit_, "日期");
  // At least `width` characters of the field's font plus its style's padding and border; wider
  // when there is room, so that several dates show whole.
  edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QString(width, QLatin1Char('0'))) +
                         26);
  connect(edit_, &QLineEdit::textChanged, this, &DateField::changed);
  button_ =
      make_button(this, multiple_ ? "選擇多日" : "選擇日期", "Quiet", [this] { open_calendar(); });
  button_->setObjectName(QStringLiteral("dateFieldButton"));
  row->addWidget(edit_, 1);
  row->addWidget(button_);
}

std::string DateField::text() const {
  return utf8(edit_->text());
}

void DateField::set_text(const std::string& text) {
  edit_->setText(qs(text));
}

CalendarPopup* DateField::open_calendar() {
  if (popup_ == nullptr) {
    popup_ = new CalendarPopup(edit_, multiple_, clock_);
    popup_->setAttribute(Qt::WA_DeleteOnClose);
    // The member finishes the choice before going back to the form.
    popup_->setWindowModality(Qt::WindowModal);
  }
  popup_->show();
  popup_->raise();
  popup_->activateWindow();
  return popup_;
}

}  // namespace kestrano::app
