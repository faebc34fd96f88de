/*
 * Keeps the runs started on the window's panels and, when the window closes, asks about one
 * unfinished run but stops them all.
 */
#include "app/run_guard.h"

#include <QLabel>
#include <algorithm>

#include "app/batch_run.h"
#include "app/localize.h"
#include "app/page_host.h"
#include "app/page_parts.h"
#include "i18n/translator.h"

namespace kestrano::app {

void RunGuard::track(const std::shared_ptr<BatchRun>& run) {
  // Finished runs leave the list only here, so the other methods skip them themselves.
  std::erase_if(runs_, [](const auto& r) { return r->finished; });
  runs_.push_back(run);
}

bool RunGuard::running() const {
  for (const auto& run : runs_)
    if (!run->finished) return true;
  return false;
}

bool RunGuard::confirm_close(PageHost& host) {
  std::shared_ptr<BatchRun> run;
  for (const auto& r : runs_)
    if (!r->finished) run = r;
  // With several unfinished runs, the last one tracked supplies the counts.
  if (!run) return true;
  const std::string question = i18n::format_template(
      "工作仍在進行中（已完成 {done} / {total}）。現在關閉會在目前這一筆完成後停止，"
      "已完成的結果已寫入 orvale.log。確定要關閉嗎？",
      {{"done", std::to_string(run->done.load())}, {"total", std::to_string(run->total.load())}});
  if (host.show_box(BoxKind::Question, "關閉程式", question) != BoxAnswer::Yes) return false;
  stop_all();
  if (run->panel) {
    set_text(run->panel->label(), "正在完成目前這一筆後關閉…");
    // repaint() draws at once instead of waiting for the event loop.
    run->panel->label()->repaint();
  }
  return true;
}

void RunGuard::stop_all() {
  for (const auto& run : runs_)
    if (!run->finished) run->stop = true;
}

}  // namespace kestrano::app
