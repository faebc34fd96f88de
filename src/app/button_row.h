#pragma once
class QWidget;

namespace kestrano::app {

// A row of buttons (added with box_of()) that turns into a column while the room it gets is
// narrower than the buttons side by side: long languages keep every button whole.
QWidget* make_button_row(QWidget* parent, int spacing = 8);

}  // namespace kestrano::app
