// The referral form: opener, fill, read-back and the confirmation that the portal took it.
#include "portal/referral_form.h"

#include <algorithm>

#include "core/text.h"
#include "portal/cross_chapter_match.h"
#include "portal/form_locators.h"
#include "portal/form_text.h"
#include "portal/page_scripts.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

constexpr const char* kOpenTitle = "提供引薦";

}  // namespace

const std::map<std::string, std::string>& REFERRAL_TYPE_MAP() {
  static const std::map<std::string, std::string> map = {{"primary", "INSIDE"},
                                                         {"secondary", "OUTSIDE"}};
  return map;
}

// Never fails on odd input: an empty type is taken as "primary" and gives "INSIDE", "secondary"
// gives "OUTSIDE", and an unknown word such as "other" falls back to "INSIDE".
std::string referral_type_value(const json& item) {
  const std::string type = core::text::trim(item_text(item, "referral_type"));
  auto it = REFERRAL_TYPE_MAP().find(type.empty() ? "primary" : type);
  return it == REFERRAL_TYPE_MAP().end() ? "INSIDE" : it->second;
}

// Counts only ASCII digits, so full-width digits do not help reach the minimum. "02-1234 5678" has
// 10 digits in 12 characters and passes; "12345" has too few digits.
bool valid_referral_phone(const std::string& text) {
  const std::string phone = core::text::trim(text);
  if (phone.empty()) return false;
  const auto digits = std::count_if(phone.begin(), phone.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
  std::size_t chars = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the limit of 40
  // applies to characters, not bytes.
  for (unsigned char c : phone) chars += (c & 0xC0) != 0x80;
  return digits >= 6 && digits <= 20 && chars <= 40;
}

// Reports the first problem only, the name before the phone. Both the batch and fill_referral_form
// call it, so a direct caller of the form gets the same check.
std::string referral_required_data_error(const json& item) {
  if (core::text::trim(item_text(item, "referral_name")).empty())
    return "引薦對象姓名為必填，已停止送出";
  if (!valid_referral_phone(item_text(item, "phone")))
    return "引薦電話未填或格式不完整（至少 6 個數字）；請先在引薦單設定預設電話";
  return {};
}

// Trimming and defaults mirror fill_referral_form: name and phone are trimmed, the other texts go
// as given, and both flags default to true. The array has no names, so position matters;
// reordering it or changing a default alters the journal key. The chosen member is not among the
// values, as journal_key takes it separately.
json referral_values(const json& item) {
  return json::array({core::text::trim(item_text(item, "referral_name")),
                      core::text::trim(item_text(item, "phone")), item_text(item, "email"),
                      item_text(item, "address"), item_text(item, "comments"),
                      referral_type_value(item), item_flag(item, "card_given", true),
                      item_flag(item, "call_required", true)});
}

// A visible phone input stands for the open form. Its value does not matter: a blank field yields
// one empty string, so the list is still not empty.
bool ReferralForm::is_referral_modal_open() {
  return !form_pages::visible_values(session_, "input", "phoneNumber").empty();
}

bool ReferralForm::wait_referral_modal(double timeout) {
  return session_.pace().poll(timeout, 0.5, [&] { return is_referral_modal_open(); });
}

// The alternative XPaths are tried only when no dashboard card was found. A card that was found
// but could not be clicked gives false straight away.
bool ReferralForm::open_referral_modal() {
  if (auto card = forms_.open_dashboard_card({kOpenTitle, "Referrals Given"})) return card->ok;
  return form_pages::click_first_xpath(session_, forms_, referral_opener_xpaths(), kOpenTitle);
}

// An open form is left alone, since going to the dashboard would leave the page with it. Otherwise
// the automatic click gets up to 8 seconds to show the form, and after that the user gets
// `manual_timeout` seconds to open it by hand. Only a visible form counts as success, not a click
// that went through.
bool ReferralForm::ensure_referral_modal(double manual_timeout) {
  if (is_referral_modal_open()) return true;
  dashboard_.go_to_dashboard();
  if (open_referral_modal()) {
    if (session_.pace().poll(8, 0.5, [&] { return is_referral_modal_open(); })) return true;
    session_.logger()->warn("自動點擊『提供引薦』後 modal 未顯示，改等使用者手動");
  } else {
    session_.logger()->info("找不到『提供引薦』自動按鈕，請在瀏覽器手動點一下");
  }
  return wait_referral_modal(manual_timeout);
}

// Waits for the first combobox to be both present and enabled. The poll's result is not used: if
// time runs out with a box present but still disabled, the selection is tried anyway and its own
// result decides.
bool ReferralForm::select_to_member(const std::string& name) {
  std::optional<Element> box;
  session_.pace().poll(8, 0.2, [&] {
    // Looked up again on every round, because the page may redraw the list while it loads and an
    // element held from before would go stale.
    box = forms_.mui_combobox(0);
    return box && box->is_enabled();
  });
  if (!box) {
    session_.logger()->error("找不到『至』會員下拉: {}", "no visible combobox");
    return false;
  }
  return forms_.select_in_mui(*box, name);
}

// Guards against sending to the wrong person. An unreadable or empty list fails, and so does an
// empty `chosen_member`, because it cannot equal a non-empty shown text. Call it after
// fill_referral_form has stored the choice.
Outcome ReferralForm::verify_to_member(const std::string& wanted,
                                       const std::string& chosen_member) {
  const std::string shown =
      collapse_whitespace(form_pages::first_combobox_text(session_).value_or(""));
  const std::string shown_match = normalize_member_match_text(shown);
  // The option chosen must still be shown, and it must be the wanted member, not one whose
  // name merely contains it.
  const bool same = !shown_match.empty() && shown_match == chosen_member &&
                    (shown_match == normalize_member_match_text(wanted) ||
                     whole_word_match(shown, wanted));
  if (same) return Outcome::success();
  return Outcome::failure("引薦單送出前『至』會員被改動或無法核對：預期 " + quote_text(wanted) +
                          "，實際 " + quote_text(shown));
}

// Stops at the first step that fails and leaves the form partly filled; pressing submit is up to
// the caller. The member step is skipped when `skip_to_member` is set or the item names no member,
// and `chosen_member` is then left untouched.
Outcome ReferralForm::fill_referral_form(const json& item, bool skip_to_member,
                                         std::string* chosen_member) {
  if (std::string error = referral_required_data_error(item); !error.empty())
    return Outcome::failure(error);
  const std::string to_member = core::text::trim(item_text(item, "to_member"));
  if (!to_member.empty() && !skip_to_member) {
    if (!select_to_member(to_member))
      return Outcome::failure("選擇『至』會員失敗：" + quote_text(to_member) + " 可能不在分會會員清單");
    // Records what the page really shows rather than the name asked for, so that a later change in
    // the browser can be noticed.
    if (chosen_member)
      *chosen_member =
          normalize_member_match_text(form_pages::first_combobox_text(session_).value_or(""));
  }
  // The same list is used for filling and for the final read-back, so the expected values cannot
  // drift apart.
  const std::vector<FormFiller::NamedValue> fields = {
      {"input", "referralPersonName", core::text::trim(item_text(item, "referral_name"))},
      {"input", "phoneNumber", core::text::trim(item_text(item, "phone"))},
      {"input", "emailAddress", item_text(item, "email")},
      {"textarea", "address", item_text(item, "address")},
      {"textarea", "comments", item_text(item, "comments")},
  };
  for (const auto& f : fields)
    if (!forms_.fill_named(f.tag, f.name, f.expected))
      return Outcome::failure("引薦單欄位 " + quote_text(f.name) + " 無法正確填入");
  const std::string type = referral_type_value(item);
  if (!forms_.click_radio("referralType", type))
    return Outcome::failure("無法確認引薦類型 " + type + "，停止送出");
  // The page's checkbox names differ from the item's keys: cardGiven takes card_given and
  // callRequired takes call_required. A missing key means ticked, as in referral_values.
  for (const char* box : {"cardGiven", "callRequired"}) {
    const bool wanted = item_flag(item, box == std::string("cardGiven") ? "card_given"
                                                                         : "call_required",
                                  true);
    if (!forms_.set_named_checkbox(box, wanted))
      return Outcome::failure(std::string("無法確認引薦選項 ") + box + "，停止送出");
  }
  // Reads the text fields back last, so a value changed by a later step, such as the radio button
  // or a checkbox, is still caught. The radio button and checkboxes were judged by their own calls
  // above.
  return forms_.verify_named_values(fields, "引薦單");
}

// Joins at most the first three messages, which keeps the failure reason short on a form with many
// errors.
std::string ReferralForm::visible_referral_validation_message() {
  const auto texts = form_pages::visible_error_texts(
      session_, {"[role='alert']", ".MuiFormHelperText-root", ".Mui-error"});
  std::string joined;
  for (std::size_t i = 0; i < texts.size() && i < 3; ++i) joined += (i ? "、" : "") + texts[i];
  return joined;
}

// Accepts two signs of success: the form has closed, or it is still shown with its name and phone
// fields blank, as after submitting and starting a new slip. A failure means that the record could
// not be confirmed, not that the portal refused it, so the slip may exist all the same.
Outcome ReferralForm::wait_referral_submission(double timeout) {
  const bool done = session_.pace().poll(timeout, 0.25, [&] {
    if (session_.session_interrupted()) return false;
    // A form gone or emptied because the page was left for the sign-in page is no success:
    // the page is asked again once the form looks done.
    const auto phones = form_pages::visible_values(session_, "input", "phoneNumber");
    if (phones.empty()) return !session_.session_interrupted();
    const auto names = form_pages::visible_values(session_, "input", "referralPersonName");
    const auto blank = [](const std::string& v) { return core::text::trim(v).empty(); };
    // An empty `names` list must be ruled out, since all_of over nothing is true and a half-drawn
    // form would pass as cleared. With phones [""] and names ["Lin"] the wait goes on; with [""]
    // and [""] it ends.
    return std::all_of(phones.begin(), phones.end(), blank) && !names.empty() &&
           std::all_of(names.begin(), names.end(), blank) && !session_.session_interrupted();
  });
  if (done) return Outcome::success();
  std::string reason = "點擊送出後引薦表單沒有關閉或清空，無法確認 BNI 已建立該筆引薦";
  // The form's own messages are added because they often tell the user which field to correct.
  if (std::string messages = visible_referral_validation_message(); !messages.empty())
    reason += "：" + messages;
  session_.logger()->warn("{}", reason);
  return Outcome::failure(reason);
}

namespace form_pages {

// Finding and reading the box in one script avoids holding an element that a redraw could replace
// in between. No visible box gives nullopt, while a box without text gives an empty string.
std::optional<std::string> first_combobox_text(Session& session) {
  static const std::string script = std::string(SHOWN_SCRIPT) + R"JS(
const box = Array.from(document.querySelectorAll('div[role="combobox"][class*="MuiSelect-select"]')).find(shown);
return box ? (box.innerText || '') : null;
)JS";
  const json text = session.driver()->execute(script);
  if (!text.is_string()) return std::nullopt;
  return text.get<std::string>();
}

std::vector<std::string> visible_error_texts(Session& session,
                                             const std::vector<std::string>& selectors) {
  static const std::string script = std::string(SHOWN_SCRIPT) + R"JS(
const out = [];
for (const sel of arguments[0])
  for (const el of document.querySelectorAll(sel)) {
    if (!shown(el)) continue;
    const t = (el.innerText || el.textContent || '').replace(/\s+/g, ' ').trim();
    if (t && !out.includes(t)) out.push(t);
  }
return out;
)JS";
  try {
    // The selector list is wrapped in an outer array because execute takes an array of arguments;
    // the script sees the list as arguments[0].
    return session.driver()->execute(script, json::array({selectors})).get<std::vector<std::string>>();
  } catch (const std::exception& e) {
    session.logger()->debug("reading the form's messages failed: {}", e.what());
    // These messages only enrich a failure already found, so a script error gives none instead of
    // replacing the real reason with an exception.
    return {};
  }
}

// Returns one string per visible match, blank ones included. Callers depend on the difference: an
// empty list means the field is not shown, [""] means it is shown but blank.
std::vector<std::string> visible_values(Session& session, const std::string& tag,
                                        const std::string& name) {
  static const std::string script = std::string(SHOWN_SCRIPT) + R"JS(
return Array.from(document.getElementsByTagName(arguments[0]))
  .filter((e) => e.name === arguments[1] && shown(e)).map((e) => e.value || '');
)JS";
  // Without a browser nothing is visible, so is_referral_modal_open answers false instead of
  // failing on a null driver.
  if (!session.driver()) return {};
  return session.driver()->execute(script, json::array({tag, name})).get<std::vector<std::string>>();
}

// True means that an element was found and the click was issued, not that the form appeared;
// ensure_referral_modal polls for that.
bool click_first_xpath(Session& session, FormFiller& forms, const std::vector<std::string>& xpaths,
                       const std::string& what) {
  Locators locators;
  for (const auto& x : xpaths) locators.push_back(By::xpath(x));
  auto element = session.find_first(locators);
  if (!element) return false;
  forms.click_element(*element);
  // The log label falls back from aria-label to title to the element's text, since icon buttons
  // often have no text.
  std::string label = element->attribute("aria-label").value_or("");
  if (label.empty()) label = element->attribute("title").value_or("");
  if (label.empty()) label = core::text::trim(element->text());
  session.logger()->info("已自動點擊『{}』區塊按鈕: {}", what, label);
  return true;
}

}  // namespace form_pages

}  // namespace kestrano::portal
