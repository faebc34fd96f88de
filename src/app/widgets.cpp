#include "app/widgets.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <algorithm>

#include "app/desktop_ui.h"
#include "app/localize.h"

namespace kestrano::app {
namespace {
constexpr const char* WRAP = "_wrap_length";

// A wrapping label laid out at most `maximumWidth` wide: its height must be measured at the
// width it will really have, not at the wider space the layout offers.
class WrapLabel : public QLabel {
 public:
  using QLabel::QLabel;
  int heightForWidth(int width) const override {
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
  }
};

QLabel* new_label(QWidget* parent, int wrap) {
  return wrap > 0 ? new WrapLabel(parent) : new QLabel(parent);
}

void apply_wrap(QLabel* label, int wrap) {
  if (wrap <= 0) return;
  label->setWordWrap(true);
  label->setProperty(WRAP, wrap);
  label->setMaximumWidth(wrap);
}
}  // namespace

QLabel* make_label(QWidget* parent, const std::string& source, const char* role, int wrap) {
  QLabel* label = new_label(parent, wrap);
  if (role != nullptr) set_role(label, role);
  set_text(label, source);
  apply_wrap(label, wrap);
  return label;
}

QLabel* make_text(QWidget* parent, const std::string& source, int point_size, bool bold,
                  const char* color, int wrap) {
  QLabel* label = new_label(parent, wrap);
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2pt; font-weight: %3; }")
                           .arg(QString::fromLatin1(color))
                           .arg(point_size)
                           .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal")));
  set_text(label, source);
  apply_wrap(label, wrap);
  return label;
}

QPushButton* make_button(QWidget* parent, const std::string& source, const char* role,
                         std::function<void()> on_click) {
  auto* button = new QPushButton(parent);
  if (role != nullptr) set_role(button, role);
  set_text(button, source);
  button->setCursor(Qt::PointingHandCursor);
  if (on_click) QObject::connect(button, &QPushButton::clicked, button, std::move(on_click));
  return button;
}

LinkLabel::LinkLabel(QWidget* parent, const std::string& source, const char* color, int point_size,
                     std::function<void()> on_click)
    : QLabel(parent), on_click_(std::move(on_click)) {
  setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2pt; text-decoration: underline; }")
                    .arg(QString::fromLatin1(color))
                    .arg(point_size));
  setCursor(Qt::PointingHandCursor);
  set_text(this, source);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
      on_click_)
    on_click_();
  QLabel::mouseReleaseEvent(event);
}

QWidget* make_box(QWidget* parent, bool vertical, int margin_x, int margin_y, int spacing,
                  const char* role) {
  auto* box = new QWidget(parent);
  if (role != nullptr) {
    set_role(box, role);
    box->setAttribute(Qt::WA_StyledBackground, true);
  }
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box))
                                : static_cast<QBoxLayout*>(new QHBoxLayout(box));
  layout->setContentsMargins(margin_x, margin_y, margin_x, margin_y);
  layout->setSpacing(spacing);
  return box;
}

QBoxLayout* box_of(QWidget* box) {
  return qobject_cast<QBoxLayout*>(box->layout());
}

int starting_wrap_length(const QLabel* label) {
  return label->property(WRAP).toInt();
}

}  // namespace kestrano::app
