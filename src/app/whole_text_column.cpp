/*
 * Raises a column's minimum size to what its texts need, by watching the column's own resize and
 * layout events. The guard is a child of the column and is deleted with it.
 */
#include "app/whole_text_column.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace kestrano::app {
namespace {

class WholeTextGuard : public QObject {
 public:
  explicit WholeTextGuard(QWidget* column) : QObject(column), column_(column) {
    column->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == column_ && (type == QEvent::Resize || type == QEvent::LayoutRequest)) fit();
    return false;
  }

 private:
  void fit() {
    QLayout* layout = column_->layout();
    if (layout == nullptr) return;
    const int width = layout->totalMinimumSize().width();
    // Set only when it differs: a new minimum triggers another layout request, which comes back
    // here and would otherwise repeat.
    if (width != column_->minimumWidth()) column_->setMinimumWidth(width);
    if (!column_->hasHeightForWidth()) return;
    // Measured at the column's present width, so narrowing it makes the minimum height grow.
    const int height = column_->heightForWidth(column_->width());
    if (height > 0 && height != column_->minimumHeight()) column_->setMinimumHeight(height);
  }

  QWidget* column_;
};

}  // namespace

void keep_texts_whole(QWidget* column) {
  new WholeTextGuard(column);
}

}  // namespace kestrano::app
