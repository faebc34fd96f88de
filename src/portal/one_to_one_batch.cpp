// The one-to-one batch: open the form once, then per item fill, read back, press once and
// confirm.
#include "portal/one_to_one_batch.h"

#include "core/text.h"
#include "portal/batch_press.h"
#include "portal/referral_batch.h"
#include "webdriver/errors.h"

namespace kestrano::portal {

using nlohmann::json;

struct OneToOneBatch::Item {
  const json& item;
  int position;
  bool last;
  ItemPress press;
};

OneToOneBatch::OneToOneBatch(Session& session, std::filesystem::path journal)
    : session_(session),
      referral_(session),
      form_(session),
      search_(session, referral_, form_),
      cross_(session, referral_, form_, search_),
      journal_(journal.empty() ? default_press_journal() : std::move(journal), session.clock()) {}

Outcome OneToOneBatch::run_item(Item& run) {
  const bool cross = item_flag(run.item, "is_cross_chapter", false);
  if (!cross && core::text::trim(item_text(run.item, "to_member")).empty())
    return Outcome::failure("『會面』會員為必填，已停止送出");
  if (std::string refused = run.press.refusal(); !refused.empty()) return Outcome::failure(refused);
  wait_form_clear(session_, source_marker("one_to_one"));
  const auto confirm = [&] {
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
  return run.press.press(run.last ? "提交" : "提交並新建", confirm);
}

void OneToOneBatch::close_form() {
  try {
    if (form_.is_121_modal_open())
      click_form_button(session_, form_.forms(), source_marker("one_to_one"), "關閉");
  } catch (const std::exception& e) {
    session_.logger()->warn("關閉一對一表單失敗: {}", e.what());
  }
}

BatchResult OneToOneBatch::create_one2one_batch(const json& items, const BatchProgress& progress,
                                                const BatchOptions& options) {
  BatchResult results;
  const int count = static_cast<int>(items.size());
  const auto finish = [&](const json& item, int position, Outcome outcome) {
    if (!outcome.ok) session_.logger()->warn("一對一第 {} 筆失敗：{}", position, outcome.reason);
    results.push_back({item, outcome.ok, outcome.reason});
    report_progress(progress, position, item_text(item, "to_member"), outcome.ok, outcome.reason);
  };
  if (!form_.ensure_121_modal(30)) {
    session_.logger()->error("{}", ONE_TO_ONE_MODAL_NOT_OPEN);
    for (int i = 0; i < count; ++i)
      finish(items[i], i + 1, Outcome::failure(ONE_TO_ONE_MODAL_NOT_OPEN));
    return results;
  }
  const std::string email = session_email(session_), today = local_today(session_);
  for (int i = 0; i < count; ++i) {
    const json& item = items[i];
    std::string member = item_text(item, "to_member");
    if (item_flag(item, "is_cross_chapter", false)) member += " " + item_text(item, "cc_chapter");
    Item run{item, i + 1, i + 1 == count,
             ItemPress(session_, form_.forms(), journal_, options, "one_to_one",
                       PressJournal::journal_key(email, "one_to_one", member,
                                                 one_to_one_values(item, today)),
                       source_marker("one_to_one"))};
    try {
      finish(item, i + 1, run_item(run));
    } catch (const std::exception& e) {
      session_.logger()->error("一對一第 {} 筆中斷；保留先前結果: {}", i + 1, e.what());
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
  session_.logger()->info("121 批次完成:成功 {} / 失敗 {}", ok, static_cast<int>(results.size()) - ok);
  if (options.dry_run) close_form();
  return results;
}

}  // namespace kestrano::portal
