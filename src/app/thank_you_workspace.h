#pragma once
// The thank-you workspace: the choice page, the automatic run, and the reviewed run (reading,
// review table, confirmation, sending). Every portal call goes through the portal service.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/background_work.h"
#include "app/review_table.h"
#include "app/thank_you_runs.h"
#include "portal/tracking_row.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace kestrano::app {

class LocalizedCombobox;
class PageHost;

class ThankYouWorkspace : public QWidget {
  Q_OBJECT

 public:
  // Opens on the choice page.
  explicit ThankYouWorkspace(PageHost& host, QWidget* parent = nullptr);
  ~ThankYouWorkspace() override;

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
  ReviewModel* review_model() const { return model_; }

 signals:
  // A run started on this workspace's panel, and its end (counts) or its interruption.
  void run_started();
  void run_finished(int ok, int fail);
  void run_failed(const QString& error);

 private:
  QWidget* new_page_();
  void show_run_page_(const std::string& eyebrow, const std::string& title,
                      const std::string& subtitle, bool back, int total);
  std::shared_ptr<BatchRun> begin_run_();
  std::function<void(RunCounts)> ending_(const std::shared_ptr<BatchRun>& run);
  ErrorHandler failing_(const std::shared_ptr<BatchRun>& run);
  void finish_run_(const std::shared_ptr<BatchRun>& run, int ok, int fail);
  void fail_run_(const std::shared_ptr<BatchRun>& run, const std::string& error);
  void add_end_buttons_(QWidget* page);
  void show_loading_result_(const std::string& text, const char* color);
  // Runs `then` right away, or after a yes when the review table holds edits.
  void leave_table_then_(const std::function<void()>& then);
  QWidget* build_defaults_panel_(QWidget* parent);
  QWidget* build_table_tools_(QWidget* parent);
  std::vector<ReviewRow> review_rows_(const std::vector<portal::TrackingRow>& rows) const;
  // The jobs of the ticked rows; nullopt (after its box) when an amount is wrong.
  std::optional<std::vector<ThankYouJob>> build_jobs_();

  PageHost& host_;
  QPointer<QWidget> page_;
  QPointer<ExecutionPanel> panel_;
  QPointer<ReviewModel> model_;
  QPointer<QLineEdit> defaults_amount_;
  QPointer<LocalizedCombobox> defaults_business_;
  QPointer<LocalizedCombobox> defaults_referral_;
  QPointer<QLineEdit> defaults_text_;
  QPointer<QWidget> loading_box_;
  QPointer<QLabel> loading_text_;
  QPointer<QProgressBar> loading_bar_;
  QPointer<QLabel> loading_hint_;
};

}  // namespace kestrano::app
