// The two pop-up forms of a referral row: the links that open them, open-form tests, submit and
// close buttons, notes, validation messages and the form structure written to the log.
#include <set>
#include <vector>

#include "portal/thank_you_forms.h"

#include "core/text.h"
#include "portal/page_scripts.h"
#include "portal/portal_text.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

// Present while the status form is open, either in the top document or inside a frame.
constexpr const char* kStatusList = "referralTrackingStatus";
// Marks the amount form, which the open-form tests look for in the top document only.
constexpr const char* kAmountField = "forReferralAmountInDollar";

// Returns an array of text lines. Input values appear only as a length, so typed text stays out of
// the log. Hidden inputs are skipped but still counted, so the numbers can have gaps, and labels
// stop after 30 with text.
constexpr const char* kDump = R"JS(
const lines = [];
const inputs = document.querySelectorAll('input');
lines.push('input 數量: ' + inputs.length);
inputs.forEach((i, n) => { if ((i.type || '') !== 'hidden') lines.push('input[' + n + '] type=' + i.type +
  ' name=' + (i.name || '') + ' id=' + (i.id || '') + ' value_len=' + (i.value || '').length +
  ' placeholder=' + (i.placeholder || '') + ' checked=' + !!i.checked); });
document.querySelectorAll('select').forEach(s => lines.push('select name=' + (s.name || '') + ' id=' + (s.id || '')));
document.querySelectorAll('textarea').forEach(t => lines.push('textarea name=' + (t.name || '') + ' id=' + (t.id || '')));
document.querySelectorAll('button').forEach(b => { const t = (b.innerText || '').trim(); if (t)
  lines.push('button text=' + t + ' type=' + (b.type || '') + ' name=' + (b.name || '')); });
let shown = 0;
for (const l of document.querySelectorAll('label')) { const t = (l.innerText || '').trim();
  if (!t) continue; if (shown++ >= 30) break; lines.push('label text=' + t + ' for=' + (l.htmlFor || '')); }
return lines;
)JS";

// Takes the comment fields by id first, then textareas whose label contains a keyword and points
// to them through its "for" attribute. The attribute selector finds repeated ids, where
// getElementById would give one. Equal texts are kept once, so a label matching both "Private
// Notes" and "Notes" adds its text a single time.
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

// The href property is the resolved absolute address and the attribute is the text as written, so
// a stored "/x/add" and its full URL both find the link.
constexpr const char* kLinksWithHref = R"JS(
return Array.from(document.querySelectorAll('a[href]')).filter(a => a.href === arguments[0]
  || a.getAttribute('href') === arguments[0]);
)JS";

// Looks in the sixth cell of the row around the given link; shorter rows give an empty list. Only
// direct child cells count, so a nested table cannot shift the index. Links and buttons precede
// bare icons, so the clickable wrapper is offered before the icon inside it.
constexpr const char* kPlusInRow = R"JS(
const tr = arguments[0].closest('tr');
if (!tr) return [];
const tds = Array.from(tr.children).filter(c => c.tagName === 'TD');
if (tds.length < 6) return [];
const cell = tds[5];
return [...cell.querySelectorAll('a'), ...cell.querySelectorAll('button'),
        ...cell.querySelectorAll("[class*='fa-plus']")];
)JS";

// Matched as substrings of label text, in this order, which is also the order of the collected
// notes.
const std::vector<std::string>& NOTES_LABEL_KEYWORDS() {
  static const std::vector<std::string> v = {"備註", "Private Notes", "Notes", "筆記", "私人筆記"};
  return v;
}

// formShown(topIds, frameIds): true / false; null when a displayed frame cannot be looked into
// from the page.
const std::string kFormShownFunction = std::string(SHOWN_SCRIPT) + R"JS(
const any = (doc, ids) => ids.some((id) => byId(doc, id).some(shown));
const formShown = (topIds, frameIds) => {
  if (any(document, topIds)) return true;
  for (const frame of document.querySelectorAll('iframe')) {
    if (!shown(frame)) continue;
    let doc = null;
    try { doc = frame.contentDocument; } catch (e) { doc = null; }
    if (!doc) return null;
    if (any(doc, frameIds)) return true;
  }
  return false;
};
)JS";
// The two arguments are the ids to seek in the top document and those to seek in frames. A
// displayed frame that cannot be read ends the search with null, even if a later frame could have
// been read.
const std::string kFormShown = kFormShownFunction + "return formShown(...arguments);";
// The status form was left: the amount form shows, or no form is open (null: ask frame by
// frame). One command where the two tests would take two.
const std::string kStatusFormLeft = kFormShownFunction + R"JS(
const [amountIds, topIds, frameIds] = arguments;
if (any(document, amountIds)) return true;
const open = formShown(topIds, frameIds);
return open === null ? null : !open;
)JS";

}  // namespace

// Distinct notes, one after another on separate lines; empty when there are none.
std::string ThankYouForms::collect_notes_text() {
  json r = session_.driver()->execute(kCollectNotes, json::array({NOTES_LABEL_KEYWORDS()}));
  return r.is_string() ? r.get<std::string>() : std::string();
}

// Tries the page now on display first and moves to the row's page only if that fails, then looks
// again. True means the link was clicked, not that the form has opened.
bool ThankYouForms::click_option_link(const std::string& tracking_id) {
  std::optional<Element> link;
  auto look = [&] {
    auto links = sheet_.tracking_links(tracking_id, true);
    if (!links.empty()) link = links.front();
    return link.has_value();
  };
  if (!session_.pace().watch(4, look)) {
    // The link may be missing because the row is on another page of the list, so the row is
    // brought into view before the second wait.
    if (!sheet_.ensure_row_visible(tracking_id)) {
      session_.logger()->warn("找不到 tracking_id={} 的選項連結", tracking_id);
      return false;
    }
    if (!session_.pace().watch(5, look)) {
      session_.logger()->warn("找到 tracking_id={} 所在頁，但『選項』連結不可點", tracking_id);
      return false;
    }
  }
  forms_.click_element(*link);
  // Gives the form time to appear before the caller tests for it.
  session_.pace().sleep(1);
  return true;
}

// Two routes: the link whose address was recorded for the row, then the controls in the row's own
// cell. False means neither offered anything to click.
bool ThankYouForms::click_tyfcb_add_link(const TrackingRow& row) {
  const std::string& url = row.tyfcb_add_url;
  // A prefix test that ignores case. A "JavaScript:void(0)" address cannot single out one row's
  // link, so it goes straight to the search by row.
  if (!url.empty() && core::text::ascii_lower(url).rfind("javascript:", 0) != 0) {
    std::optional<Element> link;
    // The watch result is not needed, because link stays empty when the time runs out and the row
    // search then takes over.
    session_.pace().watch(5, [&] {
      for (const auto& a : session_.driver()->elements_from(
               session_.driver()->execute(kLinksWithHref, json::array({url}))))
        if (session_.safe_is_displayed(a) && a.is_enabled()) {
          link = a;
          return true;
        }
      return false;
    });
    if (link) {
      forms_.click_element(*link);
      return true;
    }
  }
  // The tracking link serves only to locate the table row; the control clicked is one found in
  // that row.
  for (const auto& anchor : sheet_.tracking_links(row.tracking_id, true)) {
    try {
      auto inside = session_.driver()->elements_from(
          session_.driver()->execute(kPlusInRow, json::array({anchor.ref()})));
      for (const auto& e : inside) {
        if (!session_.safe_is_displayed(e)) continue;
        forms_.click_element(e);
        return true;
      }
    } catch (const std::exception& e) {
      // A row redrawn in the meantime can invalidate its anchor, so the next anchor is tried
      // instead of giving up.
      session_.logger()->debug("the + link of tracking_id={} unreadable: {}", row.tracking_id,
                               e.what());
    }
  }
  return false;
}

// A status form inside a frame the page script cannot look into, frame by frame.
bool ThankYouForms::status_form_in_a_frame() {
  // Expects the driver in the top document and looks one level of frames deep. Works where the
  // page script cannot, because the driver can enter frames from other origins.
  auto& driver = *session_.driver();
  for (const auto& frame : driver.find_all(By::tag("iframe"))) {
    if (!session_.safe_is_displayed(frame)) continue;
    try {
      driver.switch_to_frame(frame);
      bool open = session_.visible_by_id(kStatusList).has_value();
      // Done before the result is used, so the caller is back in the top document whether or not
      // the form was found.
      driver.switch_to_default_content();
      if (open) return true;
    } catch (const std::exception& e) {
      session_.logger()->debug("a frame could not be searched for the status form: {}", e.what());
      session_.safe_switch_to_default();
    }
  }
  return false;
}

// Exact captions are listed before partial ones, so that "提交" is preferred to a longer caption
// containing it. True reports the click only; whether the form was accepted has to be tested
// separately.
bool ThankYouForms::click_modal_submit() {
  static const Locators submit = {
      By::xpath("//button[normalize-space(.)='提交']"),
      By::xpath("//input[@value='提交']"),
      By::xpath("//button[contains(., '提交')]"),
      By::xpath("//button[contains(., 'Submit')]"),
      By::xpath("//input[@type='submit' and (@value='提交' or @value='Submit')]"),
  };
  if (!forms_.click_visible(submit)) return false;
  session_.logger()->info("已點擊『提交』按鈕");
  return true;
}

// The last locator covers buttons without a caption. It must exclude "modal-close-hidden" by name,
// since that class also contains "close".
bool ThankYouForms::click_modal_close() {
  static const Locators close = {
      By::xpath("//button[normalize-space(.)='關閉']"),
      By::xpath("//button[contains(., '關閉')]"),
      By::xpath("//button[contains(., 'Close')]"),
      By::xpath("//button[contains(@class, 'close') and not(contains(@class, "
                "'modal-close-hidden'))]"),
  };
  return forms_.click_visible(close).has_value();
}

// For callers that may still be inside a frame; it returns to the top document before testing.
bool ThankYouForms::any_modal_open() {
  session_.safe_switch_to_default();
  return any_modal_open_here();
}

// Requires the driver to be in the top document already, which saves repeated callers a switch per
// test.
bool ThankYouForms::any_modal_open_here() {
  // A status form inside a frame counts as open too.
  const json open = session_.driver()->execute(
      kFormShown,
      json::array({json::array({kStatusList, kAmountField}), json::array({kStatusList})}));
  // Null means a displayed frame could not be read from the page. The top document has been
  // checked by then, so only the frames remain to be asked.
  if (open.is_boolean()) return open.get<bool>();
  return status_form_in_a_frame();
}

// The amount form counts as having left the status form, although it is itself an open form. That
// is why its id is tested alone first: with only the amount field shown the result is true, while
// with only the status list shown it is false.
bool ThankYouForms::status_form_left() {
  const json left = session_.driver()->execute(
      kStatusFormLeft,
      json::array({json::array({kAmountField}), json::array({kStatusList, kAmountField}),
                   json::array({kStatusList})}));
  if (left.is_boolean()) return left.get<bool>();
  // The same two tests through the driver, in the same order, for when a frame blocked the
  // script's answer.
  return session_.visible_by_id(kAmountField) || !any_modal_open_here();
}

// Switches to the top document once, then polls without switching again. False means a timeout or
// a failed test, so the form may or may not still be open.
bool ThankYouForms::wait_modal_closed(double timeout_s) {
  try {
    session_.safe_switch_to_default();
    return session_.pace().watch(timeout_s, [&] { return !any_modal_open_here(); });
  } catch (const std::exception& e) {
    session_.logger()->debug("open-form test failed: {}", e.what());
    return false;
  }
}

// Makes one attempt and reports nothing back; a caller that needs certainty has to test for an
// open form afterwards.
void ThankYouForms::force_close_any_modal() {
  try {
    session_.safe_switch_to_default();
    if (click_modal_close()) {
      session_.logger()->info("主動點『關閉』收掉殘留 modal");
      // Lets the form disappear before the next step looks at the page.
      session_.pace().sleep(1);
    }
  } catch (const std::exception& e) {
    session_.logger()->debug("closing a leftover form failed: {}", e.what());
  }
}

// Gathers displayed messages in locator order. One element can match several selectors, so the set
// drops repeated texts while the vector keeps the order in which they were first seen.
std::string ThankYouForms::tyfcb_validation_messages() {
  std::vector<std::string> texts;
  std::set<std::string> seen;
  static const Locators messages = {By::css("[role='alert']"), By::css(".MuiFormHelperText-root"),
                                    By::css(".Mui-error")};
  for (const auto& by : messages) {
    try {
      for (const auto& e : session_.driver()->find_all(by)) {
        if (!session_.safe_is_displayed(e)) continue;
        std::string t = text::trim(e.text());
        if (!t.empty() && seen.insert(t).second) texts.push_back(t);
      }
    } catch (const std::exception& e) {
      session_.logger()->debug("form messages ({}) unreadable: {}", by.value, e.what());
    }
  }
  std::string joined;
  // At most three messages are joined: A, B, C and D give "A、B、C". Empty when the form shows none.
  for (std::size_t i = 0; i < texts.size() && i < 3; ++i) joined += (i ? "、" : "") + texts[i];
  return joined;
}

void ThankYouForms::dump_modal_for_debug(const std::string& label) {
  // The structure is only ever written to the log.
  if (!session_.logger()->should_log(spdlog::level::info)) return;
  try {
    // Each entry is a string built by the script, so the conversion needs no type test. A failed
    // dump is logged as a warning and does not disturb the caller.
    for (const auto& line : session_.driver()->execute(kDump))
      session_.logger()->info("[{}] {}", label, line.get<std::string>());
  } catch (const std::exception& e) {
    session_.logger()->warn("dump {} 失敗: {}", label, e.what());
  }
}

}  // namespace kestrano::portal
