/*
 * Passes a batch's log lines and progress to its panel through the GUI queue, and keeps the names
 * still open under a mutex.
 */
#include "app/batch_run.h"

#include "app/background_work.h"
#include "app/page_parts.h"

namespace kestrano::app {

void BatchRun::log(const std::shared_ptr<BatchRun>& run, std::string source_template,
                   i18n::FormatArgs args) {
  post_to_gui([run, source_template = std::move(source_template), args = std::move(args)] {
    run->append(i18n::tr_format(source_template, args));
  });
}

void BatchRun::progress(const std::shared_ptr<BatchRun>& run, int current, int total) {
  // The counters change at once on the caller's thread; the panel follows when its queued call
  // runs.
  run->done = current;
  run->total = total;
  post_to_gui([run, current, total] {
    if (run->panel) run->panel->update_progress(current, total);
  });
}

void BatchRun::append(const std::string& text) {
  if (panel) panel->append_log(text);
}

void BatchRun::set_unresolved(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(mutex_);
  unresolved_ = std::move(names);
}

// Drops the front name, so results must arrive in run order; an empty list stays empty.
void BatchRun::resolve_first() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!unresolved_.empty()) unresolved_.erase(unresolved_.begin());
}

std::vector<std::string> BatchRun::unresolved() {
  std::lock_guard<std::mutex> lock(mutex_);
  return unresolved_;
}

}  // namespace kestrano::app
