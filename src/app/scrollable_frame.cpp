/*
 * Shows a content widget through a canvas by moving it, so scrolling is a change of the content's
 * position and not of its painting. relayout() picks the content's width and height and sets the
 * bar ranges; bar changes then reach position_content(), which turns the bar values into a
 * negative offset. Canvas resizes and layout requests enter through eventFilter() and lead to
 * relayout(). The same filter is put on the whole application while the pointer is over the
 * canvas, so wheel events above nested widgets scroll the page, and focus changes scroll a newly
 * focused widget into view.
 */
#include "app/scrollable_frame.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "app/desktop_ui.h"

namespace kestrano::app {

// The sign flips because a positive delta means scrolling up, towards smaller bar values: 120
// gives -1 and -240 gives 2. Small trackpad deltas would divide to zero, so they count by size:
// vertically -30 gives 3, -3 gives 2 and -1 gives 1, while horizontally each of these gives 1.
std::optional<int> wheel_units(int delta, bool horizontal) {
  if (delta == 0) return std::nullopt;
  const int magnitude = std::abs(delta);
  if (magnitude >= 100) return -delta / 120;  // C++ division truncates toward zero
  const int direction = delta > 0 ? -1 : 1;
  if (horizontal) return direction;
  const int factor = magnitude >= 5 ? 3 : magnitude >= 2 ? 2 : 1;
  return direction * factor;
}

ContentColumn place_content_column(int canvas_width, int natural_width, int max_width,
                                   bool horizontal) {
  // Overflowing content is tested first and so ignores max_width: 1200 natural on a 1000 canvas
  // gives {0, 1200} and a horizontal range. Otherwise a maximum of 900 on that canvas gives {50,
  // 900}.
  if (horizontal && natural_width > canvas_width) return {0, natural_width};
  if (max_width > 0 && canvas_width > max_width) return {(canvas_width - max_width) / 2, max_width};
  return {0, canvas_width};
}

ScrollableFrame::ScrollableFrame(QWidget* parent) : ScrollableFrame(parent, Options{}) {}

ScrollableFrame::ScrollableFrame(QWidget* parent, Options options)
    : QWidget(parent), options_(options) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  canvas_ = new QWidget(this);
  set_role(canvas_, "App");
  canvas_->setAttribute(Qt::WA_StyledBackground, true);
  content_ = new QWidget(canvas_);
  set_role(content_, "App");
  content_->setAttribute(Qt::WA_StyledBackground, true);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  grid->addWidget(canvas_, 0, 0);
  grid->addWidget(vbar_, 0, 1);
  if (options_.horizontal) {
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    grid->addWidget(hbar_, 1, 0);
    connect(hbar_, &QScrollBar::valueChanged, this, [this] { position_content(); });
  }
  connect(vbar_, &QScrollBar::valueChanged, this, [this] { position_content(); });
  // The canvas reports size and pointer changes; the content reports when its own layout asks for
  // a new size.
  canvas_->installEventFilter(this);
  content_->installEventFilter(this);
  // A widget reached by the keyboard may sit outside the visible part of the page.
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { on_focus_changed(now); });
}

ScrollableFrame::~ScrollableFrame() {
  detach_wheel();
}

void ScrollableFrame::relayout() {
  // Resizing the content and changing the bars can raise events that lead back here; the flag
  // turns such a nested call into a no-op.
  if (laying_out_) return;
  laying_out_ = true;
  const int W = canvas_->width();
  const int H = canvas_->height();
  const QSize natural = content_->sizeHint().expandedTo(content_->minimumSizeHint());
  const ContentColumn column =
      place_content_column(W, natural.width(), options_.max_width, options_.horizontal);
  // Content never gets squeezed below what it needs: the page scrolls instead of clipping.
  const int needed =
      content_->hasHeightForWidth() ? content_->heightForWidth(column.width) : natural.height();
  int minimum = content_->minimumSizeHint().height();
  // A layout with wrapped texts needs more height at this width than its plain minimum says.
  if (QLayout* layout = content_->layout(); layout != nullptr && layout->hasHeightForWidth())
    minimum = std::max(minimum, layout->minimumHeightForWidth(column.width));
  // With H 600, a needed height of 900 and a minimum of 500, fit-to-view gives 600 and no
  // scrolling, the plain mode 900 and a range of 0 to 300.
  const int height = options_.fit_to_view ? std::max(H, minimum) : std::max(H, needed);
  content_->resize(column.width, height);
  vbar_->setRange(0, std::max(0, height - H));
  vbar_->setPageStep(std::max(1, H));
  // One wheel unit moves by this step, a tenth of the view but at least 20 pixels.
  vbar_->setSingleStep(std::max(20, H / 10));
  if (hbar_ != nullptr) {
    const int overflow = std::max(0, column.x + column.width - W);
    hbar_->setRange(0, overflow);
    hbar_->setPageStep(std::max(1, W));
    hbar_->setSingleStep(std::max(20, W / 10));
    hbar_->setVisible(overflow > 0);
  }
  // Kept on the widget because position_content() also runs on bar changes, when no column is
  // computed.
  content_->setProperty("_column_x", column.x);
  // Needed even when no bar value changed, since valueChanged then stays silent although the
  // column may have moved.
  position_content();
  laying_out_ = false;
}

void ScrollableFrame::on_focus_changed(QWidget* now) {
  // Scrolling between a press and its release would move the widget from under the pointer.
  if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
  reveal(now);
}

void ScrollableFrame::reveal(QWidget* widget) {
  if (widget == nullptr || !content_->isAncestorOf(widget)) return;
  // A little of what surrounds the widget shows too, so it does not sit on the very edge.
  constexpr int margin = 12;
  // Positions are in content coordinates, the same scale as the bar value. With a view of 600 at
  // value 0, a widget at y 700 and 30 high gives top 688 and bottom 742, so the bar goes to 142.
  const int top = widget->mapTo(content_, QPoint(0, 0)).y() - margin;
  const int bottom = top + widget->height() + 2 * margin;
  const int view = canvas_->height();
  const int shown = vbar_->value();
  if (top < shown || bottom - top > view)
    vbar_->setValue(top);
  else if (bottom > shown + view)
    vbar_->setValue(bottom - view);
}

void ScrollableFrame::position_content() {
  const int x = content_->property("_column_x").toInt() - (hbar_ ? hbar_->value() : 0);
  content_->move(x, -vbar_->value());
}

bool ScrollableFrame::scroll_units(int units, bool horizontal) {
  QScrollBar* bar = horizontal ? hbar_ : vbar_;
  // True means a bar took the units, even if it already stood at its end and nothing moved.
  if (bar == nullptr || units == 0) return false;
  bar->setValue(bar->value() + units * bar->singleStep());
  return true;
}

void ScrollableFrame::attach_wheel() {
  if (wheel_attached_) return;
  // A filter on the application sees a wheel event before the child under the pointer can use it.
  // The flag keeps installs and removals paired.
  qApp->installEventFilter(this);
  wheel_attached_ = true;
}

void ScrollableFrame::detach_wheel() {
  if (!wheel_attached_) return;
  qApp->removeEventFilter(this);
  wheel_attached_ = false;
}

bool ScrollableFrame::handle_wheel(QEvent* event) {
  auto* wheel = static_cast<QWheelEvent*>(event);
  const bool shift = wheel->modifiers().testFlag(Qt::ShiftModifier);
  const bool horizontal = shift && options_.horizontal;
  // Shift asks for sideways scrolling; without a horizontal bar the event is left to other
  // handlers.
  if (shift && !options_.horizontal) return false;
  const QPoint angle = wheel->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  const std::optional<int> units = wheel_units(delta, horizontal);
  if (!units) return false;
  scroll_units(*units, horizontal);
  return true;
}

bool ScrollableFrame::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest:
      // The content's own Resize is left out because relayout() causes it.
      if (watched == canvas_ || (watched == content_ && event->type() == QEvent::LayoutRequest))
        relayout();
      break;
    case QEvent::Enter:
      if (watched == canvas_) attach_wheel();
      break;
    case QEvent::Leave:
      if (watched == canvas_) detach_wheel();
      break;
    case QEvent::Wheel:
      // The application filter also sees events sent to window objects, which are not widgets;
      // skipping those keeps one turn of the wheel from counting there.
      if (wheel_attached_ && watched->isWidgetType()) return handle_wheel(event);
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrano::app
