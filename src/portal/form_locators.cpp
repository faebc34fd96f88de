// The portal's words, locators and page scripts of the referral, one-to-one and cross-chapter
// flows.
#include "portal/form_locators.h"

#include "portal/form_text.h"
#include "portal/page_scripts.h"

namespace kestrano::portal {

namespace {

// An element whose own text is `text` and that holds no descendant with that text.
std::string leaf(const std::string& text) {
  // The returned step has no axis of its own, so callers put // or following:: in front of it.
  // Text nodes are compared one by one: in <div><span>提交</span></div> only the span matches,
  // because the div has no such text node itself.
  const std::string lit = xpath_literal(text);
  return "*[text()[normalize-space(.)=" + lit + "]][not(.//*[text()[normalize-space(.)=" + lit +
         "]])]";
}

}  // namespace

// Order matters, as the entries go from the card's own title to looser matches. The first four
// start at the title and look for a submit element near it; the rest take a button that carries
// the title itself, with the exact test before the substring test for each attribute.
std::vector<std::string> referral_opener_xpaths() {
  const std::string title = xpath_literal("提供引薦"), submit = leaf("提交");
  const std::string has_submit = "[.//" + submit + "]";
  // On the ancestor axis [1] counts outwards, so it picks the nearest ancestor that holds a submit
  // element. Without it every outer container would match too, and with them the submit elements
  // of other cards. The fourth entry compares a button's whole text, so it also finds a label
  // split over several child nodes, which leaf() misses.
  return {
      "//*[text()[normalize-space(.)=" + title + "]]/ancestor::*" + has_submit + "[1]//" + submit,
      "(//*[text()[contains(., " + title + ")]])[1]/ancestor::*" + has_submit + "[1]//" + submit,
      "(//*[text()[contains(., " + title + ")]])[1]/following::" + submit,
      "//*[text()[normalize-space(.)=" + title +
          "]]/ancestor::*[.//button[normalize-space(.)='提交']][1]//button[normalize-space(.)='提交']",
      "//button[@aria-label=" + title + "]",
      "//button[contains(@aria-label, " + title + ")]",
      "//button[@title=" + title + "]",
      "//button[contains(@title, " + title + ")]",
      "//button[normalize-space(.)=" + title + "]",
  };
}

// The longest title comes first because a plain search for '一對一' also hits '一對一會面跟進' and any other
// text with those characters.
std::vector<std::string> one_to_one_opener_xpaths() {
  const std::string submit = leaf("提交");
  const std::string has = "/ancestor::*[.//" + submit + "][1]//" + submit;
  // The parentheses make [1] mean the first match in the whole document; without them it would
  // mean the first under each parent.
  return {
      "(//*[text()[contains(., '一對一會面跟進')]])[1]" + has,
      "(//*[text()[normalize-space(.)='一對一']])[1]" + has,
      "(//*[text()[contains(., '一對一')]])[1]" + has,
      "(//*[text()[contains(., '一對一')]])[1]/following::" + submit,
      "//button[@aria-label='一對一']",
      "//button[contains(@aria-label, '一對一')]",
      "//button[contains(@aria-label, '1-2-1')]",
      "//button[@title='一對一']",
      "//button[contains(@title, '一對一')]",
      "//button[normalize-space(.)='一對一']",
      "//button[normalize-space(.)='1-2-1']",
  };
}

// All whitespace is removed from the page text before comparing, so the needle and the avoid words
// must hold none, and the longest length counts characters after that. Depth 0 is the label's own
// parent, so the search covers it and five ancestors; if none has a submit leaf, the walk goes on
// to the next text node. A label "提供 引薦" whose button is found two levels up answers "提供引薦 @2".
// Since errors of the steps are swallowed, an answer tells that a button was found, not that the
// page reacted.
const char* const LABEL_SUBMIT_FALLBACK = R"JS(
const needle = arguments[0], avoid = arguments[1], longest = arguments[2];
const squeeze = (s) => (s || '').replace(/\s+/g, '');
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
const isSubmitLeaf = (el) => squeeze(el.innerText || el.textContent) === '提交' &&
  !Array.from(el.querySelectorAll('*')).some((d) => squeeze(d.innerText || d.textContent) === '提交');
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  const text = squeeze(node.textContent);
  if (!text.includes(needle) || text.length > longest || avoid.some((w) => text.includes(w))) continue;
  const parent = node.parentElement;
  if (!parent) continue;
  const box = parent.getBoundingClientRect();
  if (!(box.width > 0 || box.height > 0)) continue;
  let level = parent;
  for (let depth = 0; depth < 6 && level; depth++, level = level.parentElement) {
    const found = Array.from(level.querySelectorAll('button, div, a, span, [role="button"]')).filter(isSubmitLeaf);
    if (!found.length) continue;
    const el = found[0];
    // Every step is a best effort on its own: a node the page is redrawing may refuse one
    // (scrolling, focus, an event), and the next step still reaches it.
    try { el.scrollIntoView({block: 'center', inline: 'center'}); } catch (e) {}
    try { el.focus(); } catch (e) {}
    for (const t of ['mousedown', 'mouseup', 'click'])
      try { el.dispatchEvent(new MouseEvent(t, {bubbles: true, cancelable: true})); } catch (e) {}
    try { el.click(); } catch (e) {}
    return text + ' @' + depth;
  }
}
return null;
)JS";

const std::vector<std::string> REFERRAL_LABEL_AVOID = {"業務", "交易"};
const std::vector<std::string> SEARCH_BUTTON_TEXTS = {"查找", "搜尋", "搜索", "Search"};
const std::vector<std::string> DIALOG_OTHER_BUTTON_TEXTS = {"重置", "重設", "清除", "返回",
                                                            "Reset", "Back"};
// "搜尋分會" and "Search Chapter" contain neither '跨分會' nor 'Cross Chapter', so the substring test in
// FIND_CROSS_CHAPTER_BUTTON does not cover them; by text they match only as exact entries.
const std::vector<std::string> CROSS_CHAPTER_OPEN_TEXTS = {
    "搜尋分會", "跨分會查找", "跨分會搜尋", "Search Cross Chapter", "Search Chapter"};

// Dialogs that show a marker element are tried first, and only there is a partial text enough. The
// page-wide pass accepts just an exact text or the button name, as a loose word could hit an
// unrelated button. That pass answers '' as the text, whatever the button says.
const std::string FIND_CROSS_CHAPTER_BUTTON = std::string(SHOWN_SCRIPT) + R"JS(
const [marker, exact] = [arguments[0], arguments[1]];
const text = (b) => (b.innerText || b.textContent || '').replace(/\s+/g, ' ').trim();
const usable = (b) => shown(b) && !b.disabled;
const inside = (b) => exact.includes(text(b)) || text(b).includes('跨分會') ||
  text(b).includes('Cross Chapter') || b.name === 'showHideSearch';
for (const d of document.querySelectorAll('[role="dialog"]')) {
  if (!shown(d) || !Array.from(d.querySelectorAll(marker)).some(shown)) continue;
  const b = Array.from(d.querySelectorAll('button')).find((x) => usable(x) && inside(x));
  if (b) return [b, text(b)];
}
const b = Array.from(document.querySelectorAll('button'))
  .find((x) => usable(x) && (exact.includes(text(x)) || x.name === 'showHideSearch'));
return b ? [b, ''] : null;
)JS";

// Question words are matched as case-sensitive substrings, answers as the button's whole text. The
// order of `answers` decides, not that of the buttons: with both "是" and "確定" in a dialog, "確定" is
// returned. A dialog that asks but has no listed answer is passed over for the next one. The
// script clicks nothing itself.
const std::string FOLLOWUP_ANSWER_BUTTON = std::string(SHOWN_SCRIPT) + R"JS(
const asks = ['您確定', '確定嗎', '確認送出', '是否確認', 'Are you sure', 'confirm'];
const answers = ['確定', '確認', '是', 'Yes', 'OK', '繼續', '送出'];
for (const d of document.querySelectorAll('[role="dialog"]')) {
  if (!shown(d)) continue;
  if (d.querySelector('input[name="phoneNumber"], input[name="location"]')) continue;
  const text = d.innerText || '';
  if (!asks.some((a) => text.includes(a))) continue;
  const buttons = Array.from(d.querySelectorAll('button')).filter((b) => shown(b) && !b.disabled);
  for (const a of answers) {
    const b = buttons.find((x) => (x.innerText || '').replace(/\s+/g, ' ').trim() === a);
    if (b) return [b, a];
  }
}
return null;
)JS";

const char* const RECHECK_LABEL_SUFFIX = "查找前核對";

// The entries are bare pointers, so they have to be compared by content; == between two of them
// would compare addresses.
const std::vector<const char*> IDENTITY_EXCLUDED_WORDS = {
    "報告", "會議", "點擊", "Click", "提交", "審查", "詳細", "提供", "收到", "Submit", "Join", "查找"};

}  // namespace kestrano::portal
