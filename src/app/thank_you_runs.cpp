#include "app/thank_you_runs.h"

#include <QApplication>
#include <stdexcept>

#include "core/logging.h"

namespace kestrano::app {
namespace {

void post(std::function<void()> call) {
  QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

// One line per row in orvale.log, whatever the screen shows.
void log_row_outcome(int i, int total, bool ok, const std::string& name,
                     const std::string& reason) {
  logging::get(logging::GUI)
      ->info("感謝函 [{}/{}] {} {} {}", i, total, ok ? "✓" : "✗", name, reason);
}

}  // namespace

void ThankYouRun::log(const std::shared_ptr<ThankYouRun>& run, std::string source_template,
                      i18n::FormatArgs args) {
  post([run, source_template = std::move(source_template), args = std::move(args)] {
    BNIApp::append_log_to(run->panel, i18n::tr_format(source_template, args));
  });
}

void ThankYouRun::progress(const std::shared_ptr<ThankYouRun>& run, int current, int total) {
  run->done = current;
  run->total = total;
  post([run, current, total] { BNIApp::update_progress_of(run->panel, current, total); });
}

void ThankYouRun::set_unresolved(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(mutex_);
  unresolved_ = std::move(names);
}

void ThankYouRun::resolve_first() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!unresolved_.empty()) unresolved_.erase(unresolved_.begin());
}

std::vector<std::string> ThankYouRun::unresolved() {
  std::lock_guard<std::mutex> lock(mutex_);
  return unresolved_;
}

void ensure_tracking_sheet(PortalSession& session, const std::shared_ptr<ThankYouRun>& run,
                           const std::string& failure) {
  if (session.is_on_tracking_sheet()) return;
  if (run) ThankYouRun::log(run, "切換到引薦追蹤表、點『開始』…");
  if (!session.enter_tracking_sheet().ok) throw std::runtime_error(failure);
}

RunCounts run_full_auto(PortalSession& session, const std::shared_ptr<ThankYouRun>& run) {
  ensure_tracking_sheet(session, run, "進引薦追蹤表失敗，請見 log");
  ThankYouRun::log(run, "抓取待處理清單…");
  const std::vector<portal::TrackingRow> rows = session.fetch_pending();
  const int total = static_cast<int>(rows.size());
  ThankYouRun::progress(run, 0, total);
  ThankYouRun::log(run, "共 {n} 筆待處理", {{"n", std::to_string(total)}});
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  run->set_unresolved(std::move(names));
  RunCounts counts;
  for (int i = 1; i <= total; ++i) {
    if (run->stop) break;
    const portal::TrackingRow& row = rows[static_cast<std::size_t>(i - 1)];
    ThankYouRun::log(run, "[{i}/{t}] 處理 {name}（{status}）",
                     {{"i", std::to_string(i)},
                      {"t", std::to_string(total)},
                      {"name", row.name},
                      {"status", row.status}});
    const portal::SubmitResult result = session.submit_one(row, {});
    run->resolve_first();
    result.ok ? ++counts.ok : ++counts.fail;
    log_row_outcome(i, total, result.ok, row.name, result.reason);
    ThankYouRun::progress(run, i, total);
    ThankYouRun::log(run, result.ok ? "  → ✓ {name}" : "  → ✗ {name}", {{"name", row.name}});
    if (!result.ok && !result.reason.empty())
      ThankYouRun::log(run, "     原因：{reason}", {{"reason", result.reason}});
  }
  return counts;
}

RunCounts run_reviewed(PortalSession& session, const std::shared_ptr<ThankYouRun>& run,
                       const std::vector<ThankYouJob>& jobs) {
  ensure_tracking_sheet(session, run, "進引薦追蹤表失敗，請見 log");
  const int total = static_cast<int>(jobs.size());
  RunCounts counts;
  for (int i = 1; i <= total; ++i) {
    if (run->stop) break;
    const ThankYouJob& job = jobs[static_cast<std::size_t>(i - 1)];
    const std::string& name = job.row.name;
    ThankYouRun::log(run, "[{i}/{total}] 處理 {name}",
                     {{"i", std::to_string(i)}, {"total", std::to_string(total)}, {"name", name}});
    const portal::SubmitResult result = session.submit_one(job.row, job.overrides);
    run->resolve_first();
    std::string reason = result.reason;
    if (!result.ok && reason.empty()) reason = "(原因不明 — 請查 logs/orvale.log 最後幾行)";
    result.ok ? ++counts.ok : ++counts.fail;
    log_row_outcome(i, total, result.ok, name, result.ok ? "" : reason);
    ThankYouRun::progress(run, i, total);
    ThankYouRun::log(run, result.ok ? "  → ✓ {name}" : "  → ✗ {name}", {{"name", name}});
    if (!result.ok) ThankYouRun::log(run, "     原因:{reason}", {{"reason", reason}});
  }
  return counts;
}

}  // namespace kestrano::app
