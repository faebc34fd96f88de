// Cross-chapter referrals and one-to-ones: the member comes from the search dialog, the rest
// of the form is filled as for the own chapter.
#include "portal/cross_chapter_submit.h"

#include <set>

#include "core/text.h"
#include "portal/form_text.h"
#include "portal/page_scripts.h"

namespace kestrano::portal {

using nlohmann::json;

// What differs between the referral and the one-to-one submission.
struct CrossChapterSubmit::Texts {
  // Both public submissions run the same submit(), and the differences between them live here.
  // source is more than a label: it picks the form searched, the marker input used for
  // verification and the form that gets filled. The structs are built by position, so a field
  // added or moved here must be moved in both initialisers too.
  std::string source, empty_hints, dialog_gone, row_failed, row_dump, stuck, stuck_dump;
  // Seconds: the interval between looks while the search dialog closes, and the fixed pause after
  // the first round of follow-up answers.
  double stuck_poll, pause_after_answer;
};

namespace {

// Names shown for the chosen member: the form's combobox text and, in visible dialogs that
// hold the form's marker, p/span texts equal to the wanted name, but never those inside the
// search dialog or a result grid (the grid always shows the name, which proves nothing).
const std::string kShownNames = std::string(SHOWN_SCRIPT) + R"JS(
const [marker, wanted] = [arguments[0], arguments[1]];
const norm = (t) => (t || '').replace(/\s+/g, ' ').trim();
const out = [];
if (!wanted) return out;
for (const d of document.querySelectorAll('[role="dialog"]')) {
  if (!shown(d) || !Array.from(d.querySelectorAll(marker)).some(shown)) continue;
  for (const el of d.querySelectorAll('p, span')) {
    if (!shown(el) || norm(el.innerText) !== wanted) continue;
    if (el.closest('.MuiDataGrid-root')) continue;
    const inner = el.closest('[role="dialog"]');
    if (inner && inner !== d) continue;
    if (inner && inner.querySelectorAll('.MuiDataGrid-root').length) continue;
    out.push(norm(el.innerText));
  }
}
return out;
)JS";

// The drop-down's hidden values: the next input sibling and the parent's first input child.
constexpr const char* kHiddenIds = R"JS(
const box = arguments[0], out = [];
let s = box.nextElementSibling;
while (s && s.tagName !== 'INPUT') s = s.nextElementSibling;
if (s) out.push(s.value || '');
const p = box.parentElement && box.parentElement.querySelector(':scope > input');
if (p) out.push(p.value || '');
return out;
)JS";

// Puts the separator between parts only, so a single part comes back unchanged and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "、" : "") + parts[i];
  return out;
}

}  // namespace

// True means the row was clicked or was already ticked, not that the form took the member;
// submit() checks that afterwards with verify_cross_chapter_selection.
bool CrossChapterSubmit::click_cross_chapter_row(const Element& dialog, const std::string& row_id,
                                                 const std::string& name_hint,
                                                 const std::string& attribute) {
  // The attribute name goes into the XPath as it stands, so only these two names pass. The row id
  // may hold any text because xpath_literal quotes it.
  if (row_id.empty() || (attribute != "data-id" && attribute != "data-rowindex")) return false;
  std::vector<Element> visible;
  for (const auto& e : dialog.find_all(By::xpath(".//*[@" + attribute + "=" + xpath_literal(row_id) + "]")))
    if (session_.safe_is_displayed(e)) visible.push_back(e);
  // Two displayed elements with the same id are refused just like none, since picking the first
  // could tick another member.
  if (visible.size() != 1) return false;
  const Element& row = visible.front();
  if (attribute == "data-rowindex") {
    // A row position alone is never trusted: its text must hold the name.
    const std::string hint = normalize_member_match_text(name_hint);
    // An empty hint is refused first because find("") succeeds at position 0 and would accept any
    // row.
    if (hint.empty() || normalize_member_match_text(row.text()).find(hint) == std::string::npos)
      return false;
  }
  for (const auto& box : row.find_all(By::css("input[type='checkbox'], .MuiCheckbox-root"))) {
    // The first displayed box settles the call; hidden ones are passed over, and if none is
    // displayed the row itself is clicked below.
    if (!session_.safe_is_displayed(box)) continue;
    const std::string cls = box.attribute("class").value_or("");
    // A tick can show as the native selected state, as aria-checked or only as the MUI class. One
    // sign is enough to leave the box alone, because another click would untick it.
    if (box.is_selected() || box.attribute("aria-checked").value_or("") == "true" ||
        cls.find("Mui-checked") != std::string::npos) {
      session_.logger()->info("目標 row 已是選取狀態，不重複點擊");
      return true;
    }
    forms_.click_element(box);
    session_.logger()->info("已點選 row 的 checkbox");
    return true;
  }
  forms_.click_element(row);
  session_.logger()->info("已點選整個 row");
  return true;
}

// Hidden IDs are compared first, and names count only when one side has no ID to compare. Submit()
// calls this before and after the form is filled.
Outcome CrossChapterSubmit::verify_cross_chapter_selection(const json& item,
                                                           const CrossChapterResult& selected,
                                                           const std::string& source) {
  auto box = forms_.mui_combobox(0);
  if (!box) return Outcome::failure("跨分會選取後找不到會員欄位");
  // A data-rowindex is only a position in the grid, so it is never compared with a member ID; the
  // expected ID stays empty and the names decide.
  const std::string expected_id = selected.row_id_attribute == "data-id" ? selected.row_id : "";
  std::vector<std::string> ids;
  for (const auto& v : session_.driver()->execute(kHiddenIds, json::array({box->ref()}))) {
    const std::string id = core::text::trim(v.get<std::string>());
    // For one_to_one, "-1" is treated like a blank: it neither matches nor counts as a differing
    // ID. Duplicates are dropped so that the failure text names each ID once.
    if (id.empty() || (source == "one_to_one" && id == "-1")) continue;
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  if (!expected_id.empty() && std::find(ids.begin(), ids.end(), expected_id) != ids.end())
    return Outcome::success();
  // A differing ID ends the check even if the shown name would match, as two members can share a
  // name. With "412" expected and only "398" held, this fails; with nothing held, the names below
  // are compared.
  if (!expected_id.empty() && !ids.empty())
    return Outcome::failure("跨分會選回的會員 ID 與搜尋目標不符，已停止送出");
  std::vector<std::string> shown;
  if (std::string t = collapse_whitespace(box->text()); !t.empty()) shown.push_back(t);
  const std::string wanted_name =
      !selected.name.empty() ? selected.name : core::text::trim(item_text(item, "to_member"));
  for (const auto& t : session_.driver()->execute(
           kShownNames, json::array({source_marker(source), collapse_whitespace(wanted_name)})))
    shown.push_back(t.get<std::string>());
  // Name variants from both the item and the chosen result are accepted, and one shown name equal
  // to one of them after normalising is enough.
  auto wanted = member_name_variants(item);
  for (const auto& v : member_name_variants(selected)) wanted.insert(v);
  for (const auto& name : shown)
    if (wanted.count(normalize_member_match_text(name))) return Outcome::success();
  std::vector<std::string> detail;
  if (!ids.empty()) detail.push_back("ID=" + joined(ids));
  if (!shown.empty()) detail.push_back("姓名=" + joined(shown));
  return Outcome::failure("跨分會選回的會員無法核對（" +
                          (detail.empty() ? std::string("ID 與姓名都仍為空白") : joined(detail)) +
                          "），目標是 " + quote_text(item_text(item, "to_member")) + "；已停止送出");
}

// The order matters: choose one result, tick it, wait for the dialog to go, verify, fill, verify
// again, press. Each failure returns before the press, so nothing is sent for a member that was
// not confirmed.
Outcome CrossChapterSubmit::submit(const json& item, bool is_last, const SubmitPress& press,
                                   const Texts& t) {
  const SearchHints hints = cross_chapter_search_hints(item);
  if (hints.empty()) return Outcome::failure(t.empty_hints);
  session_.logger()->info("跨分會搜尋條件: 姓長度 {} 名長度 {} 公司長度 {}", hints.last_name.size(),
                          hints.first_name.size(), hints.company.size());
  std::vector<CrossChapterResult> results;
  try {
    // The search reports trouble by throwing; it is turned into a failed Outcome here, after the
    // dialog is closed.
    results = search_.search_cross_chapter_members(hints.last_name, hints.first_name,
                                                   hints.company, t.source);
  } catch (const std::exception& e) {
    search_.close_cross_chapter_search_dialog();
    return Outcome::failure(std::string("跨分會搜尋失敗: ") + e.what());
  }
  const CrossChapterChoice choice = match_cross_chapter_member(results, item);
  if (!choice.chosen) {
    search_.close_cross_chapter_search_dialog();
    return Outcome::failure(choice.reason);
  }
  const CrossChapterResult& target = *choice.chosen;
  session_.logger()->info("跨分會選定:{} (row_id={})", target.name, target.row_id);
  // The search hands back only results, so the dialog is looked up again before the row is clicked
  // in it.
  auto dialog = search_.find_cross_chapter_search_dialog();
  if (!dialog) return Outcome::failure(t.dialog_gone);
  if (!click_cross_chapter_row(*dialog, target.row_id, target.name, target.row_id_attribute)) {
    // The dump comes before closing, while the dialog that refused the click is still on the page.
    search_.dump_modal_for_debug(t.row_dump);
    search_.close_cross_chapter_search_dialog();
    return Outcome::failure(t.row_failed);
  }
  const Pace pace = session_.pace();
  search_.dismiss_followup_confirm_dialogs(5);
  pace.sleep(t.pause_after_answer);
  // A follow-up question may appear late and keep the dialog open, so each look answers what is
  // there before testing whether the dialog has gone. The wait is limited to 12 seconds.
  const bool closed = pace.poll(12, t.stuck_poll, [&] {
    search_.dismiss_followup_confirm_dialogs(2);
    return !search_.find_cross_chapter_search_dialog();
  });
  if (!closed) {
    search_.dump_modal_for_debug(t.stuck_dump);
    return Outcome::failure(t.stuck);
  }
  session_.logger()->info("搜尋對話已關閉 → 回到主表");
  const bool one_to_one = t.source == "one_to_one";
  // Only the one-to-one form is tested for being open again; for a referral, the verification
  // below fails if no member field is found.
  if (one_to_one && !one_to_one_.is_121_modal_open())
    return Outcome::failure("跨分會會員選取後，一對一主表單沒有回復");
  Outcome verified = verify_cross_chapter_selection(item, target, t.source);
  if (!verified.ok) return verified;
  Outcome filled = one_to_one ? one_to_one_.fill_121_form(item, true)
                              : referral_.fill_referral_form(item, true);
  if (!filled.ok)
    return Outcome::failure(!filled.reason.empty()  ? filled.reason
                            : one_to_one ? "一對一主表單填寫失敗"
                                         : "主表填寫失敗");
  // Filling the other fields could have changed or cleared the member, so the selection is checked
  // once more right before the press.
  verified = verify_cross_chapter_selection(item, target, t.source);
  if (!verified.ok) return verified;
  // The only call to press. The last item uses the plain submit button, the others the one that
  // submits and starts a new form.
  Outcome sent = press(is_last ? "提交" : "提交並新建");
  if (sent.ok && one_to_one) session_.logger()->info("✓ 跨分會一對一已送出:{}", target.name);
  return sent;
}

Outcome CrossChapterSubmit::submit_cross_chapter_referral(const json& item, bool is_last,
                                                          const SubmitPress& press) {
  // The values follow the field order of Texts; the last two are a look every 0.5 seconds and a
  // pause of 1.5 seconds.
  static const Texts texts{"referral",
                           "搜尋條件全空(無 to_member / 公司)",
                           "跨分會對話不見了",
                           "選取對象失敗(無法點 row)",
                           "cross-chapter.submit.row_click_failed",
                           "搜尋對話沒關掉,卡在搜尋頁面",
                           "cross-chapter.submit.dialog_stuck",
                           0.5,
                           1.5};
  return submit(item, is_last, press, texts);
}

Outcome CrossChapterSubmit::submit_cross_chapter_one2one(const json& item, bool is_last,
                                                         const SubmitPress& press) {
  // Here the looks come every 0.4 seconds and there is no fixed pause, so the wait for closing
  // starts right after the first answers.
  static const Texts texts{"one_to_one",
                           "搜尋條件全空(無會員姓名／公司)",
                           "跨分會搜尋對話已消失",
                           "無法在搜尋結果中選取目標會員",
                           "121-cross-chapter.row_click_failed",
                           "選取會員後搜尋對話未關閉",
                           "121-cross-chapter.dialog_stuck",
                           0.4,
                           0};
  return submit(item, is_last, press, texts);
}

}  // namespace kestrano::portal
