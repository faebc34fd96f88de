#pragma once
// The execution screen of a referral or one-to-one batch: its header, the panel with one line
// per item, and the way back. Closing the window stops the batch before its next item.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class QLabel;

#include "app/localize.h"
#include "app/page_host.h"
#include "portal/batch_result.h"

namespace kestrano::app {

class ExecutionPanel;
class PageHost;
struct BatchRun;

struct BatchRunSpec {
  std::string kind;            // "referral" or "one_to_one"
  std::string log_label;       // "引薦" / "一對一": the item lines of orvale.log
  std::string eyebrow;         // header texts
  std::string title;           // with {total}
  std::string subtitle;
  std::string first_line;      // logged before the batch starts
  std::string back_label;      // "回開引薦" / "回一對一"
  std::string done_message;    // with {ok}, shown when every item went through
};

class BatchRunPage : public QWidget, public Localizable {
  Q_OBJECT

 public:
  // `back` reopens the workspace with the items that failed ticked again.
  using Back = std::function<void(const std::vector<nlohmann::json>& failed)>;
  BatchRunPage(PageHost& host, BatchRunSpec spec, nlohmann::json items, Back back,
               QWidget* parent = nullptr);

  // Runs the batch through the portal service (after the tasks before it).
  void start();
  const std::shared_ptr<BatchRun>& run() const { return run_; }

  void refresh_language() override;

 signals:
  void finished(int ok, int failed);

 private:
  void report_(int position, const std::string& member, bool ok, const std::string& reason);
  void end_(const portal::BatchResult& results);
  void fail_(const std::string& error);
  void add_end_buttons_(const std::vector<nlohmann::json>& failed);

  PageHost& host_;
  BatchRunSpec spec_;
  nlohmann::json items_;
  Back back_;
  QPointer<QLabel> title_;
  QPointer<ExecutionPanel> panel_;
  std::shared_ptr<BatchRun> run_;
  std::vector<bool> reported_;
};

// Shows the run page of a workspace's batch and starts it; its way back opens a new
// `Workspace` with exactly the failed items ticked.
template <typename Workspace>
void start_batch_page(PageHost& host, BatchRunSpec spec, const nlohmann::json& items) {
  PageHost* where = &host;
  auto* page = new BatchRunPage(host, std::move(spec), items,
                                [where](const std::vector<nlohmann::json>& failed) {
                                  auto* again = new Workspace(*where);
                                  where->show_page(again);
                                  again->tick_only(failed);
                                });
  host.show_page(page);
  page->start();
}

}  // namespace kestrano::app
