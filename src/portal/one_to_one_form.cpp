// The one-to-one form: opener, fill, read-back and the confirmation that the portal took it.
#include "portal/one_to_one_form.h"

#include <algorithm>

#include "core/text.h"
#include "portal/cross_chapter_match.h"
#include "portal/form_locators.h"
#include "portal/form_text.h"
#include "portal/one_to_one_utils.h"
#include "portal/referral_form.h"

namespace kestrano::portal {

using nlohmann::json;


// Drives the one-to-one form from opening to confirmation and computes the values a record is
// expected to send. Opening tries automatic clicks and then waits for the user; filling writes the
// fields and afterwards reads them back; after the press, the wait decides from the page whether
// the record was taken. The page itself is the shared state, so these steps must run in that order
// on one open form. Failures come back as outcomes with a reason for the user.
json one_to_one_values(const json& item, const std::string& today) {
  json details = item_flag(item, "is_cross_chapter", false)
                     ? cross_chapter_meeting_details(item_text(item, "location"),
                                                     item_text(item, "topic"))
                     : json{{"location", item_text(item, "location")},
                            {"topic", item_text(item, "topic")}};
  std::string date = canonical_day_month_year(item_text(item, "date"));
  // Today replaces only a blank date. A malformed one such as 31/02/2025 also has an empty
  // canonical form but stays empty here.
  if (core::text::trim(item_text(item, "date")).empty()) date = today;
  return json::array({details["location"], details["topic"], date});
}

// The lists hold one value per visible field, blank ones included, so an empty form still counts
// as open.
bool OneToOneForm::is_121_modal_open() {
  return !form_pages::visible_values(session_, "input", "location").empty() &&
         !form_pages::visible_values(session_, "textarea", "comments").empty();
}

bool OneToOneForm::open_121_modal() {
  // Once a card yields a result, its ok is final; the XPath and script fallbacks run only when
  // there is none.
  if (auto card = forms_.open_dashboard_card({"一對一會面跟進", "1-2-1s", "一對一會面", "One-to-Ones"}))
    return card->ok;
  if (form_pages::click_first_xpath(session_, forms_, one_to_one_opener_xpaths(), "一對一"))
    return true;
  try {
    const json clicked = session_.driver()->execute(
        LABEL_SUBMIT_FALLBACK, json::array({"一對一", json::array(), 14}));
    // Only a string result from the script counts as a click.
    if (clicked.is_string()) {
      session_.logger()->info("已透過 JS 兜底點擊『一對一』提交");
      return true;
    }
  } catch (const std::exception& e) {
    session_.logger()->warn("一對一 JS 兜底失敗: {}", e.what());
  }
  return false;
}

// Cheap when the form is already open, since it then leaves the page alone. Otherwise it goes to
// the dashboard first, and an automatic click that shows no form falls through to the manual wait,
// so both waits can add up.
bool OneToOneForm::ensure_121_modal(double manual_timeout) {
  if (is_121_modal_open()) return true;
  dashboard_.go_to_dashboard();
  if (open_121_modal()) {
    if (session_.pace().poll(8, 0.4, [&] { return is_121_modal_open(); })) return true;
    session_.logger()->warn("自動點擊『一對一』後 modal 未顯示,改等使用者手動");
  } else {
    session_.logger()->info("找不到『一對一』自動按鈕,請手動點");
  }
  return session_.pace().poll(manual_timeout, 0.5, [&] { return is_121_modal_open(); });
}

std::optional<Element> OneToOneForm::date_input() {
  for (const auto& e : session_.driver()->find_all(By::css("input[placeholder='DD/MM/YYYY']")))
    if (session_.safe_is_displayed(e)) return e;
  return std::nullopt;
}

// A blank to_member is skipped without failure, so callers that require one must check beforehand.
// chosen_member is written only after a selection and is not cleared otherwise.
Outcome OneToOneForm::fill_121_form(const json& item, bool skip_meet_with,
                                    std::string* chosen_member) {
  std::string location = item_text(item, "location"), topic = item_text(item, "topic");
  // Uses the same defaults as one_to_one_values, so for cross-chapter items the form and the
  // journalled values agree.
  if (skip_meet_with || item_flag(item, "is_cross_chapter", false)) {
    const json details = cross_chapter_meeting_details(location, topic);
    location = details["location"];
    topic = details["topic"];
  }
  const std::string member = core::text::trim(item_text(item, "to_member"));
  std::string chosen;
  if (!skip_meet_with && !member.empty()) {
    auto box = forms_.mui_combobox(0);
    if (!box) return Outcome::failure("找不到『會面』 combobox");
    if (!forms_.select_in_mui(*box, member))
      return Outcome::failure("選『會面』會員失敗:" + quote_text(member) + " 可能不在分會會員清單");
    // Records what the box shows right after the selection, as the reference for the final check.
    chosen =
        normalize_member_match_text(form_pages::first_combobox_text(session_).value_or(""));
    if (chosen_member) *chosen_member = chosen;
  }
  if (!forms_.fill_named("input", "location", location))
    return Outcome::failure("『地點』欄位無法正確清空並填入");
  if (!forms_.fill_named("textarea", "comments", topic))
    return Outcome::failure("『談話主題』欄位無法正確清空並填入");
  const std::string date = core::text::trim(item_text(item, "date"));
  // A blank date leaves the field untouched, with whatever the portal put there.
  if (!date.empty()) {
    auto field = date_input();
    std::string detail;
    if (!field)
      detail = "找不到可見日期欄位";
    else if (!forms_.replace_date_element_value(*field, date, "一對一日期"))
      detail = "清空、輸入或讀回驗證失敗";
    if (!detail.empty()) {
      std::string reason = "填日期 " + quote_text(date) + " 失敗: " + detail;
      session_.logger()->warn("{}", reason);
      return Outcome::failure(reason);
    }
  }
  // Read-back waits until the last field is written, so a change that later input caused in an
  // earlier field is noticed.
  Outcome verified = forms_.verify_named_values(
      {{"input", "location", location}, {"textarea", "comments", topic}}, "一對一");
  if (!verified.ok) return verified;
  if (!date.empty()) {
    // The field is looked up again so that one replaced by the page is not read through an old
    // handle. If it is gone, the empty text fails the comparison.
    auto field = date_input();
    const std::string actual = field ? field->property_text("value") : "";
    if (!date_field_matches(date, actual))
      return Outcome::failure("一對一送出前日期被改動：預期 " + quote_text(date) + "，實際 " + quote_text(actual));
  }
  if (!chosen.empty()) {
    const std::string shown =
        collapse_whitespace(form_pages::first_combobox_text(session_).value_or(""));
    // For wanted "Chen Mei" and shown "Chen Mei (Amy)" this is "chenmeiamy": not equal to
    // "chenmei", but accepted by the whole-word test. An emptied box gives empty match text and
    // fails.
    const std::string shown_match = normalize_member_match_text(shown);
    // The option chosen must still be shown: a name that merely contains the wanted one (or
    // is contained in it) is another member.
    const bool same = !shown_match.empty() && shown_match == chosen &&
                      (shown_match == normalize_member_match_text(member) ||
                       whole_word_match(shown, member));
    if (!same)
      return Outcome::failure("一對一送出前『會面』會員被改動或無法核對：預期 " + quote_text(member) +
                              "，實際 " + quote_text(shown));
  }
  return Outcome::success();
}

std::string OneToOneForm::visible_121_form_errors() {
  const auto texts = form_pages::visible_error_texts(
      session_, {".MuiFormHelperText-root", "[role='alert']", ".Mui-error"});
  std::string joined;
  for (std::size_t i = 0; i < texts.size() && i < 5; ++i) joined += (i ? "；" : "") + texts[i];
  return joined;
}

// Success means the form is gone without an interrupted session or, for a press that starts a new
// record, that filled fields are now blank. Running out of time is reported as a failure, with the
// page's own error texts if there are any.
Outcome OneToOneForm::wait_after_121_submit(bool is_last, bool had_values, double timeout) {
  const char* interrupted = "BNI 登入逾時或頁面中斷，無法確認一對一已建立；請登入後核對紀錄";
  bool lost = false;
  const bool done = session_.pace().poll(timeout, 0.3, [&] {
    // This ends the poll with true, so lost has to be tested before done below.
    if (session_.session_interrupted()) return lost = true;
    // A form gone because the page was left for the sign-in page is no success: the page is
    // asked again after the form was found gone.
    if (!is_121_modal_open()) {
      lost = session_.session_interrupted();
      return true;
    }
    // An emptied form counts only after "提交並新建" and only when something was there to
    // empty: a refused submit of blank fields looks the same.
    if (is_last || !had_values) return false;
    const auto blank = [](const std::string& v) { return core::text::trim(v).empty(); };
    const auto topics = form_pages::visible_values(session_, "textarea", "comments");
    const auto places = form_pages::visible_values(session_, "input", "location");
    // all_of is true for an empty list, so at least one topic field must be present; a form
    // vanishing between the reads would otherwise pass as emptied.
    return !topics.empty() && std::all_of(topics.begin(), topics.end(), blank) &&
           std::all_of(places.begin(), places.end(), blank);
  });
  if (lost) return Outcome::failure(interrupted);
  if (done) return Outcome::success();
  // Error texts are looked at only after the wait has run out; showing one does not end it early.
  if (std::string errors = visible_121_form_errors(); !errors.empty())
    return Outcome::failure("BNI 表單驗證失敗：" + errors);
  return Outcome::failure(
      "點擊送出後表單沒有關閉或清空，無法確認是否成功；為避免重複建立，本筆不會自動重試");
}

}  // namespace kestrano::portal
