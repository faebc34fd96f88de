#pragma once
// The one-to-one workspace: the chapter's members as ticks, an activity topic that fills the
// location, the outline and table-talk tips, one or more dates, the cross-chapter partners and
// the saved topics; the batch records one meeting per person and date.
#include <QPointer>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/localize.h"
#include "core/config_store.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace kestrano::app {

class CrossChapterPartners;
class DateField;
class LocalizedCombobox;
class MemberChecklist;
class PageHost;
class RecordListTab;

class OneToOneWorkspace : public QWidget, public Localizable {
  Q_OBJECT

 public:
  // Builds the workspace from the saved sections (start_create_121); a member list is fetched
  // when none is saved. Nobody is ticked at first.
  explicit OneToOneWorkspace(PageHost& host, QWidget* parent = nullptr);

  void o2o_apply_topic_choice();
  void o2o_submit_batch();
  void o2o_run_batch(const nlohmann::json& items);
  void o2o_fetch_members();
  void o2o_save_current_as_topic();
  void o2o_remember_location(const std::string& location);

  MemberChecklist& members();
  CrossChapterPartners& partners();
  // The topic a schedule chose (by label), applied at once.
  void set_topic_choice(const std::string& label);
  void set_dates(const std::string& text);
  // After a batch with failures: exactly the failed members and partners are ticked.
  void tick_only(const std::vector<nlohmann::json>& items);

  void refresh_language() override;

 private:
  QWidget* build_main_tab_(QWidget* parent);
  QWidget* build_members_frame_(QWidget* parent);
  QWidget* build_side_tabs_(QWidget* parent);
  void refresh_topic_choices_();
  void refresh_locations_();
  void set_tips_(const std::string& tips);
  void status_(const std::string& text, const char* color);

  PageHost& host_;
  ConfigMap topics_ = ConfigMap::array();
  ConfigMap locations_ = ConfigMap::array();
  // The preset last applied and what it put in, while the fields still hold it.
  std::string generated_category_;
  std::string generated_location_;
  std::string generated_outline_;
  std::string tips_;
  QPointer<QTabWidget> side_tabs_;
  QPointer<MemberChecklist> members_;
  QPointer<CrossChapterPartners> partners_;
  QPointer<RecordListTab> topics_tab_;
  QPointer<LocalizedCombobox> topic_choice_;
  QPointer<QComboBox> location_;
  QPointer<DateField> dates_;
  QPointer<QPlainTextEdit> outline_;
  QPointer<QLabel> tips_label_;
  QPointer<QLabel> status_label_;
};

}  // namespace kestrano::app
