#pragma once
// The portal's referral form: opening it from the dashboard, filling one slip, reading back
// and confirming that the portal took the record.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "portal/dashboard.h"
#include "portal/form_filler.h"
#include "portal/outcome.h"
#include "portal/session.h"

namespace kestrano::portal {

// referral_type -> the referralType radio value; anything else is "INSIDE".
const std::map<std::string, std::string>& REFERRAL_TYPE_MAP();
std::string referral_type_value(const nlohmann::json& item);
// 6 to 20 decimal digits, at most 40 characters, after trimming.
bool valid_referral_phone(const std::string& text);
// The reason an item may not be sent (name line, phone); empty when it may.
std::string referral_required_data_error(const nlohmann::json& item);
// The values a referral sends, in form order (the journal key is made from them).
nlohmann::json referral_values(const nlohmann::json& item);

class ReferralForm {
 public:
  explicit ReferralForm(Session& session)
      : session_(session), forms_(session), dashboard_(session) {}

  bool ensure_referral_modal(double manual_timeout = 30);
  bool is_referral_modal_open();
  bool wait_referral_modal(double timeout = 30);
  bool open_referral_modal();
  bool select_to_member(const std::string& name);
  // Fills and verifies every field; `chosen_member` receives the match text the To list shows
  // after the selection (empty when none was made).
  Outcome fill_referral_form(const nlohmann::json& item, bool skip_to_member = false,
                             std::string* chosen_member = nullptr);
  // The To list still shows the member chosen for `wanted`.
  Outcome verify_to_member(const std::string& wanted, const std::string& chosen_member);
  Outcome wait_referral_submission(double timeout = 10);
  std::string visible_referral_validation_message();

  FormFiller& forms() { return forms_; }
  Dashboard& dashboard() { return dashboard_; }

 private:
  Session& session_;
  FormFiller forms_;
  Dashboard dashboard_;
};

// Page pieces the referral and one-to-one forms share.
namespace form_pages {
// Clicks an element with the script events a plain click may not reach.
inline constexpr const char* SCRIPT_CLICK = R"JS(
const el = arguments[0];
// Every step is a best effort on its own: a node the page is redrawing may refuse one
// (scrolling, focus, an event), and the next step still reaches it.
try { el.scrollIntoView({block: 'center', inline: 'center'}); } catch (e) {}
try { el.focus(); } catch (e) {}
for (const t of ['mousedown', 'mouseup', 'click'])
  try { el.dispatchEvent(new MouseEvent(t, {bubbles: true, cancelable: true})); } catch (e) {}
try { el.click(); } catch (e) {}
)JS";
// The visible texts of [role=alert], .MuiFormHelperText-root and .Mui-error (argument: the
// order of those three selectors), trimmed and without repeats.
std::vector<std::string> visible_error_texts(Session& session,
                                             const std::vector<std::string>& selectors);
// The current values of the visible inputs/text areas named `name`.
std::vector<std::string> visible_values(Session& session, const std::string& tag,
                                        const std::string& name);
// The text of the first visible MUI Select combobox, read in one look; none when there is none.
std::optional<std::string> first_combobox_text(Session& session);
// Clicks the first visible and enabled element of `xpaths`; logs the card `what` and its label.
bool click_first_xpath(Session& session, FormFiller& forms, const std::vector<std::string>& xpaths,
                       const std::string& what);
}  // namespace form_pages

}  // namespace kestrano::portal
