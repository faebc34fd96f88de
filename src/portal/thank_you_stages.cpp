// The two forms of one referral: Stage 1 (status got business, private notes) and Stage 2
// (TYFCB amount, business and referral type, comment, the one press of its submit).
#include <stdexcept>

#include "portal/amount_text.h"
#include "portal/portal_text.h"
#include "portal/thank_you_submission.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

constexpr const char* kStatusList = "referralTrackingStatus";
constexpr const char* kNotesArea = "referralTrackingComments";
constexpr const char* kAmountField = "forReferralAmountInDollar";

// Calls the setter of HTMLSelectElement.prototype, which gets past a value property that page code
// may have put on the element itself. Assigning a value from script fires no event, so the change
// event is sent by hand for the page's listeners. The returned value is what the list really
// holds: it turns empty when no option matches.
constexpr const char* kSelectValue = R"JS(
const s = arguments[0], v = arguments[1];
const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
setter.call(s, v);
s.dispatchEvent(new Event('change', {bubbles: true}));
return s.value;
)JS";

// Reads the live value property, so text typed since the page loaded is included; blank areas are
// left out.
constexpr const char* kTextareaSnapshot = R"JS(
return Array.from(document.querySelectorAll('textarea')).filter(t => (t.value || '').trim())
  .map(t => 'name=' + (t.name || '') + ' id=' + (t.id || '') + ' value=' + t.value);
)JS";

}  // namespace

// Opens the status form, selects the status, reads the notes, fills them if blank and submits. The
// form may sit in a frame, so the fields are handled inside it and the driver goes back to the top
// document before the submit. The failures found while inside the form also put the driver back
// there before returning.
Outcome ThankYouSubmission::stage1_status_and_notes(const std::string& tracking_id,
                                                    ThankYouRow& state) {
  const auto& log = session_.logger();
  if (!modals_.click_option_link(tracking_id))
    return Outcome::failure("找不到『選項』連結(tracking_id=" + tracking_id +
                            ") — 可能列表已更新或 BNI 端點變動,請手動到 BNI 重新整理該頁後再試");
  session_.enter_modal_iframe_if_any();
  if (!session_.pace().watch(10, [&] { return session_.visible_by_id(kStatusList).has_value(); })) {
    log->warn("Stage 1 modal 狀態下拉未出現: {}", "TimeoutError");
    modals_.dump_modal_for_debug("stage1");
    session_.safe_switch_to_default();
    return Outcome::failure(
        "Stage 1 modal 未出現(10 秒逾時) — "
        "可能瀏覽器當下不在前景、或被密碼外洩警告/其他彈窗擋住。原始錯誤:TimeoutError");
  }
  modals_.dump_modal_for_debug("stage1");
  if (Outcome selected = select_got_business(); !selected.ok) return selected;
  // Has to run before write_private_notes, or a number in our own thank-you text could be read as
  // the amount.
  stage1_notes_amount(state);
  if (Outcome written = write_private_notes(state.note); !written.ok) return written;

  session_.safe_switch_to_default();
  if (!modals_.click_modal_submit()) {
    log->warn("Stage 1 找不到或無法點擊『提交』按鈕");
    return Outcome::failure("Stage 1 找不到/無法點擊『提交』按鈕(可能 BNI 改了 button 結構)");
  }
  log->info("Stage 1 已提交，等待 Stage 1 關閉或 Stage 2 開啟");
  // click_modal_submit left the driver in the top document.
  bool moved = session_.pace().watch(12, [&] { return modals_.status_form_left(); });
  // An unconfirmed change of forms is not a failure here, because stage2_tyfcb_modal waits for the
  // amount field itself and reports when it does not come.
  if (!moved) log->info("Stage 1 提交後 modal 過渡未確認，繼續嘗試");
  return Outcome::success();
}

// Makes up to four attempts, with a 1.2 second pause after each of the first three. The list is
// looked up afresh each time, so an element replaced by the page while loading does not spoil the
// later attempts. Only a value read back from the list counts as success.
Outcome ThankYouSubmission::select_got_business() {
  const auto& log = session_.logger();
  std::string error;
  for (int attempt = 1; attempt <= 4; ++attempt) {
    try {
      auto list = session_.visible_by_id(kStatusList);
      if (!list) throw std::runtime_error("狀態下拉不可見");
      auto options =
          list->find_all(By::css(std::string("option[value='") + STATUS_GOT_BUSINESS_VALUE + "']"));
      if (options.empty()) throw std::runtime_error("狀態下拉沒有「得到了生意」選項");
      // A real click on the option comes first; the script is the fallback for when the list does
      // not show the value afterwards. The second read-back covers the script as well, and a
      // mismatch there goes to the next attempt.
      forms_.click_element(options.front());
      if (list->property_text("value") != STATUS_GOT_BUSINESS_VALUE)
        session_.driver()->execute(kSelectValue,
                                   json::array({list->ref(), STATUS_GOT_BUSINESS_VALUE}));
      if (list->property_text("value") != STATUS_GOT_BUSINESS_VALUE)
        throw std::runtime_error("選取後讀回不是「得到了生意」");
      if (attempt == 1)
        log->info("Stage 1 已選狀態：得到了生意");
      else
        log->info("Stage 1 已選狀態：得到了生意（第 {} 次嘗試）", attempt);
      return Outcome::success();
    } catch (const std::exception& e) {
      error = e.what();
      if (attempt < 4) session_.pace().sleep(1.2);
    }
  }
  log->warn("Stage 1 無法操作狀態下拉（重試 4 次）：{}", error);
  // The caller returns this failure directly, so the way back to the top document has to be taken
  // here.
  session_.safe_switch_to_default();
  return Outcome::failure("Stage 1 無法操作狀態下拉（重試 4 次）：" + error);
}

// The notes are read before our own text goes into them.
void ThankYouSubmission::stage1_notes_amount(ThankYouRow& state) {
  const auto& log = session_.logger();
  try {
    // The snapshot is only ever written to the log.
    if (log->should_log(spdlog::level::info))
      for (const auto& line : session_.driver()->execute(kTextareaSnapshot))
        log->info("Stage 1 textarea snapshot: {}", line.get<std::string>());
  } catch (const std::exception& e) {
    // A failed snapshot costs only log lines; the notes are still read below.
    log->debug("Stage 1 textarea snapshot failed: {}", e.what());
  }
  const std::string notes = modals_.collect_notes_text();
  log->info("Stage 1 讀到備註/Notes 內容:{}", text::prefix(notes, 80));
  // The row's own note is passed along because an earlier attempt or run may have left it in the
  // field, and digits in it are not an amount from the member.
  if (auto parsed = parse_amount_from_notes(notes_without_own_text(notes, state.note))) {
    state.amount_for_stage2 = parsed;
    log->info("Stage 1 從備註/Notes 偵測到數字:${}(將帶入 Stage 2 金額)", *parsed);
  } else {
    log->info("Stage 1 備註/Notes 中未偵測到可用數字,Stage 2 會用預設金額");
  }
}

// Writes the note only into a blank field; text already there is kept and still counts as success.
// Any failure ends Stage 1 before its submit, so the status is not sent without the note step
// having passed.
Outcome ThankYouSubmission::write_private_notes(const std::string& note) {
  const auto& log = session_.logger();
  try {
    auto area = session_.visible_by_id(kNotesArea);
    if (!area) throw std::runtime_error("找不到 Private Notes 欄位");
    // Trimmed, so a field holding only spaces or line breaks counts as blank and is filled.
    const std::string existing = text::trim(area->property_text("value"));
    if (existing.empty()) {
      if (!forms_.replace_element_value(*area, note, "Stage 1 Private Notes"))
        throw std::runtime_error("清空、輸入或讀回驗證失敗");
      log->info("Stage 1 已填 Private Notes(原本空白,填入感謝語)");
    } else {
      log->info("Stage 1 保留既有 Private Notes:'{}'", text::prefix(existing, 40));
    }
  } catch (const std::exception& e) {
    log->warn("Stage 1 寫備註失敗: {}", e.what());
    session_.safe_switch_to_default();
    return Outcome::failure(std::string("Stage 1 寫 Private Notes 失敗:") + "Error: " + e.what());
  }
  return Outcome::success();
}

// Waits for the amount form, fills it and hands over to the single submit. It is reached from
// Stage 1 and from repair_path, neither of which confirms that the form has opened, so the 20
// second wait here is what decides it. The order matters: the amount is filled first and checked
// again last, after the other fields have been touched.
Outcome ThankYouSubmission::stage2_tyfcb_modal(const std::string& name, ThankYouRow& state) {
  const auto& log = session_.logger();
  session_.safe_switch_to_default();
  if (!session_.pace().watch(20,
                             [&] { return session_.visible_by_id(kAmountField).has_value(); })) {
    // A status form still showing the portal's messages was refused: the status did not change,
    // so blaming the self/cross-chapter rules would send the member the wrong way.
    const std::string refused =
        modals_.any_modal_open() ? modals_.tyfcb_validation_messages() : std::string();
    const std::string reason =
        refused.empty()
            ? "狀態已改為「得到了生意」，但 BNI "
              "未彈出金額 modal（常見於自推薦、跨分會引薦等系統規則，請到 BNI 網站手動確認）"
            : "BNI 未接受 Stage 1 的狀態變更，金額 modal 未出現：" + refused;
    log->warn("Stage 2 TYFCB 金額 modal 未顯示 — {}", reason);
    modals_.dump_modal_for_debug("stage2-fallback");
    return Outcome::failure(reason);
  }
  session_.pace().sleep(1);
  log->info("Stage 2 金額 modal 已出現");
  modals_.dump_modal_for_debug("stage2");
  // Only when Stage 1 found no amount or did not run, as when the "+" link opened this form
  // directly.
  if (!state.amount_for_stage2) stage2_notes_amount(state);

  long long amount = 0;
  std::optional<Element> field;
  // A successful fill_amount leaves field set, which is what allows the dereference in the last
  // call. Each failure up to that point comes before the submit, so the row can still be retried.
  if (Outcome filled = fill_amount(state, field, amount); !filled.ok) return filled;
  if (Outcome chosen = choose_types(state.choices); !chosen.ok) return chosen;
  fill_comment(state);
  return press_amount_submit(name, state, *field, amount);
}

// Errors are logged and dropped, because the notes are just one source of the amount: the name and
// the configured rule remain.
void ThankYouSubmission::stage2_notes_amount(ThankYouRow& state) {
  const auto& log = session_.logger();
  try {
    const std::string notes = modals_.collect_notes_text();
    if (notes.empty()) return;
    log->info("Stage 2 補抓備註/Notes 內容:{}", text::prefix(notes, 80));
    if (auto parsed = parse_amount_from_notes(notes_without_own_text(notes, state.note))) {
      state.amount_for_stage2 = parsed;
      log->info("Stage 2 從備註偵測到數字:${}(將覆蓋預設金額)", *parsed);
    }
  } catch (const std::exception& e) {
    log->info("Stage 2 補抓備註失敗(可忽略): {}", e.what());
  }
}

// Decides the amount, finds the field and fills it, handing both back so that press_amount_submit
// can compare them. The amount is worked out anew on each attempt, so in random mode a retry may
// fill a different number.
Outcome ThankYouSubmission::fill_amount(const ThankYouRow& state, std::optional<Element>& field,
                                        long long& amount) {
  const auto& log = session_.logger();
  try {
    // Inside the try because an empty random range throws std::invalid_argument. With random_min
    // 900 and random_max 100 nothing is filled and the failure is labelled "ValueError"; other
    // exceptions are labelled "Error".
    amount = get_thank_you_amount(state);
    field = session_.visible_by_id(kAmountField);
    if (!field) {
      log->warn("Stage 2 找不到可見的金額輸入欄");
      return Outcome::failure("Stage 2 找不到可見的金額輸入欄(forReferralAmountInDollar)");
    }
    if (!forms_.replace_element_value(*field, std::to_string(amount), "Stage 2 金額"))
      return Outcome::failure("Stage 2 金額欄位無法正確清空並填入");
    log->info("Stage 2 已填金額：${}", amount);
    return Outcome::success();
  } catch (const std::exception& e) {
    log->warn("Stage 2 填金額失敗: {}", e.what());
    return Outcome::failure(
        std::string("Stage 2 填金額失敗:") +
        (dynamic_cast<const std::invalid_argument*>(&e) ? "ValueError" : "Error") + ": " +
        e.what());
  }
}

// The log shows the setting's key, the page gets the mapped value: "repeat" becomes "Y" and
// "tertiary_plus" becomes "referraltype.tier3+". An unknown key is not refused but selects the
// default radio, "N" or "referraltype.inside".
Outcome ThankYouSubmission::choose_types(const ThankYouChoices& choices) {
  const auto& log = session_.logger();
  const std::string& biz_key = choices.business_type;
  const std::string biz_value = business_type_value(biz_key);
  if (!forms_.click_radio("repeatBusinessFlag", biz_value)) {
    log->warn("Stage 2 選業務類型失敗 (key={} value={})", biz_key, biz_value);
    return Outcome::failure("Stage 2 選業務類型失敗(key=" + biz_key + " value=" + biz_value + ")");
  }
  log->info("Stage 2 已選業務類型：{}", biz_key);
  const std::string& ref_key = choices.referral_type;
  const std::string ref_value = referral_type_value(ref_key);
  if (!forms_.click_radio("referralTypeDescKey", ref_value)) {
    log->warn("Stage 2 選引薦類型失敗 (key={} value={})", ref_key, ref_value);
    return Outcome::failure("Stage 2 選引薦類型失敗(key=" + ref_key + " value=" + ref_value + ")");
  }
  log->info("Stage 2 已選引薦類型：{}", ref_key);
  return Outcome::success();
}

// The comment is the one field whose failure does not fail the row.
void ThankYouSubmission::fill_comment(const ThankYouRow& state) {
  const auto& log = session_.logger();
  // A comment of only spaces counts as blank and gives way to the row's note; otherwise the
  // comment is used untrimmed.
  const std::string& comment =
      text::trim(state.choices.comment).empty() ? state.note : state.choices.comment;
  try {
    if (auto box = session_.visible_by_id("comments")) {
      if (forms_.replace_element_value(*box, comment, "Stage 2 評論"))
        log->info("Stage 2 已填評論：'{}'", comment);
      else
        log->warn("Stage 2 評論無法穩定填入");
    }
  } catch (const std::exception& e) {
    log->warn("Stage 2 填評論失敗（非致命）: {}", e.what());
  }
}

// Sends the amount form at most once per row and works out whether the portal took it. A failure
// before submission_uncertain is set can be retried; from then on retry sends nothing again unless
// the flag has been cleared.
Outcome ThankYouSubmission::press_amount_submit(const std::string& name, ThankYouRow& state,
                                                const Element& field, long long amount) {
  const auto& log = session_.logger();
  const std::string digits = std::to_string(amount);
  // Compared as text, so for 1000 a field showing "1,000" also counts as changed and is filled
  // again. One refill is tried, and if that fails nothing is sent.
  if (field.property_text("value") != digits) {
    log->warn("Stage 2 送出前發現金額被改動，重新清空並填入一次");
    if (!forms_.replace_element_value(field, digits, "Stage 2 金額送出前核對"))
      return Outcome::failure("Stage 2 送出前金額不一致：預期 " + digits + "，實際 '" +
                              field.property_text("value") + "'");
  }
  const std::string uncertain_reason =
      "已點擊 TYFCB 送出，但未確認表單正常關閉；請至 BNI 核對交易紀錄，本筆不會自動重送";
  // Set before the press, so an exception thrown during the click still leaves the row marked as
  // possibly sent. It also stays set when click_modal_submit returns false.
  state.submission_uncertain = true;
  // One press per row per run, whatever happened since.
  if (stage2_pressed(state.tracking_id)) {
    log->warn("{} 本次執行已按過 TYFCB 送出，不再重按", name);
    return Outcome::failure(uncertain_reason);
  }
  // Recorded before the click for the same reason: a click that throws may still have reached the
  // page. An empty id is not recorded, as it identifies no row.
  if (!state.tracking_id.empty()) stage2_pressed_.insert(state.tracking_id);
  if (!modals_.click_modal_submit()) {
    log->warn("Stage 2 找不到或無法點擊『提交』");
    return Outcome::failure("Stage 2 找不到/無法點擊『提交』按鈕(可能 BNI 改了 button 結構)");
  }
  // A closed form alone is not enough, since an interrupted session could also make it vanish.
  // Either sign of trouble leaves the result uncertain.
  if (!modals_.wait_modal_closed(8) || session_.session_interrupted()) {
    std::string messages;
    try {
      messages = modals_.tyfcb_validation_messages();
    } catch (const std::exception& e) {
      // Reading the messages may throw in a broken session; that must not replace the uncertain
      // result with an unexpected exception.
      log->debug("form messages after the submit unreadable: {}", e.what());
    }
    const std::string reason = uncertain_reason + (messages.empty() ? "" : "：" + messages);
    log->warn("{}", reason);
    return Outcome::failure(reason);
  }
  log->info("✓ {} TYFCB 金額已提交", name);
  // The only place that clears the flag, once the form has closed in an uninterrupted session.
  state.submission_uncertain = false;
  return Outcome::success();
}

}  // namespace kestrano::portal
