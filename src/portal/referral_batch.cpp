// The referral batch: open the form once, then per item check, fill, read back, press once
// and confirm.
#include "portal/referral_batch.h"

#include "core/paths.h"
#include "core/text.h"
#include "portal/batch_press.h"
#include "webdriver/errors.h"

namespace kestrano::portal {

using nlohmann::json;

std::filesystem::path default_press_journal() {
  return user_data_dir() / PRESS_JOURNAL_FILE;
}

// One item while it runs.
struct ReferralBatch::Item {
  const json& item;
  int position;
  bool last;
  ItemPress press;
};

ReferralBatch::ReferralBatch(Session& session, std::filesystem::path journal)
    : session_(session),
      form_(session),
      one_to_one_(session),
      search_(session, form_, one_to_one_),
      cross_(session, form_, one_to_one_, search_),
      journal_(journal.empty() ? default_press_journal() : std::move(journal), session.clock()) {}

Outcome ReferralBatch::in_chapter(Item& run) {
  if (!form_.is_referral_modal_open()) {
    session_.logger()->info("第 {} 筆開始前 modal 已不見，嘗試重新開啟", run.position);
    if (!form_.ensure_referral_modal(30))
      return Outcome::failure("modal 在批次中途消失，自動+手動皆無法重開");
  }
  std::string chosen;
  Outcome filled = form_.fill_referral_form(run.item, false, &chosen);
  if (!filled.ok) return Outcome::failure(filled.reason.empty() ? "填表失敗" : filled.reason);
  const std::string member = core::text::trim(item_text(run.item, "to_member"));
  // The member may have been changed in the browser while the fields were filled.
  Outcome member_ok = form_.verify_to_member(member, chosen);
  if (!member_ok.ok) return member_ok;
  return run.press.press(run.last ? "提交" : "提交並新建",
                         [&] { return form_.wait_referral_submission(10); });
}

Outcome ReferralBatch::run_item(Item& run) {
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
  Outcome sent = cross_.submit_cross_chapter_referral(
      run.item, run.last, [&](const std::string& button) {
        return run.press.press(button, [&] { return form_.wait_referral_submission(10); });
      });
  if (!sent.ok) session_.logger()->warn("第 {} 筆跨分會送出失敗: {}", run.position, sent.reason);
  return sent;
}

void ReferralBatch::close_form() {
  try {
    if (form_.is_referral_modal_open())
      click_form_button(session_, form_.forms(), source_marker("referral"), "關閉");
  } catch (const std::exception& e) {
    session_.logger()->warn("關閉引薦表單失敗: {}", e.what());
  }
}

BatchResult ReferralBatch::create_referral_batch(const json& items, const BatchProgress& progress,
                                                 const BatchOptions& options) {
  BatchResult results;
  const int count = static_cast<int>(items.size());
  const auto finish = [&](const json& item, int position, Outcome outcome) {
    results.push_back({item, outcome.ok, outcome.reason});
    report_progress(progress, position, item_text(item, "to_member"), outcome.ok, outcome.reason);
  };
  if (!form_.ensure_referral_modal(30)) {
    session_.logger()->error("{}", REFERRAL_MODAL_NOT_OPEN);
    for (int i = 0; i < count; ++i)
      finish(items[i], i + 1, Outcome::failure(REFERRAL_MODAL_NOT_OPEN));
    return results;
  }
  const std::string email = session_email(session_);
  for (int i = 0; i < count; ++i) {
    const json& item = items[i];
    const bool cross = item_flag(item, "is_cross_chapter", false);
    std::string member = item_text(item, "to_member");
    if (cross) member += " " + item_text(item, "cc_chapter");
    Item run{item, i + 1, i + 1 == count,
             ItemPress(session_, form_.forms(), journal_, options, "referral",
                       PressJournal::journal_key(email, "referral", member, referral_values(item)),
                       source_marker("referral"))};
    try {
      finish(item, i + 1, run_item(run));
    } catch (const std::exception& e) {
      // Whatever was pressed stays pressed: this item and the rest are left for the member to
      // check in the portal, never sent again here.
      session_.logger()->error("引薦第 {} 筆中斷；保留先前結果: {}", i + 1, e.what());
      finish(item, i + 1,
             Outcome::failure("本筆流程中斷（" + webdriver::error_type_name(e) +
                              "）；若已按送出，請先在 BNI 核對，勿重送"));
      for (int j = i + 1; j < count; ++j)
        finish(items[j], j + 1, Outcome::failure("尚未執行：前一筆流程中斷，請先核對 BNI 紀錄"));
      break;
    }
  }
  int ok = 0;
  for (const auto& r : results) ok += r.ok;
  session_.logger()->info("批次完成：成功 {} 筆 / 失敗 {} 筆", ok,
                          static_cast<int>(results.size()) - ok);
  if (options.dry_run) close_form();
  return results;
}

}  // namespace kestrano::portal
