// The referral batch: open the form once, then per item check, fill, read back, press once
// and confirm.
#include "portal/referral_batch.h"

#include "core/paths.h"
#include "core/text.h"
#include "portal/batch_run.h"

namespace kestrano::portal {

using nlohmann::json;

std::filesystem::path default_press_journal() {
  return user_data_dir() / PRESS_JOURNAL_FILE;
}

// Members are built in their order of declaration in the class: the search needs the two forms,
// and the cross-chapter submit needs the search as well. Opening the journal also prunes it.
ReferralBatch::ReferralBatch(Session& session, std::filesystem::path journal)
    : session_(session),
      form_(session),
      one_to_one_(session),
      search_(session, form_, one_to_one_),
      cross_(session, form_, one_to_one_, search_),
      journal_(journal.empty() ? default_press_journal() : std::move(journal), session.clock()) {}

// Handles an item for a member of the own chapter: make sure the form is open, fill it, check the
// member again, then press. Each failure returns before the press, so nothing has been sent by
// then.
Outcome ReferralBatch::in_chapter(BatchItem& run) {
  if (!form_.is_referral_modal_open()) {
    session_.logger()->info("第 {} 筆開始前 modal 已不見，嘗試重新開啟", run.position);
    if (!form_.ensure_referral_modal(30))
      return Outcome::failure("modal 在批次中途消失，自動+手動皆無法重開");
  }
  std::string chosen;
  // `chosen` receives the match text shown right after the selection; verify_to_member later
  // compares the list against it.
  Outcome filled = form_.fill_referral_form(run.item, false, &chosen);
  if (!filled.ok) return Outcome::failure(filled.reason.empty() ? "填表失敗" : filled.reason);
  const std::string member = core::text::trim(item_text(run.item, "to_member"));
  // The member may have been changed in the browser while the fields were filled.
  Outcome member_ok = form_.verify_to_member(member, chosen);
  if (!member_ok.ok) return member_ok;
  // The last item uses the plain submit button, the others the one that submits and starts a new
  // slip, because the batch works through one open form. The confirmation is handed over as a
  // callback to wait for after the click.
  return run.press.press(run.last ? "提交" : "提交並新建",
                         [&] { return form_.wait_referral_submission(10); });
}

// The order matters: checks on the data alone come first, then the journal's refusal, and only
// then is the form touched. A bad or repeated item therefore leaves the page as it was.
Outcome ReferralBatch::run_item(BatchItem& run) {
  if (std::string error = referral_required_data_error(run.item); !error.empty()) {
    session_.logger()->warn("第 {} 筆引薦未送出: {}", run.position, error);
    return Outcome::failure(error);
  }
  const bool cross = item_flag(run.item, "is_cross_chapter", false);
  // An empty member would send to whoever the list still shows.
  if (!cross && core::text::trim(item_text(run.item, "to_member")).empty())
    return Outcome::failure("『至』會員為必填，已停止送出");
  if (std::string refused = run.press.refusal(); !refused.empty()) return Outcome::failure(refused);
  wait_form_clear(session_, source_marker("referral"));
  if (!cross) return in_chapter(run);
  // The cross-chapter path does its own filling but gets its press through this callback, so both
  // paths go through run.press and use the same 10-second confirmation.
  Outcome sent = cross_.submit_cross_chapter_referral(
      run.item, run.last, [&](const std::string& button) {
        return run.press.press(button, [&] { return form_.wait_referral_submission(10); });
      });
  if (!sent.ok) session_.logger()->warn("第 {} 筆跨分會送出失敗: {}", run.position, sent.reason);
  return sent;
}

// Only describes what is special to referrals; run_batch drives the items. The lambdas capture
// this object and locals by reference, which holds because the plan is used within this call and
// must not be kept beyond it.
BatchResult ReferralBatch::create_referral_batch(const json& items, const BatchProgress& progress,
                                                 const BatchOptions& options) {
  BatchPlan plan;
  plan.kind = "referral";
  plan.label = "引薦";
  plan.not_open_reason = REFERRAL_MODAL_NOT_OPEN;
  plan.open_form = [&] { return form_.ensure_referral_modal(30); };
  plan.is_form_open = [&] { return form_.is_referral_modal_open(); };
  // These values feed the journal key, so they have to match what fill_referral_form types and
  // ticks.
  plan.journal_values = [](const json& item) { return referral_values(item); };
  plan.run_item = [&](BatchItem& run) { return run_item(run); };
  plan.summary = [&](int ok, int failed) {
    session_.logger()->info("批次完成：成功 {} 筆 / 失敗 {} 筆", ok, failed);
  };
  return run_batch(session_, form_.forms(), journal_, plan, items, progress, options);
}

}  // namespace kestrano::portal
