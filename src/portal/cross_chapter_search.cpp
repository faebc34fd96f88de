// The cross-chapter search dialog: open, search (names swapped once when nothing is found),
// read the grid, answer follow-up questions, close.
#include "portal/cross_chapter_search.h"

#include <stdexcept>

#include "core/text.h"
#include "portal/form_locators.h"
#include "portal/form_text.h"
#include "portal/page_scripts.h"
#include "webdriver/errors.h"

namespace kestrano::portal {

using nlohmann::json;
namespace wd = webdriver;

namespace {

// The search dialog: a visible role=dialog with a search button and a reset/back button.
const std::string kFindDialog = std::string(SHOWN_SCRIPT) + R"JS(
const [search, other] = [arguments[0], arguments[1]];
for (const d of document.querySelectorAll('[role="dialog"]')) {
  if (!shown(d)) continue;
  const texts = Array.from(d.querySelectorAll('button')).map((b) => (b.innerText || b.textContent || '').trim());
  if (texts.some((t) => search.includes(t)) && texts.some((t) => other.includes(t))) return d;
}
return null;
)JS";

// Rows of the grid: [data-id, data-rowindex, [[field, text]...]] for each row with one of them.
constexpr const char* kReadRows = R"JS(
const grid = arguments[0].querySelector('.MuiDataGrid-root');
if (!grid) return [];
return Array.from(grid.querySelectorAll('.MuiDataGrid-row'))
  .filter((r) => r.hasAttribute('data-id') || r.hasAttribute('data-rowindex'))
  .map((r) => [r.getAttribute('data-id') || '', r.getAttribute('data-rowindex') || '',
    Array.from(r.querySelectorAll('.MuiDataGrid-cell'))
      .filter((c) => c.getAttribute('data-field'))
      .map((c) => [c.getAttribute('data-field'), (c.innerText || c.textContent || '').trim()])]);
)JS";

// Gives "field=title" for each column, taking the whole header's text when it has no title
// element. Used for the log only.
constexpr const char* kHeaders = R"JS(
return Array.from(arguments[0].querySelectorAll('.MuiDataGrid-columnHeader')).map((h) => {
  const t = h.querySelector('.MuiDataGrid-columnHeaderTitle');
  return (h.getAttribute('data-field') || '') + '=' + ((t || h).innerText || '').trim();
});
)JS";

}  // namespace

// Anything other than "one_to_one" gets the referral marker. open_search_form is the place that
// rejects an unknown source.
std::string source_marker(const std::string& source) {
  return source == "one_to_one" ? "input[name='location']" : "input[name='phoneNumber']";
}

void CrossChapterSearch::dump_modal_for_debug(const std::string& label) {
  // Input values are reported only by their length, and hidden inputs are left out, so the log
  // shows the shape of the form without what was typed in its inputs.
  static const char* script = R"JS(
const lines = [];
document.querySelectorAll('input').forEach((i, n) => { if (i.type !== 'hidden') lines.push('input[' + n +
  '] type=' + i.type + ' name=' + (i.name || '') + ' value_len=' + (i.value || '').length); });
document.querySelectorAll('textarea').forEach((t) => lines.push('textarea name=' + (t.name || '')));
document.querySelectorAll('button').forEach((b) => { const t = (b.innerText || '').trim();
  if (t) lines.push('button text=' + t + ' name=' + (b.name || '')); });
document.querySelectorAll('[role="dialog"]').forEach((d, n) => lines.push('dialog[' + n + '] rows=' +
  d.querySelectorAll('.MuiDataGrid-row').length));
return lines;
)JS";
  // Callers dump just before throwing or returning their own result, so a failure here is logged
  // and must not take the place of that result.
  try {
    for (const auto& line : session_.driver()->execute(script))
      session_.logger()->info("[{}] {}", label, line.get<std::string>());
  } catch (const std::exception& e) {
    session_.logger()->warn("dump {} 失敗: {}", label, e.what());
  }
}

// Each round tries three ways in turn: the normal opener, a fresh load of the dashboard, and a
// script click on the label. Each has its own try block, so an exception in one leads to the next
// instead of ending the round.
bool CrossChapterSearch::ensure_referral_modal_aggressive(int max_attempts) {
  const Pace pace = session_.pace();
  for (int k = 1; k <= max_attempts; ++k) {
    session_.logger()->info("打開 referral modal 第 {} 次嘗試", k);
    if (referral_.is_referral_modal_open()) return true;
    try {
      // The limit grows with the round: 15, then 20, then 25. The pause after the navigation grows
      // as well, giving a slow portal more room each time.
      if (referral_.ensure_referral_modal(10 + 5 * k)) return true;
    } catch (const std::exception& e) {
      session_.logger()->warn("打開 referral modal 失敗: {}", e.what());
    }
    try {
      session_.driver()->navigate(session_.portal_url(DASHBOARD_PATH));
      pace.sleep(4 + k);
      if (referral_.open_referral_modal()) {
        pace.sleep(3);
        if (referral_.is_referral_modal_open()) return true;
      }
    } catch (const std::exception& e) {
      session_.logger()->warn("打開 referral modal 失敗: {}", e.what());
    }
    try {
      // The script answers with a string when it clicked something; any other answer means there
      // is no form to wait for.
      const json clicked = session_.driver()->execute(
          LABEL_SUBMIT_FALLBACK, json::array({"提供引薦", REFERRAL_LABEL_AVOID, 12}));
      if (clicked.is_string()) {
        session_.logger()->info("已透過 JS 點擊『提供引薦』提交: {}", clicked.get<std::string>());
        pace.sleep(3);
        if (referral_.is_referral_modal_open()) return true;
      }
    } catch (const std::exception& e) {
      session_.logger()->warn("打開 referral modal 失敗: {}", e.what());
    }
    // Only the last round keeps looking this long, to catch a form that opens late before giving
    // up; earlier rounds go on to a new attempt instead.
    if (k == max_attempts &&
        pace.poll(25, 1, [&] { return referral_.is_referral_modal_open(); }))
      return true;
  }
  return false;
}

std::optional<Element> CrossChapterSearch::find_cross_chapter_open_button(
    const std::string& source) {
  // The script's answer is a pair: the button's element reference, then its text, which is used
  // only for the log.
  const json found =
      session_.driver()->execute(FIND_CROSS_CHAPTER_BUTTON, json::array({source_marker(source), CROSS_CHAPTER_OPEN_TEXTS}));
  if (!found.is_array() || found.empty()) return std::nullopt;
  auto button = session_.driver()->element_from(found[0]);
  if (button && !found[1].get<std::string>().empty())
    session_.logger()->info("在 {} 主表單找到跨分會入口：{}", source, found[1].get<std::string>());
  return button;
}

std::optional<Element> CrossChapterSearch::find_cross_chapter_search_dialog() {
  // The forms are role=dialog elements too, so the search dialog is told apart by its buttons: it
  // needs one text from each of the two lists.
  return session_.driver()->execute_element(kFindDialog, json::array({SEARCH_BUTTON_TEXTS, DIALOG_OTHER_BUTTON_TEXTS}));
}

std::vector<CrossChapterResult> CrossChapterSearch::parse_cross_chapter_results(
    const Element& dialog) {
  json rows = json::array();
  int look = 0;
  // The poll ends at the first look that sees a row, and `rows` keeps that look's answer. A search
  // without matches takes the full wait, because an empty grid looks the same as one still
  // loading.
  const bool appeared = session_.pace().poll(12, 0.5, [&] {
    ++look;
    rows = session_.driver()->execute(kReadRows, json::array({dialog.ref()}));
    return !rows.empty();
  });
  if (!appeared) {
    session_.logger()->warn("DataGrid 在 12 秒內未出現任何 row(可能查無結果或 AJAX 失敗)");
    return {};
  }
  session_.logger()->info("DataGrid rows: {} (look {})", rows.size(), look);
  // The headers serve the log alone, so failing to read them must not lose the rows already
  // fetched.
  try {
    for (const auto& h : session_.driver()->execute(kHeaders, json::array({dialog.ref()})))
      session_.logger()->info("DataGrid column {}", h.get<std::string>());
  } catch (const std::exception& e) {
    session_.logger()->debug("reading the grid headers failed: {}", e.what());
  }
  std::vector<CrossChapterResult> results;
  for (const auto& row : rows) {
    // Pairs are kept in grid order, which cross_chapter_result needs for its name fallback.
    std::vector<std::pair<std::string, std::string>> cells;
    for (const auto& c : row[2]) {
      const std::string field = c[0];
      if (field == "__check__" || field == "__detail_panel_toggle__") continue;
      cells.emplace_back(field, c[1].get<std::string>());
    }
    // A row with nothing but control cells has no data to match on and is left out.
    if (cells.empty()) continue;
    results.push_back(cross_chapter_result(row[0], row[1], cells));
  }
  return results;
}

bool CrossChapterSearch::click_dialog_button_text(const Element& dialog,
                                                  const std::vector<std::string>& texts) {
  // The order of `texts` decides, not the order on the page: with "返回" before "取消", a cancel
  // button is clicked only if no usable back button exists. The buttons are read again for each
  // wording.
  for (const auto& wanted : texts) {
    for (const auto& b : dialog.find_all(By::tag("button"))) {
      if (!session_.safe_is_displayed(b) || !b.is_enabled()) continue;
      if (collapse_whitespace(b.text()) != wanted) continue;
      forms_.click_element(b);
      session_.logger()->info("已點對話內按鈕「{}」", wanted);
      return true;
    }
  }
  return false;
}

// Best effort: a dialog that is absent or has no such button is left as it is. After a click it
// waits for the dialog to vanish, so that the next step does not run into one that is still
// closing, but a timeout is not reported.
void CrossChapterSearch::close_cross_chapter_search_dialog() {
  try {
    auto dialog = find_cross_chapter_search_dialog();
    if (!dialog) return;
    if (!click_dialog_button_text(*dialog, {"返回", "Back", "取消", "Cancel"})) return;
    session_.pace().poll(5, 0.2, [&] { return !find_cross_chapter_search_dialog(); });
  } catch (const std::exception& e) {
    session_.logger()->warn("關閉跨分會搜尋對話失敗: {}", e.what());
  }
}

// Looks up to five times with 0.3 between looks, because the box may appear a little after the
// click that causes it. Having no box means look again; any other error ends the search with
// false.
bool CrossChapterSearch::answer_native_confirm() {
  for (int look = 0; look < 5; ++look) {
    if (look) session_.pace().sleep(0.3);
    try {
      const std::string text = session_.driver()->alert_text();
      session_.logger()->info("原生 alert/confirm: {}", text);
      session_.driver()->accept_alert();
      session_.pace().sleep(0.4);
      return true;
    } catch (const wd::NoSuchAlertError&) {
      continue;
    } catch (const std::exception& e) {
      session_.logger()->debug("looking for a confirm box failed: {}", e.what());
      return false;
    }
  }
  return false;
}

// One answer may raise the next question, so this repeats until neither kind of box is found or
// `max_iterations` is used up. An answered native box uses up a round as well.
void CrossChapterSearch::dismiss_followup_confirm_dialogs(int max_iterations) {
  for (int n = 1; n <= max_iterations; ++n) {
    if (n > 1) session_.pace().sleep(0.6);
    // The native box comes first, since an open one gets in the way of running scripts in the
    // page, which the lookup below needs.
    if (answer_native_confirm()) continue;
    json found;
    try {
      found = session_.driver()->execute(FOLLOWUP_ANSWER_BUTTON);
    } catch (const std::exception& e) {
      session_.logger()->debug("looking for a confirm dialog failed: {}", e.what());
      return;
    }
    if (!found.is_array() || found.empty()) return;
    auto button = session_.driver()->element_from(found[0]);
    if (!button) return;
    forms_.click_element(*button);
    session_.logger()->info("DOM 二次對話 — 點「{}」(iteration {})", found[1].get<std::string>(), n);
  }
}

// Throws instead of returning false, so a search cannot go on without its form. An unknown source
// is rejected before the browser is touched.
void CrossChapterSearch::open_search_form(const std::string& source) {
  std::string label;
  bool open = false;
  if (source == "one_to_one") {
    label = "一對一";
    open = one_to_one_.ensure_121_modal(30);
  } else if (source == "referral") {
    label = "提供引薦";
    open = ensure_referral_modal_aggressive();
  } else {
    throw std::runtime_error("不支援的跨分會來源: " + quote_text(source));
  }
  if (!open)
    throw std::runtime_error("無法開啟「" + label +
                             "」對話。請確認 BNI 已登入，且 dashboard 沒有其他彈出視窗擋住後再試。");
}

// Returned in document order, which the caller depends on: it addresses the surname, given name
// and company inputs by position.
std::vector<Element> CrossChapterSearch::search_inputs(const Element& dialog) {
  return dialog.find_all(By::css("input[type='text']"));
}

// The text must equal one of the known labels once trimmed. The pause after the click gives the
// portal time to start the search before the grid is read.
void CrossChapterSearch::press_search(const Element& dialog) {
  for (const auto& b : dialog.find_all(By::tag("button"))) {
    if (!session_.safe_is_displayed(b)) continue;
    const std::string t = core::text::trim(b.text());
    if (std::find(SEARCH_BUTTON_TEXTS.begin(), SEARCH_BUTTON_TEXTS.end(), t) == SEARCH_BUTTON_TEXTS.end()) continue;
    forms_.click_element(b);
    session_.pace().sleep(3);
    return;
  }
  throw std::runtime_error("找不到對話內的『查找』按鈕");
}

// Opens the form, then the search dialog, fills three inputs, searches, and tries once more with
// the names swapped. Problems with the form or its inputs throw; an empty result means the search
// ran but no row could be read. The dialog is left open on return.
std::vector<CrossChapterResult> CrossChapterSearch::search_cross_chapter_members(
    const std::string& last_name, const std::string& first_name, const std::string& company,
    const std::string& source) {
  open_search_form(source);
  const std::string form_label = source == "one_to_one" ? "一對一" : "提供引薦";
  session_.pace().sleep(1);
  std::optional<Element> dialog;
  if (auto button = find_cross_chapter_open_button(source)) {
    forms_.click_element(*button);
    // A slow portal opens the dialog late; a quick one needs no full wait.
    session_.pace().watch(1.5, [&] {
      dialog = find_cross_chapter_search_dialog();
      return dialog.has_value();
    });
  } else {
    // Without an entry button the dialog may already be open from before, so a single look is
    // enough.
    dialog = find_cross_chapter_search_dialog();
  }
  if (!dialog) {
    dump_modal_for_debug("cross-chapter.search.dialog_not_found");
    throw std::runtime_error(form_label + "跨分會搜尋對話未出現，已停止；搜尋不會代按表單提交");
  }
  auto inputs = search_inputs(*dialog);
  // Extra inputs are tolerated and ignored; fewer than three would make the indexes below run past
  // the end.
  if (inputs.size() < 3) {
    dump_modal_for_debug("cross-chapter.search.input_count_wrong");
    throw std::runtime_error("跨分會對話的 text input 數不對:" + std::to_string(inputs.size()) +
                             "(預期 3)");
  }
  // The portal's first two labels are swapped: the first input ("名字") searches surnames.
  const std::vector<std::string> labels = {"跨分會搜尋姓", "跨分會搜尋名", "跨分會搜尋公司"};
  // Trimmed once here, because the check before the search compares the inputs with exactly these
  // texts.
  std::vector<std::string> values = {core::text::trim(last_name), core::text::trim(first_name),
                                     core::text::trim(company)};
  // Empty values are written too, which clears what an earlier search left in an input.
  for (int i = 0; i < 3; ++i)
    if (!forms_.replace_element_value(inputs[i], values[i], labels[i]))
      throw std::runtime_error(labels[i] + " 無法正確清空並填入");
  // Reads all three back once they are filled, since the page may alter one input while another is
  // being written. Only an input that differs is written again.
  for (int i = 0; i < 3; ++i) {
    if (inputs[i].property_text("value") == values[i]) continue;
    if (!forms_.replace_element_value(inputs[i], values[i], labels[i] + RECHECK_LABEL_SUFFIX))
      throw std::runtime_error(labels[i] + " 在按查找前被改動");
  }
  press_search(*dialog);
  auto results = parse_cross_chapter_results(*dialog);
  // Swapping makes sense only with two different, non-empty names; otherwise it would repeat the
  // same query or move a lone name to the other input. 張 / 志明 is tried again as 志明 / 張.
  if (results.empty() && !values[0].empty() && !values[1].empty() && values[0] != values[1]) {
    session_.logger()->info("跨分會搜尋查無結果，改用姓／名反向對應再查一次");
    std::swap(values[0], values[1]);
    // Only the two name inputs are rewritten; the company keeps its value from the first search.
    for (int i = 0; i < 2; ++i)
      if (!forms_.replace_element_value(inputs[i], values[i], labels[i] + "反向重查"))
        throw std::runtime_error(labels[i] + " 反向重查時無法正確填入");
    press_search(*dialog);
    results = parse_cross_chapter_results(*dialog);
  }
  if (results.empty()) {
    session_.logger()->warn("跨分會搜尋結果解析為空 — 自動 dump 對話 HTML 到 log,給開發者更新 parser");
    try {
      const std::string html =
          session_.driver()->execute("return arguments[0].outerHTML;", json::array({dialog->ref()}));
      // Capped at 8000 bytes so that a large dialog does not flood the log.
      session_.logger()->info("{}", html.substr(0, 8000));
    } catch (const std::exception& e) {
      session_.logger()->debug("reading the dialog's HTML failed: {}", e.what());
    }
    dump_modal_for_debug("cross-chapter.search.empty_results");
  } else {
    session_.logger()->info("跨分會搜尋找到 {} 筆", results.size());
    // The limit of 20 applies to the log lines; the caller receives all the results.
    for (std::size_t i = 0; i < results.size() && i < 20; ++i)
      session_.logger()->info("  {} | {} | {}", results[i].name, results[i].company,
                              results[i].chapter);
  }
  return results;
}

}  // namespace kestrano::portal
