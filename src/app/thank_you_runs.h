#pragma once
// The worker side of the thank-you runs: it drives the portal session and posts every log line
// and progress change to the panel the run started with.
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/bni_app.h"
#include "app/thank_you_workspace.h"
#include "i18n/translator.h"

class QPushButton;

namespace kestrano::app {

struct ThankYouRun {
  // GUI thread only.
  BNIApp::ExecutionPanel panel;
  QPointer<QWidget> page;
  QPointer<QPushButton> back;
  bool finished = false;
  // Shared with the worker.
  std::atomic<bool> stop{false};  // read between rows only, never inside one
  std::atomic<int> done{0};
  std::atomic<int> total{0};

  // Translated and written on the GUI thread, in the order posted.
  static void log(const std::shared_ptr<ThankYouRun>& run, std::string source_template,
                  i18n::FormatArgs args = {});
  static void progress(const std::shared_ptr<ThankYouRun>& run, int current, int total);

  void set_unresolved(std::vector<std::string> names);
  void resolve_first();
  std::vector<std::string> unresolved();

 private:
  std::mutex mutex_;
  std::vector<std::string> unresolved_;  // names still without a result, in run order
};

struct RunCounts {
  int ok = 0;
  int fail = 0;
};

// Opens the tracking sheet unless the browser shows it; throws `failure` when it cannot.
void ensure_tracking_sheet(PortalSession& session, const std::shared_ptr<ThankYouRun>& run,
                           const std::string& failure);
RunCounts run_full_auto(PortalSession& session, const std::shared_ptr<ThankYouRun>& run);
RunCounts run_reviewed(PortalSession& session, const std::shared_ptr<ThankYouRun>& run,
                       const std::vector<ThankYouJob>& jobs);

}  // namespace kestrano::app
