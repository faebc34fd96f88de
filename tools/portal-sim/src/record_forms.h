#pragma once
#include <nlohmann/json.hpp>

#include "member_directory.h"

namespace kestrano::sim {

// What a referral or one-to-one form sent, checked as the portal checks it. `errors` maps a
// form field to its message and is empty exactly when `record` may be kept.
struct FormCheck {
  json record = json::object();
  json errors = json::object();
};

// Body: to_member_id, referral_name, phone, email, address, comments, referral_type
// ("INSIDE"/"OUTSIDE"), card_given, call_required.
FormCheck check_referral(const json& body, const MemberDirectory& members);
// Body: met_member_id ("-1" when none), inviter_id, location, topic, date (YYYY-MM-DD).
FormCheck check_one_to_one(const json& body, const MemberDirectory& members);

}  // namespace kestrano::sim
