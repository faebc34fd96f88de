/*
 * Shows presets as a three-column grid of buttons, one page at a time, and emits the content and
 * key of the one clicked. Changing the entries or the page clamps the page number and then
 * rebuilds all the child widgets from the stored list. Member entries and built-in presets differ
 * in their labels: the first are elided and shown as they are, the second are wrapped and set
 * through set_text.
 */
#include "app/preset_picker.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>

#include "app/desktop_ui.h"
#include "app/localize.h"
#include "app/page_parts.h"
#include "app/widgets.h"

namespace kestrano::app {

PresetPicker::PresetPicker(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("presetPicker"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
}

int PresetPicker::pages() const {
  // Rounds up: if PAGE_SIZE were 9, 10 entries would give (10 + 8) / 9 = 2 pages. An empty list
  // still counts as one page, which keeps the clamps' upper bound at 0 or more.
  return std::max<int>(1, (static_cast<int>(entries_.size()) + PAGE_SIZE - 1) / PAGE_SIZE);
}

void PresetPicker::set_entries(std::vector<PresetEntry> entries) {
  entries_ = std::move(entries);
  // The current page survives a new list, and is pulled back only when the list has become too
  // short for it.
  page_ = std::clamp(page_, 0, pages() - 1);
  render_();
}

void PresetPicker::set_page(int page) {
  page_ = std::clamp(page, 0, pages() - 1);
  render_();
}

// Three to a row in a side panel: a smaller text and padding than the other buttons.
void PresetPicker::compact_(QPushButton* button) {
  set_role(button, "Quiet");
  button->setStyleSheet(QStringLiteral("QPushButton { font-size: 12pt; padding: 6px 8px; }"));
}

void PresetPicker::set_member_label_(QPushButton* button, const std::string& label) {
  // The member's own label is data, never translated; a very long one is shortened on the
  // button and read whole from its tooltip and accessible name.
  compact_(button);
  // Applies the style sheet's font now; otherwise the metrics below could measure the label in the
  // old font.
  button->ensurePolished();
  button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  const QString whole = qs(label);
  const QString shown =
      button->fontMetrics().elidedText(whole, Qt::ElideRight, MEMBER_LABEL_WIDTH);
  set_data_text(button, utf8(shown));
  if (shown != whole) button->setToolTip(whole);
  button->setAccessibleName(whole);
}

void PresetPicker::set_preset_label_(QPushButton* button, const std::string& source) {
  compact_(button);
  set_wrap_width(button, LINE_WIDTH);
  set_text(button, source);
  // A word longer than a column widens the columns instead of being cut.
  button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void PresetPicker::render_() {
  // takeAt hands over the layout item but not the widget it holds, so the two are disposed of
  // separately.
  while (QLayoutItem* item = layout()->takeAt(0)) {
    // A page button's click may still be running in it.
    if (QWidget* widget = item->widget()) retire_widget(widget);
    delete item;
  }
  auto* grid_host = new QWidget(this);
  auto* grid = new QGridLayout(grid_host);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  const int first = page_ * PAGE_SIZE;
  // The last page may be only partly filled.
  const int last = std::min<int>(first + PAGE_SIZE, static_cast<int>(entries_.size()));
  for (int i = first; i < last; ++i) {
    const PresetEntry& entry = entries_[static_cast<std::size_t>(i)];
    auto* button = new QPushButton(grid_host);
    // An empty key marks the member's own entry, which gets the star.
    if (entry.preset_key.empty())
      set_member_label_(button, "★ " + entry.label);
    else
      set_preset_label_(button, entry.label);
    // The number is the index in the whole list, not the position on the page.
    button->setObjectName(QStringLiteral("presetButton_%1").arg(i));
    button->setCursor(Qt::PointingHandCursor);
    // Copied into the lambda, so a click does not depend on entries_, which set_entries may have
    // replaced.
    const QString content = qs(entry.content), key = qs(entry.preset_key);
    connect(button, &QPushButton::clicked, this, [this, content, key] { emit applied(content, key); });
    // The fifth entry of a page has i - first = 4, which lands in row 1, column 1.
    grid->addWidget(button, (i - first) / 3, (i - first) % 3);
  }
  qobject_cast<QBoxLayout*>(layout())->addWidget(grid_host);
  if (pages() <= 1) return;
  QWidget* nav = make_box(this, false, 0, 0, 8);
  // The click reaches render_, which retires this very button while its handler is still running.
  QPushButton* previous = make_button(nav, "上一頁", "Quiet", [this] { set_page(page_ - 1); });
  previous->setObjectName(QStringLiteral("presetPreviousButton"));
  previous->setEnabled(page_ > 0);
  auto* position = new QLabel(nav);
  position->setObjectName(QStringLiteral("presetPageLabel"));
  position->setText(QStringLiteral("%1 / %2").arg(page_ + 1).arg(pages()));
  QPushButton* next = make_button(nav, "下一頁", "Quiet", [this] { set_page(page_ + 1); });
  next->setObjectName(QStringLiteral("presetNextButton"));
  next->setEnabled(page_ + 1 < pages());
  box_of(nav)->addWidget(previous);
  box_of(nav)->addWidget(position);
  box_of(nav)->addWidget(next);
  box_of(nav)->addStretch(1);
  qobject_cast<QBoxLayout*>(layout())->addWidget(nav);
}

}  // namespace kestrano::app
