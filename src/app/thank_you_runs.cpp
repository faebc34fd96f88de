/*
 * Sends thank-you rows through the portal client one after another and reports each outcome to the
 * run's panel and the log. Both runs first make sure the tracking sheet is open, then submit,
 * strike the row's name from the run's unresolved list and count the result. The automatic run
 * fetches its own rows, while the reviewed run gets prepared jobs with overrides.
 */
#include "app/thank_you_runs.h"

#include <stdexcept>

#include "core/logging.h"

namespace kestrano::app {
namespace {

// One line per row in orvale.log, whatever the screen shows.
void log_row_outcome(int i, int total, bool ok, const std::string& name,
                     const std::string& reason) {
  logging::get(logging::GUI)
      ->info("感謝函 [{}/{}] {} {} {}", i, total, ok ? "✓" : "✗", name, reason);
}

}  // namespace

void ensure_tracking_sheet(portal::PortalClient& client, const std::shared_ptr<BatchRun>& run,
                           const std::string& failure) {
  if (client.is_on_tracking_sheet()) return;
  // The loading page passes a null run because it has no panel to log to.
  if (run) BatchRun::log(run, "切換到引薦追蹤表、點『開始』…");
  if (!client.enter_tracking_sheet().ok) throw std::runtime_error(failure);
}

RunCounts run_full_auto(portal::PortalClient& client, const std::shared_ptr<BatchRun>& run,
                        const portal::SubmitOptions& options) {
  ensure_tracking_sheet(client, run, "進引薦追蹤表失敗，請見 log");
  BatchRun::log(run, "抓取待處理清單…");
  const std::vector<portal::TrackingRow> rows = client.fetch_pending();
  const int total = static_cast<int>(rows.size());
  BatchRun::progress(run, 0, total);
  BatchRun::log(run, "共 {n} 筆待處理", {{"n", std::to_string(total)}});
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  // Must be in row order and set before the first submission: resolve_first is called once per row
  // and relies on that order.
  run->set_unresolved(std::move(names));
  RunCounts counts;
  for (int i = 1; i <= total; ++i) {
    // A stop takes effect between rows. A submission under way is finished and counted, and the
    // counts leave out the rows not reached.
    if (run->stop) break;
    const portal::TrackingRow& row = rows[static_cast<std::size_t>(i - 1)];
    BatchRun::log(run, "[{i}/{t}] 處理 {name}（{status}）",
                     {{"i", std::to_string(i)},
                      {"t", std::to_string(total)},
                      {"name", row.name},
                      {"status", row.status}});
    // An exception here leaves the loop before resolve_first, so this row's name stays among the
    // unresolved ones. A result that is not ok counts as a failure and the loop goes on.
    const portal::SubmitResult result = client.submit_one(row, {}, options);
    run->resolve_first();
    result.ok ? ++counts.ok : ++counts.fail;
    log_row_outcome(i, total, result.ok, row.name, result.reason);
    BatchRun::progress(run, i, total);
    BatchRun::log(run, result.ok ? "  → ✓ {name}" : "  → ✗ {name}", {{"name", row.name}});
    if (!result.ok && !result.reason.empty())
      BatchRun::log(run, "     原因：{reason}", {{"reason", result.reason}});
  }
  return counts;
}

RunCounts run_reviewed(portal::PortalClient& client, const std::shared_ptr<BatchRun>& run,
                       const std::vector<ThankYouJob>& jobs, const portal::SubmitOptions& options) {
  // The unresolved names are not set here; semi_run_submit fills them from the same jobs, in the
  // same order, before the task starts.
  ensure_tracking_sheet(client, run, "進引薦追蹤表失敗，請見 log");
  const int total = static_cast<int>(jobs.size());
  RunCounts counts;
  for (int i = 1; i <= total; ++i) {
    if (run->stop) break;
    const ThankYouJob& job = jobs[static_cast<std::size_t>(i - 1)];
    const std::string& name = job.row.name;
    BatchRun::log(run, "[{i}/{total}] 處理 {name}",
                     {{"i", std::to_string(i)}, {"total", std::to_string(total)}, {"name", name}});
    const portal::SubmitResult result = client.submit_one(job.row, job.overrides, options);
    run->resolve_first();
    std::string reason = result.reason;
    // Gives the log and the panel something to show for a failure without a reason; the automatic
    // run leaves the reason line out instead.
    if (!result.ok && reason.empty()) reason = "(原因不明 — 請查 logs/orvale.log 最後幾行)";
    result.ok ? ++counts.ok : ++counts.fail;
    log_row_outcome(i, total, result.ok, name, result.ok ? "" : reason);
    BatchRun::progress(run, i, total);
    BatchRun::log(run, result.ok ? "  → ✓ {name}" : "  → ✗ {name}", {{"name", name}});
    if (!result.ok) BatchRun::log(run, "     原因:{reason}", {{"reason", reason}});
  }
  return counts;
}

}  // namespace kestrano::app
