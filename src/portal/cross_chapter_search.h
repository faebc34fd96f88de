#pragma once
// The portal's cross-chapter search dialog inside the referral and one-to-one forms: opening
// it, searching, reading the result grid, answering the portal's follow-up questions and
// closing it. The search never presses a form's own submit.
#include <optional>
#include <string>
#include <vector>

#include "portal/cross_chapter_match.h"
#include "portal/form_filler.h"
#include "portal/one_to_one_form.h"
#include "portal/referral_form.h"
#include "portal/session.h"

namespace kestrano::portal {

// The form a search works in ("referral" or "one_to_one") and its marker input.
std::string source_marker(const std::string& source);

class CrossChapterSearch {
 public:
  CrossChapterSearch(Session& session, ReferralForm& referral, OneToOneForm& one_to_one)
      : session_(session), forms_(session), referral_(referral), one_to_one_(one_to_one) {}

  // Throws std::runtime_error with a message for the member when the search cannot run.
  std::vector<CrossChapterResult> search_cross_chapter_members(const std::string& last_name,
                                                               const std::string& first_name,
                                                               const std::string& company,
                                                               const std::string& source = "referral");
  bool ensure_referral_modal_aggressive(int max_attempts = 4);
  std::optional<Element> find_cross_chapter_open_button(const std::string& source);
  std::optional<Element> find_cross_chapter_search_dialog();
  std::vector<CrossChapterResult> parse_cross_chapter_results(const Element& dialog);
  bool click_dialog_button_text(const Element& dialog, const std::vector<std::string>& texts);
  void close_cross_chapter_search_dialog();
  void dismiss_followup_confirm_dialogs(int max_iterations = 4);
  void dump_modal_for_debug(const std::string& label);

 private:
  void open_search_form(const std::string& source);
  std::vector<Element> search_inputs(const Element& dialog);
  void press_search(const Element& dialog);
  bool answer_native_confirm();

  Session& session_;
  FormFiller forms_;
  ReferralForm& referral_;
  OneToOneForm& one_to_one_;
};

}  // namespace kestrano::portal
