// One referral row through both forms, with retries that never send an amount twice.
#include "portal/thank_you_submission.h"

#include <cxxabi.h>

#include <memory>
#include <typeinfo>

#include "portal/amount_text.h"
#include "portal/portal_text.h"

namespace kestrano::portal {

namespace {

// Compared exactly with the row's status text in process_one_referral, where it chooses between
// Stage 1 and repair_path.
constexpr const char* kGotBusiness = "得到了生意";
constexpr const char* kStatusList = "referralTrackingStatus";

// Gives the class name without its namespace, so std::runtime_error reads "runtime_error".
// __cxa_demangle returns a malloc'd buffer, hence the std::free deleter; if demangling fails the
// raw type name is used.
std::string type_name(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && name ? name.get() : typeid(e).name();
  auto colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

std::string option_link_missing(const std::string& tracking_id) {
  return "找不到『選項』連結(tracking_id=" + tracking_id +
         ") — 可能列表已更新,請重新整理 BNI 頁面後再試";
}

constexpr const char* kFormNotShown =
    "點開選項後 modal 未出現(10 秒逾時) — 可能瀏覽器當下不在前景或 BNI 載入慢";

}  // namespace

// Settles the note, amount and choices once, then makes the first attempt and any retries with the
// same state. That shared state carries submission_uncertain from one attempt to the next, which
// is how a retry knows that an amount may already have gone out.
SubmitResult ThankYouSubmission::submit_one(const TrackingRow& row,
                                            const ThankYouOverrides& overrides,
                                            const SubmitOptions& options) {
  const ConfigMap& config = session_.config();
  ThankYouRow state;
  state.note = !overrides.note.empty()
                   ? overrides.note
                   : thank_you_text_setting(config, "thank_you_note", DEFAULT_THANK_YOU_NOTE);
  state.tracking_id = row.tracking_id;
  state.forced_amount = forced_amount(overrides);
  state.choices = thank_you_choices(config, overrides);
  state.dry_run = options.dry_run;
  const int retries = referral_retry_times(config);

  const TrackingRow current = current_row(row);
  // Checked on the fresh row before any form is opened, so a finished row costs no clicks.
  if (current.status_category == "done") {
    session_.logger()->info("{} 已有 TYFCB 紀錄，判定已完成，不重送", row.name);
    return {true, ALREADY_DONE_REASON, true, std::nullopt};
  }
  Outcome result = attempt_submit(current, state);
  // A setting of 1 allows two attempts in all, and the upper limit of 3 allows four. Rows without
  // a tracking id get one attempt, because retry needs the id to find and reread the row.
  for (int attempt = 1; !result.ok && attempt <= retries && !row.tracking_id.empty(); ++attempt) {
    bool stop = false;
    result = retry(row, state, std::move(result), attempt, stop);
    if (stop) break;
  }
  if (!result.ok) {
    // Otherwise a form left open by this row would hold up the next one in attempt_submit.
    modals_.force_close_any_modal();
    if (result.reason.empty()) result.reason = unexplained_failure();
  }
  return {result.ok, result.reason, false, state.planned_amount};
}

// Always a fresh read when the row can be found: the row handed in may be older than the
// portal (a phone job delivered again, a list read before another run sent it).
TrackingRow ThankYouSubmission::current_row(const TrackingRow& row) {
  const std::string& id = row.tracking_id;
  // The page on show is tried first and paging only when the row is not there. If the row cannot
  // be found or reread, the one handed in is used.
  if (!id.empty() && (sheet_.row_link_present(id) || sheet_.ensure_row_visible(id))) {
    if (auto fresh = sheet_.refetch_row(id)) return *fresh;
  }
  return row;
}

// Rereads the row from the portal before deciding whether another attempt is allowed. stop is set
// early and cleared just before that attempt, so each return in between ends the loop in
// submit_one.
Outcome ThankYouSubmission::retry(const TrackingRow& row, ThankYouRow& state, Outcome failed,
                                  int attempt, bool& stop) {
  const std::string& id = row.tracking_id;
  const std::string earlier = std::move(failed.reason);
  auto joined = [&](const std::string& more) {
    return earlier.empty() ? more : earlier + " / " + more;
  };
  modals_.force_close_any_modal();
  modals_.wait_modal_closed(8);
  stop = true;
  if (!sheet_.ensure_row_visible(id))
    return Outcome::failure(joined("重試時在清單上找不到這筆(tracking_id=" + id + ")"));
  auto fresh = sheet_.refetch_row(id);
  // This test comes before the one for an uncertain submit: a press that could not be confirmed
  // but shows as done on the portal becomes a success instead of a failure.
  if (fresh && fresh->status_category == "done") {
    session_.logger()->info("{} 重試前重讀狀態已是完成，判定上一次其實成功，不重送", row.name);
    return Outcome::success();
  }
  // Not done on the list does not prove that nothing was sent, so an uncertain submit is not
  // repeated. A row that cannot be reread is treated the same way.
  if (state.submission_uncertain || !fresh)
    return Outcome::failure(joined("無法確認 BNI 最新紀錄，已停止自動重送；請至 BNI 核對此筆結果"));
  stop = false;
  session_.logger()->warn("第 {} 次重試 {}（前一次失敗原因：{}）", attempt, row.name,
                          earlier.empty() ? "未填" : earlier);
  Outcome again = attempt_submit(*fresh, state);
  if (again.ok) {
    session_.logger()->info("重試成功：{}", row.name);
  } else if (!earlier.empty() && !again.reason.empty()) {
    // Keeps the first cause in front: "A" followed by "B" on retry 1 gives "A（重試 1 次仍失敗：B）", and a
    // further retry adds its own bracket at the end.
    again.reason =
        earlier + "（重試 " + std::to_string(attempt) + " 次仍失敗：" + again.reason + "）";
  }
  return again;
}

// The address is a hint for the reader of the message, so an error while fetching it leaves it
// empty instead of hiding the failure.
std::string ThankYouSubmission::unexplained_failure() {
  std::string url;
  try {
    const auto& driver = session_.driver();
    url = driver ? driver->current_url() : "";
  } catch (const std::exception& e) {
    session_.logger()->debug("current address unreadable: {}", e.what());
  }
  return "未填具體原因(請查 orvale.log 最後幾行)。當前 URL='" + text::prefix(url, 120) + "'";
}

// Turns exceptions into failed outcomes, so submit_one can go on to its retries and its caller
// still gets a result.
Outcome ThankYouSubmission::attempt_submit(const TrackingRow& row, ThankYouRow& state) {
  try {
    if (!session_.driver()) throw std::runtime_error("瀏覽器未啟動");
    // A form still open might belong to another row, and filling it would book the amount there.
    if (!modals_.wait_modal_closed(8))
      return Outcome::failure("上一筆 BNI 表單尚未關閉，停止送出以避免操作錯誤表單");
    session_.pace().sleep(1.2);
    return process_one_referral(row, state);
  } catch (const std::exception& e) {
    session_.logger()->error("submit_one 例外:{}", e.what());
    // The exception may have come while the driver was inside a form's frame, so it returns to the
    // top document before the forms are closed.
    session_.safe_switch_to_default();
    modals_.force_close_any_modal();
    return Outcome::failure(
        "[未預期例外] " + type_name(e) + ": " + e.what() +
        "\n     at submit_one(tracking_id=" + row.tracking_id + ")" +
        "\n     stage: " + (state.submission_uncertain ? "Stage 2 已送出" : "送出前"));
  }
}

Outcome ThankYouSubmission::process_one_referral(const TrackingRow& row, ThankYouRow& state) {
  const auto& log = session_.logger();
  log->info("─── 處理 {} (tracking_id={}, status='{}') ───", row.name, row.tracking_id, row.status);
  state.tracking_id = row.tracking_id;
  // Amounts found by an earlier attempt are dropped and read again; the forced amount, note and
  // choices stay as submit_one set them.
  state.amount_from_name.reset();
  state.amount_for_stage2.reset();
  try {
    auto parsed = parse_amount_from_notes(row.name);
    // Only a positive number counts as an amount from the name; otherwise the notes or the
    // configured rule decide.
    if (parsed && *parsed > 0) {
      state.amount_from_name = parsed;
      log->info("從引薦內容抓到金額:${}(來源:'{}')", *parsed, row.name);
    } else {
      log->info("引薦內容『{}』未偵測到金額 — Stage 2 會走預設(備註解析或 config)", row.name);
    }
  } catch (const std::exception& e) {
    log->info("從引薦內容抓金額失敗(可忽略): {}", e.what());
  }
  // Has to come before the status branch, since both paths below may press a submit.
  if (state.dry_run) return dry_run_row(row, state);

  if (row.status != kGotBusiness) {
    Outcome stage1 = stage1_status_and_notes(row.tracking_id, state);
    if (!stage1.ok)
      return Outcome::failure(!stage1.reason.empty()
                                  ? stage1.reason
                                  : "Stage 1 失敗(狀態='" + row.status +
                                        "',tracking_id=" + row.tracking_id +
                                        ") — 可能 BNI 頁面結構變動或登入逾時,請手動到 BNI "
                                        "重新登入後重試");
  } else if (Outcome repaired = repair_path(row); !repaired.ok) {
    return repaired;
  }
  Outcome stage2 = stage2_tyfcb_modal(row.name, state);
  if (!stage2.ok)
    return Outcome::failure(!stage2.reason.empty() ? stage2.reason
                                                   : "Stage 2(金額 modal)失敗 — 詳見 log");
  return Outcome::success();
}

// A got-business row without its amount: the "+" link, else the status form submitted as is.
Outcome ThankYouSubmission::repair_path(const TrackingRow& row) {
  const auto& log = session_.logger();
  // The link leads straight to the amount form, so Stage 1 and its reading of the notes are
  // skipped; stage2_notes_amount makes up for that.
  if (modals_.click_tyfcb_add_link(row)) {
    log->info("修復流程：點 TYFCB + 號連結，直接進 Stage 2");
    return Outcome::success();
  }
  log->info("修復流程：找不到 + 號連結，fallback 走『選項 → Stage 1 → 提交』");
  if (!modals_.click_option_link(row.tracking_id))
    return Outcome::failure(option_link_missing(row.tracking_id));
  session_.enter_modal_iframe_if_any();
  if (!session_.pace().watch(10, [&] { return session_.visible_by_id(kStatusList).has_value(); })) {
    log->warn("modal 未出現，無法繼續");
    session_.safe_switch_to_default();
    return Outcome::failure(kFormNotShown);
  }
  // The form goes back as it stands, because the status is already set: nothing is selected and no
  // note is written. There is no wait after the submit, as stage2_tyfcb_modal watches for the
  // amount field.
  session_.safe_switch_to_default();
  if (!modals_.click_modal_submit()) {
    log->warn("點『提交』失敗，無法進入金額 modal");
    return Outcome::failure("Stage 1 modal 找不到/無法點擊『提交』按鈕");
  }
  return Outcome::success();
}

// In random mode each call draws a new number, so the amount planned in a dry run need not match
// one sent later.
long long ThankYouSubmission::get_thank_you_amount(const ThankYouRow& state) {
  AmountChoice choice =
      choose_thank_you_amount(session_.config(), state.forced_amount, state.amount_from_name,
                              state.amount_for_stage2, amount_rng_);
  session_.logger()->info("{}", choice.log);
  return choice.amount;
}

// Opens the row's status form only to read its notes, closes it, and decides the amount.
Outcome ThankYouSubmission::dry_run_row(const TrackingRow& row, ThankYouRow& state) {
  state.planned_amount.reset();
  if (!modals_.click_option_link(row.tracking_id))
    return Outcome::failure(option_link_missing(row.tracking_id));
  session_.enter_modal_iframe_if_any();
  const bool shown =
      session_.pace().watch(10, [&] { return session_.visible_by_id(kStatusList).has_value(); });
  if (shown) {
    // The notes have to be read while the driver is still in the form's document, before the
    // switch back below.
    const std::string notes = modals_.collect_notes_text();
    if (auto parsed = parse_amount_from_notes(notes_without_own_text(notes, state.note)))
      state.amount_for_stage2 = parsed;
  }
  session_.safe_switch_to_default();
  modals_.force_close_any_modal();
  modals_.wait_modal_closed(8);
  // Tested only after the clean-up, so a form that appears late or only in part is closed as well.
  if (!shown) return Outcome::failure(kFormNotShown);
  try {
    state.planned_amount = get_thank_you_amount(state);
  } catch (const std::exception& e) {
    // Reached when the configured random range is empty, the same case that fill_amount reports in
    // a real run.
    return Outcome::failure(std::string("Stage 2 填金額失敗:ValueError: ") + e.what());
  }
  session_.logger()->info("試跑模式：不按任何送出，{} 預計金額 ${}", row.name,
                          *state.planned_amount);
  return Outcome::success();
}

}  // namespace kestrano::portal
