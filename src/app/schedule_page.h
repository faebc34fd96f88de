#pragma once
// The "自動排程" page: the paged schedule list with a switch, details, edit and delete per entry,
// "+ 新增排程", and the status line with the next run. Every change starts from the list as it
// is on disk; a position whose entry changed meanwhile (the phone) is not touched.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/localize.h"
#include "app/schedule_editor.h"
#include "automation/schedule_entry.h"

class QGridLayout;
class QLabel;

namespace kestrano::app {

class PageHost;
class ScheduleRunner;

inline constexpr std::size_t SCHEDULES_PER_PAGE = 3;

class SchedulePage : public QWidget, public Localizable {
  Q_OBJECT

 public:
  SchedulePage(PageHost& host, ScheduleRunner& runner, QWidget* parent = nullptr);

  void render_schedule_list();
  void toggle_expand_schedule(std::size_t idx);
  void toggle_schedule_enabled(std::size_t idx, bool enabled);
  void delete_schedule(std::size_t idx);
  // A new entry without `idx`.
  void open_schedule_editor(std::optional<std::size_t> idx = std::nullopt);
  void update_next_fire_label();

  std::size_t page() const { return page_; }
  void set_page(std::size_t page);
  ScheduleEditor* editor() const { return editor_; }
  void refresh_language() override;

 private:
  void add_row_(QGridLayout* grid, int row, std::size_t idx, const automation::ScheduleEntry& entry);
  QWidget* build_pager_(QWidget* parent, std::size_t count);
  // The entry at `idx` is still the one drawn; otherwise the list is redrawn with a notice.
  bool still_shown_(const std::vector<automation::ScheduleEntry>& entries,
                    const std::vector<automation::ScheduleEntry>& drawn, std::size_t idx);
  void list_changed_elsewhere_();
  void save_from_editor_(std::optional<std::size_t> idx, const automation::ScheduleEntry& before,
                         const automation::ScheduleEntry& entry);

  PageHost& host_;
  ScheduleRunner& runner_;
  std::size_t page_ = 0;
  // The list as drawn.
  std::vector<automation::ScheduleEntry> shown_;
  QPointer<QWidget> list_;
  QPointer<QLabel> status_;
  QPointer<ScheduleEditor> editor_;
};

}  // namespace kestrano::app
