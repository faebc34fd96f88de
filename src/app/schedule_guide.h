#pragma once
// "排程示範精靈": the three steps of a first schedule, and a button that starts one.
#include <QDialog>
#include <functional>

namespace kestrano::app {

class PageHost;

class ScheduleGuide : public QDialog {
  Q_OBJECT

 public:
  // `add_schedule` opens the editor for a new entry.
  ScheduleGuide(PageHost& host, std::function<void()> add_schedule);
};

}  // namespace kestrano::app
