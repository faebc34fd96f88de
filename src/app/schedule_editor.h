#pragma once
// The modal editor of one schedule entry: on/off, time, task and weekdays, and for referral and
// one-to-one entries their recipients and template or topic. It works on a copy; "儲存" checks
// the time and the days and hands the new entry to whoever opened it.
#include <QDialog>
#include <QPointer>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "automation/schedule_entry.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace kestrano::app {

class LocalizedCombobox;
class PageHost;

// The member's own lists the editor offers.
struct ScheduleChoices {
  std::vector<std::string> members;
  std::vector<automation::PartnerKey> partners;
  std::vector<std::string> templates;
  std::vector<std::string> topics;
};
// From the member's referral and one-to-one sections.
ScheduleChoices load_schedule_choices(PageHost& host);

class ScheduleEditor : public QDialog {
  Q_OBJECT

 public:
  ScheduleEditor(PageHost& host, automation::ScheduleEntry entry, bool is_new,
                 ScheduleChoices choices);

  // The entry as the form says, or none after a warning box (the editor stays open).
  std::optional<automation::ScheduleEntry> build_entry();
  // "儲存": a valid entry goes out through `saved`; the opener closes the editor once written.
  void save();

 signals:
  void saved(const kestrano::automation::ScheduleEntry& entry);

 private:
  void build_task_area_();
  void add_choice_row_(QWidget* area, const char* caption, const char* name,
                       const std::vector<std::string>& labels, const std::string& current,
                       const char* hint);
  void add_count_bar_(QWidget* area, const char* all_text, const char* all_name);
  void render_o2o_extra_(QWidget* area);
  void render_cr_extra_(QWidget* area);
  QWidget* member_grid_(QWidget* parent, const std::vector<std::string>& ticked);
  void add_partner_groups_(QWidget* grid_parent);
  void update_count_();
  std::string task_key_() const;

  PageHost& host_;
  automation::ScheduleEntry entry_;
  ScheduleChoices choices_;
  QPointer<QCheckBox> enabled_;
  QPointer<QLineEdit> time_;
  QPointer<LocalizedCombobox> task_;
  std::vector<QCheckBox*> weekdays_;
  QPointer<QWidget> task_area_;
  QPointer<QLabel> count_;
  QPointer<LocalizedCombobox> choice_;
  std::vector<std::pair<std::string, QCheckBox*>> member_ticks_;
  std::vector<std::pair<automation::PartnerKey, QCheckBox*>> partner_ticks_;
};

}  // namespace kestrano::app
