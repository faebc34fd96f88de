// The two forms of one referral: Stage 1 (status got business, private notes) and Stage 2
// (TYFCB amount, business and referral type, comment), the links that open them, and the amount.
#include <typeinfo>

#include "portal/amount_text.h"
#include "portal/portal_bot.h"
#include "portal/portal_text.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

constexpr const char* kStatusList = "referralTrackingStatus";
constexpr const char* kNotesArea = "referralTrackingComments";
constexpr const char* kAmountField = "forReferralAmountInDollar";

constexpr const char* kCollectNotes = R"JS(
const keywords = arguments[0], out = [];
const add = (v) => { v = (v || '').trim(); if (v && !out.includes(v)) out.push(v); };
document.querySelectorAll('[id="referralTrackingComments"]').forEach(e => add(e.value));
for (const k of keywords)
  for (const l of document.querySelectorAll('label')) {
    const t = (l.innerText || l.textContent || '').replace(/\s+/g, ' ').trim();
    const f = l.getAttribute('for');
    if (!f || !t.includes(k)) continue;
    const target = document.getElementById(f);
    if (target && target.tagName === 'TEXTAREA') add(target.value);
  }
return out.join('\n');
)JS";

constexpr const char* kSelectValue = R"JS(
const s = arguments[0], v = arguments[1];
const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
setter.call(s, v);
s.dispatchEvent(new Event('change', {bubbles: true}));
return s.value;
)JS";

constexpr const char* kTextareaSnapshot = R"JS(
return Array.from(document.querySelectorAll('textarea')).filter(t => (t.value || '').trim())
  .map(t => 'name=' + (t.name || '') + ' id=' + (t.id || '') + ' value=' + t.value);
)JS";

constexpr const char* kLinksWithHref = R"JS(
return Array.from(document.querySelectorAll('a[href]')).filter(a => a.href === arguments[0]
  || a.getAttribute('href') === arguments[0]);
)JS";

constexpr const char* kPlusInRow = R"JS(
const tr = arguments[0].closest('tr');
if (!tr) return [];
const tds = Array.from(tr.children).filter(c => c.tagName === 'TD');
if (tds.length < 6) return [];
const cell = tds[5];
return [...cell.querySelectorAll('a'), ...cell.querySelectorAll('button'),
        ...cell.querySelectorAll("[class*='fa-plus']")];
)JS";

const std::vector<std::string>& NOTES_LABEL_KEYWORDS() {
  static const std::vector<std::string> v = {"備註", "Private Notes", "Notes", "筆記", "私人筆記"};
  return v;
}

}  // namespace

std::optional<long long> PortalBot::_cn_to_int(std::string_view text) {
  return cn_to_int(text);
}

std::optional<long long> PortalBot::_parse_amount_from_notes(std::string_view text) {
  return parse_amount_from_notes(text);
}

long long PortalBot::_get_thank_you_amount() {
  AmountChoice choice =
      choose_thank_you_amount(config, _user_forced_amount, _parsed_amount_from_name,
                              _parsed_amount_for_stage2, _amount_rng);
  logger->info("{}", choice.log);
  return choice.amount;
}

std::string PortalBot::_collect_notes_text() {
  json r = driver->execute(kCollectNotes, json::array({NOTES_LABEL_KEYWORDS()}));
  return r.is_string() ? r.get<std::string>() : std::string();
}

bool PortalBot::_click_option_link(const std::string& tracking_id) {
  std::optional<Element> link;
  auto look = [&] {
    auto links = _tracking_links(tracking_id, true);
    if (!links.empty()) link = links.front();
    return link.has_value();
  };
  if (!pace().poll(4, 0.25, look)) {
    if (!_ensure_row_visible(tracking_id)) {
      logger->warn("找不到 tracking_id={} 的選項連結", tracking_id);
      return false;
    }
    if (!pace().poll(5, 0.25, look)) {
      logger->warn("找到 tracking_id={} 所在頁，但『選項』連結不可點", tracking_id);
      return false;
    }
  }
  _click_element(*link);
  pace().sleep(1);
  return true;
}

bool PortalBot::_click_tyfcb_add_link(const TrackingRow& row) {
  const std::string& url = row.tyfcb_add_url;
  if (!url.empty() && text::ascii_lower(url).rfind("javascript:", 0) != 0) {
    std::optional<Element> link;
    pace().poll(5, 0.25, [&] {
      for (const auto& a :
           driver->elements_from(driver->execute(kLinksWithHref, json::array({url}))))
        if (_safe_is_displayed(a) && a.is_enabled()) {
          link = a;
          return true;
        }
      return false;
    });
    if (link) {
      _click_element(*link);
      return true;
    }
  }
  for (const auto& anchor : _tracking_links(row.tracking_id, true)) {
    try {
      auto inside = driver->elements_from(driver->execute(kPlusInRow, json::array({anchor.ref()})));
      for (const auto& e : inside) {
        if (!_safe_is_displayed(e)) continue;
        _click_element(e);
        return true;
      }
    } catch (const std::exception&) {
    }
  }
  return false;
}

bool PortalBot::_stage1_status_and_notes(const std::string& tracking_id, const std::string& note) {
  if (!_click_option_link(tracking_id)) {
    last_submit_reason = "找不到『選項』連結(tracking_id=" + tracking_id +
                         ") — 可能列表已更新或 BNI 端點變動,請手動到 BNI 重新整理該頁後再試";
    return false;
  }
  _enter_modal_iframe_if_any();
  if (!pace().poll(10, 0.2, [&] { return _visible_by_id(kStatusList).has_value(); })) {
    logger->warn("Stage 1 modal 狀態下拉未出現: {}", "TimeoutError");
    _dump_modal_for_debug("stage1");
    _safe_switch_to_default();
    last_submit_reason =
        "Stage 1 modal 未出現(10 秒逾時) — "
        "可能瀏覽器當下不在前景、或被密碼外洩警告/其他彈窗擋住。原始錯誤:TimeoutError";
    return false;
  }
  _dump_modal_for_debug("stage1");

  std::string error;
  bool selected = false;
  for (int attempt = 1; attempt <= 4 && !selected; ++attempt) {
    try {
      auto list = _visible_by_id(kStatusList);
      if (!list) throw std::runtime_error("狀態下拉不可見");
      auto options =
          list->find_all(By::css(std::string("option[value='") + STATUS_GOT_BUSINESS_VALUE + "']"));
      if (options.empty()) throw std::runtime_error("狀態下拉沒有「得到了生意」選項");
      _click_element(options.front());
      if (list->property_text("value") != STATUS_GOT_BUSINESS_VALUE)
        driver->execute(kSelectValue, json::array({list->ref(), STATUS_GOT_BUSINESS_VALUE}));
      selected = list->property_text("value") == STATUS_GOT_BUSINESS_VALUE;
      if (!selected) throw std::runtime_error("選取後讀回不是「得到了生意」");
      if (attempt == 1)
        logger->info("Stage 1 已選狀態：得到了生意");
      else
        logger->info("Stage 1 已選狀態：得到了生意（第 {} 次嘗試）", attempt);
    } catch (const std::exception& e) {
      error = e.what();
      if (attempt < 4) pace().sleep(1.2);
    }
  }
  if (!selected) {
    logger->warn("Stage 1 無法操作狀態下拉（重試 4 次）：{}", error);
    _safe_switch_to_default();
    last_submit_reason = "Stage 1 無法操作狀態下拉（重試 4 次）：" + error;
    return false;
  }

  try {
    for (const auto& line : driver->execute(kTextareaSnapshot))
      logger->info("Stage 1 textarea snapshot: {}", line.get<std::string>());
  } catch (const std::exception&) {
  }
  // The notes are read before our own text goes into them.
  const std::string notes = _collect_notes_text();
  logger->info("Stage 1 讀到備註/Notes 內容:{}", text::prefix(notes, 80));
  if (auto parsed = parse_amount_from_notes(notes_without_own_text(notes, note))) {
    _parsed_amount_for_stage2 = parsed;
    logger->info("Stage 1 從備註/Notes 偵測到數字:${}(將帶入 Stage 2 金額)", *parsed);
  } else {
    logger->info("Stage 1 備註/Notes 中未偵測到可用數字,Stage 2 會用預設金額");
  }

  try {
    auto area = _visible_by_id(kNotesArea);
    if (!area) throw std::runtime_error("找不到 Private Notes 欄位");
    const std::string existing = text::trim(area->property_text("value"));
    if (existing.empty()) {
      if (!_replace_element_value(*area, note, "Stage 1 Private Notes"))
        throw std::runtime_error("清空、輸入或讀回驗證失敗");
      logger->info("Stage 1 已填 Private Notes(原本空白,填入感謝語)");
    } else {
      logger->info("Stage 1 保留既有 Private Notes:'{}'", text::prefix(existing, 40));
    }
  } catch (const std::exception& e) {
    logger->warn("Stage 1 寫備註失敗: {}", e.what());
    _safe_switch_to_default();
    last_submit_reason = std::string("Stage 1 寫 Private Notes 失敗:") + "Error: " + e.what();
    return false;
  }

  _safe_switch_to_default();
  if (!_click_modal_submit()) {
    logger->warn("Stage 1 找不到或無法點擊『提交』按鈕");
    last_submit_reason = "Stage 1 找不到/無法點擊『提交』按鈕(可能 BNI 改了 button 結構)";
    return false;
  }
  logger->info("Stage 1 已提交，等待 Stage 1 關閉或 Stage 2 開啟");
  bool moved = pace().poll(12, 0.3, [&] {
    if (_visible_by_id(kAmountField)) return true;
    return !_any_modal_open();
  });
  if (!moved) logger->info("Stage 1 提交後 modal 過渡未確認，繼續嘗試");
  return true;
}

bool PortalBot::_stage2_tyfcb_modal(const std::string& name, const std::string& note) {
  _safe_switch_to_default();
  if (!pace().poll(20, 0.3, [&] { return _visible_by_id(kAmountField).has_value(); })) {
    // A status form still showing the portal's messages was refused: the status did not change,
    // so blaming the self/cross-chapter rules would send the member the wrong way.
    const std::string refused = _any_modal_open() ? _tyfcb_validation_messages() : std::string();
    last_submit_reason =
        refused.empty()
            ? "狀態已改為「得到了生意」，但 BNI "
              "未彈出金額 modal（常見於自推薦、跨分會引薦等系統規則，請到 BNI 網站手動確認）"
            : "BNI 未接受 Stage 1 的狀態變更，金額 modal 未出現：" + refused;
    logger->warn("Stage 2 TYFCB 金額 modal 未顯示 — {}", last_submit_reason);
    _dump_modal_for_debug("stage2-fallback");
    return false;
  }
  pace().sleep(1);
  logger->info("Stage 2 金額 modal 已出現");
  _dump_modal_for_debug("stage2");

  if (!_parsed_amount_for_stage2) {
    try {
      const std::string notes = _collect_notes_text();
      if (!notes.empty()) {
        logger->info("Stage 2 補抓備註/Notes 內容:{}", text::prefix(notes, 80));
        if (auto parsed = parse_amount_from_notes(notes_without_own_text(notes, note))) {
          _parsed_amount_for_stage2 = parsed;
          logger->info("Stage 2 從備註偵測到數字:${}(將覆蓋預設金額)", *parsed);
        }
      }
    } catch (const std::exception& e) {
      logger->info("Stage 2 補抓備註失敗(可忽略): {}", e.what());
    }
  }

  long long amount = 0;
  std::optional<Element> field;
  try {
    amount = _get_thank_you_amount();
    field = _visible_by_id(kAmountField);
    if (!field) {
      logger->warn("Stage 2 找不到可見的金額輸入欄");
      last_submit_reason = "Stage 2 找不到可見的金額輸入欄(forReferralAmountInDollar)";
      return false;
    }
    if (!_replace_element_value(*field, std::to_string(amount), "Stage 2 金額")) {
      last_submit_reason = "Stage 2 金額欄位無法正確清空並填入";
      return false;
    }
    logger->info("Stage 2 已填金額：${}", amount);
  } catch (const std::exception& e) {
    logger->warn("Stage 2 填金額失敗: {}", e.what());
    last_submit_reason = std::string("Stage 2 填金額失敗:") +
                         (dynamic_cast<const std::invalid_argument*>(&e) ? "ValueError" : "Error") +
                         ": " + e.what();
    return false;
  }

  const std::string biz_key = thank_you_text_setting(config, "business_type", "new");
  const std::string biz_value = business_type_value(biz_key);
  if (!_click_radio("repeatBusinessFlag", biz_value)) {
    logger->warn("Stage 2 選業務類型失敗 (key={} value={})", biz_key, biz_value);
    last_submit_reason = "Stage 2 選業務類型失敗(key=" + biz_key + " value=" + biz_value + ")";
    return false;
  }
  logger->info("Stage 2 已選業務類型：{}", biz_key);
  const std::string ref_key = thank_you_text_setting(config, "referral_type", "primary");
  const std::string ref_value = referral_type_value(ref_key);
  if (!_click_radio("referralTypeDescKey", ref_value)) {
    logger->warn("Stage 2 選引薦類型失敗 (key={} value={})", ref_key, ref_value);
    last_submit_reason = "Stage 2 選引薦類型失敗(key=" + ref_key + " value=" + ref_value + ")";
    return false;
  }
  logger->info("Stage 2 已選引薦類型：{}", ref_key);

  std::string comment = thank_you_text_setting(config, "tyfcb_comment", "");
  if (text::trim(comment).empty()) comment = note;
  try {
    if (auto box = _visible_by_id("comments")) {
      if (_replace_element_value(*box, comment, "Stage 2 評論"))
        logger->info("Stage 2 已填評論：'{}'", comment);
      else
        logger->warn("Stage 2 評論無法穩定填入");
    }
  } catch (const std::exception& e) {
    logger->warn("Stage 2 填評論失敗（非致命）: {}", e.what());
  }

  const std::string digits = std::to_string(amount);
  std::string actual = field->property_text("value");
  if (actual != digits) {
    logger->warn("Stage 2 送出前發現金額被改動，重新清空並填入一次");
    if (!_replace_element_value(*field, digits, "Stage 2 金額送出前核對")) {
      actual = field->property_text("value");
      last_submit_reason = "Stage 2 送出前金額不一致：預期 " + digits + "，實際 '" + actual + "'";
      return false;
    }
  }

  const std::string uncertain_reason =
      "已點擊 TYFCB 送出，但未確認表單正常關閉；請至 BNI 核對交易紀錄，本筆不會自動重送";
  // One press per row per run, whatever happened since.
  if (_stage2_pressed.count(_current_tracking_id)) {
    _submission_uncertain = true;
    last_submit_reason = uncertain_reason;
    logger->warn("{} 本次執行已按過 TYFCB 送出，不再重按", name);
    return false;
  }
  _submission_uncertain = true;
  if (!_current_tracking_id.empty()) _stage2_pressed.insert(_current_tracking_id);
  if (!_click_modal_submit()) {
    logger->warn("Stage 2 找不到或無法點擊『提交』");
    last_submit_reason = "Stage 2 找不到/無法點擊『提交』按鈕(可能 BNI 改了 button 結構)";
    return false;
  }
  if (!_wait_modal_closed(8) || _session_interrupted()) {
    std::string messages;
    try {
      messages = _tyfcb_validation_messages();
    } catch (const std::exception&) {
    }
    last_submit_reason = uncertain_reason + (messages.empty() ? "" : "：" + messages);
    logger->warn("{}", last_submit_reason);
    return false;
  }
  logger->info("✓ {} TYFCB 金額已提交", name);
  _submission_uncertain = false;
  return true;
}

}  // namespace kestrano::portal
