/*
 * Builds a row widget whose box layout turns between horizontal and vertical as the row's width
 * changes. A RowWrapper, owned by the row, listens for its resize events and compares the new
 * width with what the buttons ask for side by side.
 */
#include "app/button_row.h"

#include <QBoxLayout>
#include <QEvent>
#include <QWidget>

namespace kestrano::app {
namespace {

class RowWrapper : public QObject {
 public:
  explicit RowWrapper(QWidget* row) : QObject(row), row_(row) { row->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == row_ && event->type() == QEvent::Resize) fit();
    return false;
  }

 private:
  // The width the buttons need side by side; spacers count for nothing.
  int side_by_side_width(QBoxLayout* layout) const {
    int width = 0, widgets = 0;
    for (int i = 0; i < layout->count(); ++i) {
      QWidget* widget = layout->itemAt(i)->widget();
      // A hidden button takes no room in the layout, so neither its width nor a gap is counted.
      if (widget == nullptr || widget->isHidden()) continue;
      width += widget->sizeHint().width();
      ++widgets;
    }
    const QMargins m = layout->contentsMargins();
    // Three 100-pixel buttons with spacing 8 and no margins need 316: a row 315 wide stacks them,
    // one of 316 does not.
    return width + std::max(0, widgets - 1) * layout->spacing() + m.left() + m.right();
  }

  void fit() {
    auto* layout = qobject_cast<QBoxLayout*>(row_->layout());
    if (layout == nullptr) return;
    const auto direction = row_->width() < side_by_side_width(layout) ? QBoxLayout::TopToBottom
                                                                      : QBoxLayout::LeftToRight;
    if (layout->direction() == direction) return;
    layout->setDirection(direction);
    // Left alignment keeps stacked buttons at their own width; the empty alignment clears it for
    // the horizontal row.
    for (int i = 0; i < layout->count(); ++i)
      if (layout->itemAt(i)->widget() != nullptr)
        layout->setAlignment(layout->itemAt(i)->widget(),
                             direction == QBoxLayout::TopToBottom ? Qt::AlignLeft : Qt::Alignment());
  }

  QWidget* row_;
};

}  // namespace

QWidget* make_button_row(QWidget* parent, int spacing) {
  auto* row = new QWidget(parent);
  auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  new RowWrapper(row);
  return row;
}

}  // namespace kestrano::app
