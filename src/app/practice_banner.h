#pragma once
class QWidget;

namespace kestrano::app {

// The strip above every screen of a practice run.
QWidget* practice_banner(QWidget* parent);

}  // namespace kestrano::app
