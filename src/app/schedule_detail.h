#pragma once
// A schedule entry spelled out: time and days, the task and its recipients, topic or template,
// and when it runs next. Names, topics and templates are the member's data, shown as they are.
#include <QDialog>
#include <optional>

#include "automation/local_time.h"
#include "automation/schedule_entry.h"

namespace kestrano::app {

class PageHost;

// The light grey block of rows; `next` is the entry's next fire time.
QWidget* render_schedule_detail(QWidget* parent, const automation::ScheduleEntry& entry,
                                const std::optional<automation::LocalDateTime>& next);

// "排程明細": the block and a close button, above the main window.
class ScheduleDetailWindow : public QDialog {
  Q_OBJECT

 public:
  ScheduleDetailWindow(PageHost& host, const automation::ScheduleEntry& entry,
                       const std::optional<automation::LocalDateTime>& next);
};

}  // namespace kestrano::app
