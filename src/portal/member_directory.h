#pragma once
// The chapter's member names, read from the referral or one-to-one form's drop-down, and the
// signed-in member's own name and chapter, read from the dashboard.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "portal/form_filler.h"
#include "portal/one_to_one_form.h"
#include "portal/referral_form.h"
#include "portal/session.h"

namespace kestrano::portal {

// A dashboard button text that is the member's display name (4 to 30 characters, a bracket or
// a blank with more than letters, none of the action words).
bool is_identity_name_text(const std::string& text);
// "中文名 - Latin Name": one to eight CJK ideographs, a dash, a Latin name without digits.
bool is_chapter_text(const std::string& text);

class MemberDirectory {
 public:
  MemberDirectory(Session& session, ReferralForm& referral, OneToOneForm& one_to_one)
      : session_(session), forms_(session), referral_(referral), one_to_one_(one_to_one) {}

  // Empty when the form is not open or the list does not read.
  std::vector<std::string> fetch_chapter_members_in_modal();
  std::vector<std::string> fetch_members_from_121_modal();
  // {"name", "chapter"}; an empty object when the dashboard did not load.
  nlohmann::json extract_bni_identity();

 private:
  std::vector<std::string> read_options(const Element& combobox);

  Session& session_;
  FormFiller forms_;
  ReferralForm& referral_;
  OneToOneForm& one_to_one_;
};

}  // namespace kestrano::portal
