// One referral row through both forms, with retries that never send an amount twice.
#include <cxxabi.h>

#include <memory>
#include <typeinfo>

#include "portal/amount_text.h"
#include "portal/portal_bot.h"
#include "portal/portal_text.h"

namespace kestrano::portal {

namespace {

// Compared with row.status character for character, so a row with an English got-business status
// still goes through the status form, although categorize accepts it.
constexpr const char* kGotBusiness = "得到了生意";

// typeid on a polymorphic reference gives the thrown type, not std::exception. The demangled
// buffer comes from malloc, hence std::free as the deleter; if demangling fails, the raw type name
// is used.
std::string type_name(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && name ? name.get() : typeid(e).name();
  // Drops the namespace: "std::runtime_error" has its last "::" at 3, so the text from 5 on is
  // "runtime_error".
  auto colon = full.rfind("::");
  return colon == std::string::npos ? full : full.substr(colon + 2);
}

}  // namespace

// Returns true for a row that was sent as well as for one already done; ALREADY_DONE_REASON tells
// the two apart. With a retry count of 2 there are at most three attempts, and before another one
// the row is read again from the portal.
bool PortalBot::submit_one(const TrackingRow& row, const ThankYouOverrides& overrides) {
  const std::string note =
      !overrides.note.empty()
          ? overrides.note
          : thank_you_text_setting(config, "thank_you_note", DEFAULT_THANK_YOU_NOTE);
  last_submit_reason.clear();
  // Cleared once per row and not between retries, so a doubt raised by one attempt still blocks
  // the next.
  _submission_uncertain = false;
  const int retries = referral_retry_times(config);
  _user_forced_amount = forced_amount(overrides);
  // The note and the retry count are already copied into locals here, so nothing done to config
  // from now on changes them for this row.
  ConfigOverrideGuard placed(config, overrides);
  _current_note = note;

  TrackingRow current = row;
  const std::string& id = row.tracking_id;
  bool ok = false;
  // Always a fresh read when the row can be found: the row handed in may be older than the
  // portal (a phone job delivered again, a list read before another run sent it).
  if (!id.empty() && (_row_link_present(id) || _ensure_row_visible(id))) {
    // If the fresh read finds nothing, the first attempt goes on with the row as handed in. The
    // retry loop is stricter and stops in that case, because by then a submit may have been
    // pressed.
    if (auto fresh = _refetch_row(id)) current = *fresh;
  }
  if (current.status_category == "done") {
    logger->info("{} 已有 TYFCB 紀錄，判定已完成，不重送", row.name);
    last_submit_reason = ALREADY_DONE_REASON;
    _user_forced_amount.reset();
    return true;
  }
  ok = _attempt_submit(current, note);
  // A row without a tracking id gets one attempt, since its portal state cannot be read again
  // before a retry.
  for (int attempt = 1; !ok && attempt <= retries && !id.empty(); ++attempt) {
    // Kept in a local because process_one_referral clears last_submit_reason when it starts.
    const std::string earlier = last_submit_reason;
    auto joined = [&](const std::string& more) {
      return earlier.empty() ? more : earlier + " / " + more;
    };
    _force_close_any_modal();
    _wait_modal_closed(8);
    if (!_ensure_row_visible(id)) {
      last_submit_reason = joined("重試時在清單上找不到這筆(tracking_id=" + id + ")");
      break;
    }
    auto fresh = _refetch_row(id);
    // This test must come before the uncertainty test below: a submit that went through without
    // confirmation then counts as success instead of being reported as unverifiable.
    if (fresh && fresh->status_category == "done") {
      logger->info("{} 重試前重讀狀態已是完成，判定上一次其實成功，不重送", row.name);
      last_submit_reason.clear();
      ok = true;
      break;
    }
    // Without proof that the last attempt left no record, another press could enter the amount
    // twice, so the loop ends and asks for a manual check.
    if (_submission_uncertain || !fresh) {
      last_submit_reason = joined("無法確認 BNI 最新紀錄，已停止自動重送；請至 BNI 核對此筆結果");
      break;
    }
    logger->warn("第 {} 次重試 {}（前一次失敗原因：{}）", attempt, row.name,
                 earlier.empty() ? "未填" : earlier);
    last_submit_reason.clear();
    current = *fresh;
    ok = _attempt_submit(current, note);
    if (ok) {
      logger->info("重試成功：{}", row.name);
    } else if (!earlier.empty() && !last_submit_reason.empty()) {
      // Reasons nest as retries fail: first "A", then "A（重試 1 次仍失敗：B）", and the next round appends
      // its own bracket to that whole text.
      last_submit_reason =
          earlier + "（重試 " + std::to_string(attempt) + " 次仍失敗：" + last_submit_reason + "）";
    }
  }
  if (!ok) {
    _force_close_any_modal();
    if (last_submit_reason.empty()) {
      std::string url;
      // Reading the address can itself throw when the browser is gone; the reason is then written
      // with an empty URL.
      try {
        url = driver ? driver->current_url() : "";
      } catch (const std::exception&) {
      }
      last_submit_reason =
          "未填具體原因(請查 orvale.log 最後幾行)。當前 URL='" + text::prefix(url, 120) + "'";
    }
  }
  _user_forced_amount.reset();
  return ok;
}

// Turns an exception from the steps below into false plus a reason, so that submit_one can go on
// to its retry checks. The missing-driver throw takes the same route.
bool PortalBot::_attempt_submit(const TrackingRow& row, const std::string& note) {
  try {
    if (!driver) throw std::runtime_error("瀏覽器未啟動");
    // A form still open from the previous row would receive this row's input, so nothing is
    // started until it has closed.
    if (!_wait_modal_closed(8)) {
      last_submit_reason = "上一筆 BNI 表單尚未關閉，停止送出以避免操作錯誤表單";
      return false;
    }
    pace().sleep(1.2);
    return process_one_referral(row, note);
  } catch (const std::exception& e) {
    last_submit_reason = "[未預期例外] " + type_name(e) + ": " + e.what() +
                         "\n     at submit_one(tracking_id=" + row.tracking_id + ")" +
                         "\n     stage: " + (_submission_uncertain ? "Stage 2 已送出" : "送出前");
    logger->error("submit_one 例外:{}", e.what());
    _safe_switch_to_default();
    // Closing the form may throw too, and an exception leaving this handler would skip the retry
    // logic in submit_one.
    try {
      _force_close_any_modal();
    } catch (const std::exception&) {
    }
    return false;
  }
}

// Picks one of three ways to the amount form. A status other than kGotBusiness goes through Stage
// 1; a got-business row uses its add link; if that link cannot be clicked, the status form is
// opened and submitted as it stands to reach the amount form.
bool PortalBot::process_one_referral(const TrackingRow& row, const std::string& note) {
  logger->info("─── 處理 {} (tracking_id={}, status='{}') ───", row.name, row.tracking_id,
               row.status);
  last_submit_reason.clear();
  _current_tracking_id = row.tracking_id;
  // Both amounts belong to one row; left over from the previous row, they could decide this row's
  // amount.
  _parsed_amount_from_name.reset();
  _parsed_amount_for_stage2.reset();
  try {
    auto parsed = parse_amount_from_notes(row.name);
    if (parsed && *parsed > 0) {
      _parsed_amount_from_name = parsed;
      logger->info("從引薦內容抓到金額:${}(來源:'{}')", *parsed, row.name);
    } else {
      logger->info("引薦內容『{}』未偵測到金額 — Stage 2 會走預設(備註解析或 config)", row.name);
    }
  } catch (const std::exception& e) {
    logger->info("從引薦內容抓金額失敗(可忽略): {}", e.what());
  }
  // Must stay ahead of the branches below, since these press submit buttons.
  if (_dry_run()) return _dry_run_row(row, note);

  if (row.status != kGotBusiness) {
    if (!_stage1_status_and_notes(row.tracking_id, note)) {
      if (last_submit_reason.empty())
        last_submit_reason = "Stage 1 失敗(狀態='" + row.status +
                             "',tracking_id=" + row.tracking_id +
                             ") — 可能 BNI 頁面結構變動或登入逾時,請手動到 BNI 重新登入後重試";
      return false;
    }
  } else if (_click_tyfcb_add_link(row)) {
    logger->info("修復流程：點 TYFCB + 號連結，直接進 Stage 2");
  } else {
    logger->info("修復流程：找不到 + 號連結，fallback 走『選項 → Stage 1 → 提交』");
    if (!_click_option_link(row.tracking_id)) {
      last_submit_reason = "找不到『選項』連結(tracking_id=" + row.tracking_id +
                           ") — 可能列表已更新,請重新整理 BNI 頁面後再試";
      return false;
    }
    _enter_modal_iframe_if_any();
    if (!pace().poll(10, 0.2,
                     [&] { return _visible_by_id("referralTrackingStatus").has_value(); })) {
      logger->warn("modal 未出現，無法繼續");
      // The frame entered above is left on the timeout path as well as on success, so later steps
      // start from the top document.
      _safe_switch_to_default();
      last_submit_reason =
          "點開選項後 modal 未出現(10 秒逾時) — 可能瀏覽器當下不在前景或 BNI 載入慢";
      return false;
    }
    _safe_switch_to_default();
    if (!_click_modal_submit()) {
      logger->warn("點『提交』失敗，無法進入金額 modal");
      last_submit_reason = "Stage 1 modal 找不到/無法點擊『提交』按鈕";
      return false;
    }
  }
  if (!_stage2_tyfcb_modal(row.name, note)) {
    if (last_submit_reason.empty()) last_submit_reason = "Stage 2(金額 modal)失敗 — 詳見 log";
    return false;
  }
  return true;
}

}  // namespace kestrano::portal

namespace kestrano::portal {

// Either key can switch the dry run on, and a false dry_run does not hide a true explore_only.
// Accepted are true, a nonzero integer, or the text true, 1 or yes in any case with outer spaces,
// so " Yes " counts and "on" does not.
bool PortalBot::_dry_run() const {
  for (const char* key : {"dry_run", "explore_only"}) {
    if (!config.is_object() || !config.contains(key)) continue;
    const auto& v = config[key];
    if ((v.is_boolean() && v.get<bool>()) || (v.is_number_integer() && v.get<long long>() != 0))
      return true;
    if (v.is_string()) {
      std::string t = text::ascii_lower(text::trim(v.get<std::string>()));
      if (t == "true" || t == "1" || t == "yes") return true;
    }
  }
  return false;
}

// Opens the row's status form only to read its notes, closes it, and decides the amount.
bool PortalBot::_dry_run_row(const TrackingRow& row, const std::string& note) {
  // Cleared first, so a failed dry run leaves no plan from an earlier row behind.
  last_planned_amount.reset();
  if (!_click_option_link(row.tracking_id)) {
    last_submit_reason = "找不到『選項』連結(tracking_id=" + row.tracking_id +
                         ") — 可能列表已更新,請重新整理 BNI 頁面後再試";
    return false;
  }
  _enter_modal_iframe_if_any();
  const bool shown =
      pace().poll(10, 0.2, [&] { return _visible_by_id("referralTrackingStatus").has_value(); });
  if (shown) {
    const std::string notes = _collect_notes_text();
    if (auto parsed = parse_amount_from_notes(notes_without_own_text(notes, note)))
      _parsed_amount_for_stage2 = parsed;
  }
  // Cleanup runs before the result is judged, so the form is dismissed even when its status field
  // did not show up in time.
  _safe_switch_to_default();
  _force_close_any_modal();
  _wait_modal_closed(8);
  if (!shown) {
    last_submit_reason = "點開選項後 modal 未出現(10 秒逾時) — 可能瀏覽器當下不在前景或 BNI 載入慢";
    return false;
  }
  try {
    last_planned_amount = _get_thank_you_amount();
  } catch (const std::exception& e) {
    last_submit_reason = std::string("Stage 2 填金額失敗:ValueError: ") + e.what();
    return false;
  }
  logger->info("試跑模式：不按任何送出，{} 預計金額 ${}", row.name, *last_planned_amount);
  return true;
}

}  // namespace kestrano::portal
