/*
 * Builds the labels, buttons, headings and boxes that pages are put together from, as children of
 * the given parent. Source texts go through set_text() and optional roles through set_role(). A
 * label with a positive wrap length is capped at that width and carries the number as a property,
 * which starting_wrap_length() reads back. make_box() returns a widget that already has its
 * layout, and box_of() gets that layout for adding children.
 */
#include "app/widgets.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>

#include "app/desktop_ui.h"
#include "app/localize.h"
#include "app/palette.h"

namespace kestrano::app {
namespace {
constexpr const char* WRAP = "_wrap_length";

// A wrapping label laid out at most `maximumWidth` wide: its height must be measured at the
// width it will really have, not at the wider space the layout offers.
class WrapLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // With a maximum width of 300 and 500 offered, the text is measured at 300. Measured at 500 it
  // might need one line fewer, and the last line would be cut off.
  int heightForWidth(int width) const override {
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
  }
};

// Only picks the class; the width limit that WrapLabel measures by is set afterwards in
// apply_wrap().
QLabel* new_label(QWidget* parent, int wrap) {
  return wrap > 0 ? new WrapLabel(parent) : new QLabel(parent);
}

// A wrap of 0 or less leaves the label unwrapped and without the property, which
// starting_wrap_length() then reports as 0.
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

QGroupBox* make_group(QWidget* parent, const std::string& title, const char* name) {
  auto* box = new QGroupBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(box);
  // The title is a label in the layout, not the QGroupBox's own title, so it can wrap. Its object
  // name is derived from the box's: "figures" gives "figuresTitle".
  layout->addWidget(make_heading(box, title, name));
  return box;
}

// QTabWidget keeps its pages in an inner QStackedWidget, so a page created with that as its parent
// already sits where addTab() would move it. The search covers direct children only, or it could
// find a stack inside one of the pages. Without a stack the tab widget itself serves.
QWidget* tab_page_parent(QTabWidget* tabs) {
  auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
  return stack != nullptr ? static_cast<QWidget*>(stack) : tabs;
}

QLabel* make_heading(QWidget* box, const std::string& title, const char* box_name) {
  // Wraps only when the box is narrower than the heading.
  QLabel* heading = make_label(box, title);
  heading->setWordWrap(true);
  heading->setObjectName(QString::fromLatin1(box_name) + QStringLiteral("Title"));
  heading->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
  return heading;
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
  // An empty on_click stays unconnected, since calling an empty std::function throws.
  if (on_click) QObject::connect(button, &QPushButton::clicked, button, std::move(on_click));
  return button;
}

LinkButton::LinkButton(QWidget* parent, const std::string& source, const char* color,
                       int point_size, std::function<void()> on_click)
    : QPushButton(parent) {
  // A transparent border keeps the size when the focus border shows.
  setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: %2pt; font-weight: normal; "
                               "text-decoration: underline; background: transparent; "
                               "border: 1px solid transparent; padding: 1px 2px; }"
                               "QPushButton:focus { border-color: %3; }"
                               "QPushButton:hover, QPushButton:pressed { background: transparent; }")
                    .arg(QString::fromLatin1(color))
                    .arg(point_size)
                    .arg(QString::fromLatin1(palette::BLUE)));
  setFlat(true);
  // Push buttons in a dialog are auto-default unless told otherwise, and a link could then take a
  // Return meant for the dialog's real default button.
  setAutoDefault(false);
  // Tab has to reach the link, or neither the focus border nor keyPressEvent() would come into
  // play.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  set_text(this, source);
  set_accessible_name(this, source);
  if (on_click) connect(this, &QPushButton::clicked, this, std::move(on_click));
}

// Space presses every push button; Return does so only for a dialog's default one.
void LinkButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Shows the button pressed for a moment and then emits clicked, as a mouse click does. The
    // event is not passed on, so the same key does not also press a dialog's default button.
    animateClick();
    return;
  }
  QPushButton::keyPressEvent(event);
}

// margin_x applies left and right, margin_y top and bottom: 12 and 4 give 12, 4, 12, 4.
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

// Null when the box has no layout or one of another kind, such as a grid.
QBoxLayout* box_of(QWidget* box) {
  return qobject_cast<QBoxLayout*>(box->layout());
}

int starting_wrap_length(const QLabel* label) {
  return label->property(WRAP).toInt();
}

}  // namespace kestrano::app
