/*
 * Runs one batch of items through the portal service and shows each result on a panel. The
 * constructor prepares the panel and the shared run; start() hands over the batch, whose callback
 * logs each item and posts it to report_ on the GUI thread. The batch ends in end_ with its
 * results or in fail_ with an error. The callbacks share ownership of the run but hold the page
 * weakly, since it may be closed first.
 */
#include "app/batch_run_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/background_work.h"
#include "app/batch_run.h"
#include "app/page_host.h"
#include "app/page_parts.h"
#include "app/portal_service.h"
#include "app/widgets.h"
#include "core/logging.h"
#include "i18n/translator.h"
#include "portal/cross_chapter_match.h"

namespace kestrano::app {

// reported_ takes its size from the member items_, because the parameter has been moved from by
// then. items_ must therefore stay declared before reported_.
BatchRunPage::BatchRunPage(PageHost& host, BatchRunSpec spec, nlohmann::json items, Back back,
                           QWidget* parent)
    : QWidget(parent),
      host_(host),
      spec_(std::move(spec)),
      items_(std::move(items)),
      back_(std::move(back)),
      run_(std::make_shared<BatchRun>()),
      reported_(items_.size(), false) {
  setObjectName(QStringLiteral("batchRunPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QWidget* header = build_page_header(host_, this, spec_.eyebrow, "", spec_.subtitle);
  layout->addWidget(header);
  // The header was built with an empty title. refresh_language fills it in and does nothing while
  // title_ is null, so the label has to be found first.
  title_ = header->findChild<QLabel*>(QStringLiteral("pageTitle"));
  refresh_language();
  panel_ = new ExecutionPanel(this, static_cast<int>(items_.size()));
  run_->panel = panel_;
  run_->page = this;
  run_->total = static_cast<int>(items_.size());
  std::vector<std::string> names;
  for (const auto& item : items_) names.push_back(portal::item_text(item, "to_member"));
  run_->set_unresolved(std::move(names));
}

// The title carries the count, so it is formatted here rather than kept as a source.
void BatchRunPage::refresh_language() {
  if (title_)
    set_data_text(title_, i18n::tr_format(spec_.title, {{"total", std::to_string(items_.size())}}));
}

void BatchRunPage::start() {
  host_.track_run(run_);
  run_->append(i18n::tr(spec_.first_line));
  QPointer<BatchRunPage> self(this);
  auto run = run_;
  const std::string kind = spec_.kind;
  // The batch gets copies of the kind and the items, so its thread never reads the page's members.
  const nlohmann::json items = items_;
  // Posted from the batch's thread; the page may be gone by then, the run's log is not.
  auto progress = [self, run, label = spec_.log_label](int position, const std::string& member,
                                                       bool ok, const std::string& reason) {
    // Position, outcome, member and reason only: nothing the member typed into the items.
    logging::get(logging::GUI)
        ->info("{} [{}/{}] {} {}{}{}", label, position, run->total.load(), ok ? "✓" : "✗",
               member, reason.empty() ? "" : " ", reason);
    post_to_gui([self, position, member, ok, reason] {
      if (self) self->report_(position, member, ok, reason);
    });
  };
  host_.portal().run(
      [run, kind, items, progress](portal::PortalClient& client) {
        portal::BatchOptions options;
        // Asked only before an item starts: never between a submit and its confirmation.
        options.should_stop = [run] { return run->stop.load(); };
        // Any kind other than "referral" runs as a one-to-one batch.
        return kind == "referral" ? client.create_referral_batch(items, progress, options)
                                  : client.create_one2one_batch(items, progress, options);
      },
      &host_.portal(),
      [self, run](portal::BatchResult results) {
        // Set before the page is looked at, so that the run counts as over even when its page is
        // gone.
        run->finished = true;
        if (self) self->end_(results);
      },
      [self, run, host = &host_](const TaskError& error) {
        // Without the page there is no panel to write to, so the error is shown in a box by the
        // host instead.
        run->finished = true;
        if (self)
          self->fail_(error.message);
        else
          host->show_box(BoxKind::Error, "錯誤", error.message);
      },
      [run] { BatchRun::log(run, "等待目前的 BNI 工作完成…"); });
}

void BatchRunPage::report_(int position, const std::string& member, bool ok,
                           const std::string& reason) {
  const int total = run_->total.load();
  // Positions count from 1: position 3 marks reported_[2]. One outside the list marks nothing.
  // fail_ relies on these marks to tell which items were never answered.
  if (position >= 1 && position <= static_cast<int>(reported_.size()))
    reported_[static_cast<std::size_t>(position - 1)] = true;
  // Removes the first open name, whichever member was reported, so it depends on reports coming in
  // run order.
  run_->resolve_first();
  run_->done = position;
  if (panel_) panel_->update_progress(position, total);
  std::string line = "[" + std::to_string(position) + "/" + std::to_string(total) + "] " +
                     (ok ? "✓" : "✗") + " " + member;
  if (!ok && !reason.empty()) line += "\n     " + i18n::tr_format("原因:{reason}", {{"reason", reason}});
  run_->append(line);
}

void BatchRunPage::end_(const portal::BatchResult& results) {
  // Sending brought Chrome forward; the answer is read in this window.
  host_.bring_window_to_front();
  // Five results of which three went through give ok 3 and fail 2, and `failed` holds those two
  // items in result order.
  int ok = 0;
  std::vector<nlohmann::json> failed;
  for (const auto& r : results) {
    if (r.ok)
      ++ok;
    else
      failed.push_back(r.item);
  }
  const int fail = static_cast<int>(results.size()) - ok;
  run_->append("\n" + i18n::tr_format("完成:成功 {ok} 筆,失敗 {fail} 筆",
                                       {{"ok", std::to_string(ok)}, {"fail", std::to_string(fail)}}));
  emit finished(ok, fail);
  // Only a batch with at least one success and no failure goes straight to the dashboard. An empty
  // result, 0 and 0, gets the buttons below.
  if (fail == 0 && ok > 0) {
    host_.show_box(BoxKind::Information, "完成",
                   i18n::tr_format(spec_.done_message, {{"ok", std::to_string(ok)}}));
    host_.show_dashboard();
    return;
  }
  add_end_buttons_(failed);
}

// Whatever was not reported may or may not have reached the portal: it is never offered for
// sending again, only for checking.
void BatchRunPage::fail_(const std::string& error) {
  host_.bring_window_to_front();
  run_->append(i18n::tr_format("✗ 執行中斷：{e}", {{"e", error}}));
  // With four items and two reports, the last two are listed as unconfirmed.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (reported_[i]) continue;
    run_->append("  ? " + portal::item_text(items_[i], "to_member"));
    run_->append("     " + i18n::tr("未確認 — 請到 BNI 核對，勿直接重送"));
  }
  logging::get(logging::GUI)->warn("批次執行中斷: {}", error);
  host_.show_box(BoxKind::Error, "錯誤", error);
  emit finished(0, static_cast<int>(items_.size()));
  // The empty list means the way back ticks nothing for sending again.
  add_end_buttons_({});
}

void BatchRunPage::add_end_buttons_(const std::vector<nlohmann::json>& failed) {
  QWidget* row = make_box(this, false, 8, 8, 10);
  row->setObjectName(QStringLiteral("runEndButtons"));
  Back back = back_;
  // The button keeps its own copies of the callback and the list: `failed` refers to a caller's
  // object that is gone by the time of the click.
  QPushButton* again = make_button(row, spec_.back_label, nullptr, [back, failed] {
    if (back) back(failed);
  });
  again->setObjectName(QStringLiteral("backToWorkspaceButton"));
  PageHost* host = &host_;
  QPushButton* home = make_button(row, "回主畫面", nullptr, [host] { host->show_dashboard(); });
  home->setObjectName(QStringLiteral("backToDashboardButton"));
  box_of(row)->addWidget(again);
  box_of(row)->addWidget(home);
  box_of(row)->addStretch(1);
  qobject_cast<QBoxLayout*>(layout())->addWidget(row);
}

}  // namespace kestrano::app
