#pragma once
// A referral or one-to-one for a member of another chapter, inside the open form: search,
// choose exactly one result, tick it, confirm the form holds that member, fill the rest and
// hand over to the caller's one press.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "portal/cross_chapter_match.h"
#include "portal/cross_chapter_search.h"
#include "portal/outcome.h"

namespace kestrano::portal {

// Presses the form's submit button (its text given) once and confirms the outcome.
using SubmitPress = std::function<Outcome(const std::string& button_text)>;

class CrossChapterSubmit {
 public:
  CrossChapterSubmit(Session& session, ReferralForm& referral, OneToOneForm& one_to_one,
                     CrossChapterSearch& search)
      : session_(session),
        forms_(session),
        referral_(referral),
        one_to_one_(one_to_one),
        search_(search) {}

  Outcome submit_cross_chapter_referral(const nlohmann::json& item, bool is_last,
                                        const SubmitPress& press);
  Outcome submit_cross_chapter_one2one(const nlohmann::json& item, bool is_last,
                                       const SubmitPress& press);
  Outcome verify_cross_chapter_selection(const nlohmann::json& item,
                                         const CrossChapterResult& selected,
                                         const std::string& source);
  bool click_cross_chapter_row(const Element& dialog, const std::string& row_id,
                               const std::string& name_hint, const std::string& row_id_attribute);

 private:
  struct Texts;
  Outcome submit(const nlohmann::json& item, bool is_last, const SubmitPress& press,
                 const Texts& texts);

  Session& session_;
  FormFiller forms_;
  ReferralForm& referral_;
  OneToOneForm& one_to_one_;
  CrossChapterSearch& search_;
};

}  // namespace kestrano::portal
