// The one-to-one batch: open the form once, then per item fill, read back, press once and
// confirm.
#include "portal/one_to_one_batch.h"

#include "core/text.h"
#include "portal/batch_run.h"
#include "portal/referral_batch.h"

namespace kestrano::portal {

using nlohmann::json;

// Connects one-to-one records to the shared batch runner. The batch method fills a plan with
// callbacks for opening the form, journalling and running an item, and run_batch drives them. Each
// item is checked, filled and pressed through its press object, with a confirmation callback that
// reads the page afterwards. The cross-chapter helpers hold the same form objects as this class,
// so those must be declared, and thus built, before them.
OneToOneBatch::OneToOneBatch(Session& session, std::filesystem::path journal)
    : session_(session),
      referral_(session),
      form_(session),
      search_(session, referral_, form_),
      cross_(session, referral_, form_, search_),
      journal_(journal.empty() ? default_press_journal() : std::move(journal), session.clock()) {}

// Each early failure here returns before the submit button is pressed. Cross-chapter items need no
// to_member and leave filling to the cross-chapter submitter.
Outcome OneToOneBatch::run_item(BatchItem& run) {
  const bool cross = item_flag(run.item, "is_cross_chapter", false);
  if (!cross && core::text::trim(item_text(run.item, "to_member")).empty())
    return Outcome::failure("『會面』會員為必填，已停止送出");
  if (std::string refused = run.press.refusal(); !refused.empty()) return Outcome::failure(refused);
  wait_form_clear(session_, source_marker("one_to_one"));
  const auto confirm = [&] {
    // The empty "today" is harmless because only location and topic are read. Cross-chapter items
    // get default texts, so had_values is true for them.
    const json values = one_to_one_values(run.item, "");
    const bool had_values = !core::text::trim(values[0].get<std::string>()).empty() ||
                            !core::text::trim(values[1].get<std::string>()).empty();
    return form_.wait_after_121_submit(run.last, had_values, 10);
  };
  if (cross)
    return cross_.submit_cross_chapter_one2one(run.item, run.last, [&](const std::string& button) {
      return run.press.press(button, confirm);
    });
  if (!form_.is_121_modal_open() && !form_.ensure_121_modal(30))
    return Outcome::failure("modal 在批次中途消失，無法重開；本筆尚未送出");
  Outcome filled = form_.fill_121_form(run.item, false);
  if (!filled.ok) return Outcome::failure(filled.reason.empty() ? "填表失敗" : filled.reason);
  // The button and the is_last flag in confirm must agree: only the "提交並新建" press may be confirmed
  // by an emptied form.
  return run.press.press(run.last ? "提交" : "提交並新建", confirm);
}

BatchResult OneToOneBatch::create_one2one_batch(const json& items, const BatchProgress& progress,
                                                const BatchOptions& options) {
  // Taken once, so undated items journal the same day even if the batch runs past midnight. The
  // callbacks capture it by reference, so the plan must not outlive this call.
  const std::string today = local_today(session_);
  BatchPlan plan;
  plan.kind = "one_to_one";
  plan.label = "一對一";
  plan.not_open_reason = ONE_TO_ONE_MODAL_NOT_OPEN;
  plan.open_form = [&] { return form_.ensure_121_modal(30); };
  plan.is_form_open = [&] { return form_.is_121_modal_open(); };
  plan.journal_values = [&](const json& item) { return one_to_one_values(item, today); };
  plan.run_item = [&](BatchItem& run) { return run_item(run); };
  plan.after_item = [&](int position, const Outcome& outcome) {
    if (!outcome.ok) session_.logger()->warn("一對一第 {} 筆失敗：{}", position, outcome.reason);
  };
  plan.summary = [&](int ok, int failed) {
    session_.logger()->info("121 批次完成:成功 {} / 失敗 {}", ok, failed);
  };
  return run_batch(session_, form_.forms(), journal_, plan, items, progress, options);
}

}  // namespace kestrano::portal
