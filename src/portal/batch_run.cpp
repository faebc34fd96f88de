// The loop of a referral or one-to-one batch.
#include "portal/batch_run.h"

#include "portal/cross_chapter_match.h"
#include "portal/cross_chapter_search.h"
#include "webdriver/errors.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

// A dry run leaves no filled form behind.
void close_form(Session& session, FormFiller& forms, const BatchPlan& plan) {
  // Runs after the results are complete, so a failure to close is only logged and cannot cost the
  // caller those results.
  try {
    if (plan.is_form_open()) click_form_button(session, forms, source_marker(plan.kind), "關閉");
  } catch (const std::exception& e) {
    session.logger()->warn("關閉{}表單失敗: {}", plan.label, e.what());
  }
}

}  // namespace

// Each early exit passes the remaining items through `finish`, so results stay in item order and
// line up with `items`. A form that does not open returns before `summary` is called.
BatchResult run_batch(Session& session, FormFiller& forms, PressJournal& journal,
                      const BatchPlan& plan, const json& items, const BatchProgress& progress,
                      const BatchOptions& options) {
  BatchResult results;
  const int count = static_cast<int>(items.size());
  // The order matters to listeners: `after_item` first, then the stored result, then the progress
  // report.
  const auto finish = [&](const json& item, int position, const Outcome& outcome) {
    if (plan.after_item) plan.after_item(position, outcome);
    results.push_back({item, outcome.ok, outcome.reason});
    report_progress(progress, position, item_text(item, "to_member"), outcome.ok, outcome.reason);
  };
  if (!plan.open_form()) {
    session.logger()->error("{}", plan.not_open_reason);
    for (int i = 0; i < count; ++i) finish(items[i], i + 1, Outcome::failure(plan.not_open_reason));
    return results;
  }
  const std::string email = session_email(session);
  for (int i = 0; i < count; ++i) {
    const json& item = items[i];
    // With five items and a stop seen at i = 2, items 3, 4 and 5 get STOPPED_REASON while the
    // results of 1 and 2 stay.
    if (options.should_stop && options.should_stop()) {
      session.logger()->warn("{}批次在第 {} 筆前停止", plan.label, i + 1);
      for (int j = i; j < count; ++j) finish(items[j], j + 1, Outcome::failure(STOPPED_REASON));
      break;
    }
    // A partner's namesakes in other chapters are other people.
    std::string member = item_text(item, "to_member");
    // The chapter goes into the journal key only: "Ana" with cc_chapter "North" is keyed as "Ana
    // North", while progress still reports "Ana".
    if (item_flag(item, "is_cross_chapter", false)) member += " " + item_text(item, "cc_chapter");
    // Each item gets a new ItemPress, so the one-press limit starts afresh with every item.
    BatchItem run{
        item, i + 1, i + 1 == count,
        ItemPress(session, forms, journal, options, plan.kind,
                  PressJournal::journal_key(email, plan.kind, member, plan.journal_values(item)),
                  source_marker(plan.kind))};
    try {
      finish(item, i + 1, plan.run_item(run));
    } catch (const std::exception& e) {
      // Whatever was pressed stays pressed: this item and the rest are left for the member to
      // check in the portal, never sent again here.
      session.logger()->error("{}第 {} 筆中斷；保留先前結果: {}", plan.label, i + 1, e.what());
      // If item 2 of 4 throws, item 2 gets this reason and items 3 and 4 the one below; the loop
      // then ends.
      finish(item, i + 1,
             Outcome::failure("本筆流程中斷（" + webdriver::error_type_name(e) +
                              "）；若已按送出，請先在 BNI 核對，勿重送"));
      for (int j = i + 1; j < count; ++j)
        finish(items[j], j + 1, Outcome::failure("尚未執行：前一筆流程中斷，請先核對 BNI 紀錄"));
      break;
    }
  }
  // Adding a bool counts 1 for success. The failed count therefore includes items that were never
  // started.
  int ok = 0;
  for (const auto& r : results) ok += r.ok;
  plan.summary(ok, static_cast<int>(results.size()) - ok);
  if (options.dry_run) close_form(session, forms, plan);
  return results;
}

}  // namespace kestrano::portal
