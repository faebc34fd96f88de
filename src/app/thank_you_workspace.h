#pragma once
// The thank-you workspace: the choice page, the automatic run, and the reviewed run (reading,
// review table, confirmation, sending). Every portal call goes through the shell's lane.
#include <QPointer>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/review_table.h"
#include "portal/thank_you_settings.h"
#include "portal/tracking_row.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kestrano::app {

class BNIApp;
class LocalizedCombobox;
struct ThankYouRun;

// One confirmed row of the reviewed run.
struct ThankYouJob {
  portal::TrackingRow row;
  portal::ThankYouOverrides overrides;
  bool relationship_only = false;
};

class ThankYouWorkspace {
 public:
  // Registers the dashboard card's opener.
  explicit ThankYouWorkspace(BNIApp& app);
  ~ThankYouWorkspace();

  void show_thank_you_submenu();
  void start_full_auto();
  void start_semi_auto();
  void render_semi_auto_form(std::vector<portal::TrackingRow> rows);
  void semi_select_all();
  void semi_select_none();
  void semi_invert_select();
  void semi_apply_defaults();
  void semi_submit_all();
  void semi_run_submit(std::vector<ThankYouJob> jobs);

  // Asked before the window closes: true when it may close (a running row is then finished
  // first and the run stops before the next one).
  bool confirm_close();
  // A run in progress ends before its next row (never between a submit and its confirmation).
  void stop_before_next_row();
  ReviewModel* review_model() const { return model_; }

 private:
  void show_run_page_(const std::string& eyebrow, const std::string& title,
                      const std::string& subtitle, bool back, int total);
  std::shared_ptr<ThankYouRun> begin_run_();
  void finish_run_(const std::shared_ptr<ThankYouRun>& run, int ok, int fail);
  void fail_run_(const std::shared_ptr<ThankYouRun>& run, const std::string& error);
  void add_end_buttons_(QWidget* page);
  void show_loading_result_(const std::string& text, const char* color);
  // Runs `then` right away, or after a yes when the review table holds edits.
  void leave_table_then_(const std::function<void()>& then);
  QWidget* build_defaults_panel_(QWidget* parent);
  QWidget* build_table_tools_(QWidget* parent);
  std::vector<ReviewRow> review_rows_(const std::vector<portal::TrackingRow>& rows) const;
  // The jobs of the ticked rows; nullopt (after its box) when an amount is wrong.
  std::optional<std::vector<ThankYouJob>> build_jobs_();

  BNIApp& app_;
  QPointer<ReviewModel> model_;
  QPointer<QLineEdit> defaults_amount_;
  QPointer<LocalizedCombobox> defaults_business_;
  QPointer<LocalizedCombobox> defaults_referral_;
  QPointer<QLineEdit> defaults_text_;
  QPointer<QWidget> loading_box_;
  QPointer<QLabel> loading_text_;
  QPointer<QProgressBar> loading_bar_;
  QPointer<QLabel> loading_hint_;
  std::shared_ptr<ThankYouRun> run_;
};

}  // namespace kestrano::app
