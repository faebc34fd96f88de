/*
 * Turns the JSON body of a submitted referral or one-to-one form into either a record to keep or a
 * set of messages keyed by field. Both checks look members up in the directory, gather errors for
 * the whole form instead of stopping at the first, and build the record once there are none.
 * Member names and chapters in the record come from the directory entry, not from the body.
 */
#include "record_forms.h"

#include "civil_date.h"

namespace kestrano::sim {

namespace {

// Numbers come back in their JSON spelling, so an id sent as 7 is looked up as "7". A missing key,
// null, boolean or nested value gives the empty string, which the required fields then report as
// blank.
std::string text(const json& j, const char* key) {
  if (!j.contains(key)) return "";
  const json& v = j.at(key);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}

bool blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool flag(const json& j, const char* key) {
  return j.contains(key) && j.at(key).is_boolean() && j.at(key).get<bool>();
}

}  // namespace

FormCheck check_referral(const json& body, const MemberDirectory& members) {
  FormCheck out;
  const MemberEntry* to = members.by_id(text(body, "to_member_id"));
  if (!to || to->id == members.self().id) out.errors["to_member"] = "請選擇會員";
  if (blank(text(body, "referral_name"))) out.errors["referral_name"] = "請輸入引薦對象姓名";
  if (blank(text(body, "phone"))) out.errors["phone"] = "請輸入電話號碼";
  std::string type = text(body, "referral_type");
  if (type != "INSIDE" && type != "OUTSIDE") out.errors["referral_type"] = "請選擇引薦類型";
  // Leaving here makes the to-> reads below valid: a null member has already put an entry in
  // errors.
  if (!out.errors.empty()) return out;
  out.record = {{"kind", "referral"},
                {"to_member", to->name},
                {"to_member_id", to->id},
                {"to_chapter", to->chapter},
                {"referral_name", text(body, "referral_name")},
                {"phone", text(body, "phone")},
                {"email", text(body, "email")},
                {"address", text(body, "address")},
                {"comments", text(body, "comments")},
                {"referral_type", type},
                {"card_given", flag(body, "card_given")},
                {"call_required", flag(body, "call_required")}};
  return out;
}

FormCheck check_one_to_one(const json& body, const MemberDirectory& members) {
  FormCheck out;
  const MemberEntry* met = members.by_id(text(body, "met_member_id"));
  const MemberEntry* inviter = members.by_id(text(body, "inviter_id"));
  // The member met cannot be members.self(), while the inviter may be.
  if (!met || met->id == members.self().id) out.errors["met_member"] = "請選擇會員";
  if (!inviter) out.errors["inviter"] = "請選擇邀請人";
  if (blank(text(body, "location"))) out.errors["location"] = "請輸入地點";
  if (blank(text(body, "topic"))) out.errors["topic"] = "請輸入談話主題";
  std::string date = text(body, "date");
  if (!parse_iso_date(date)) out.errors["date"] = "請輸入有效日期";
  if (!out.errors.empty()) return out;
  out.record = {{"kind", "one_to_one"},
                {"met_member", met->name},
                {"met_member_id", met->id},
                {"met_chapter", met->chapter},
                {"inviter", inviter->name},
                {"location", text(body, "location")},
                {"topic", text(body, "topic")},
                {"date", date}};
  return out;
}

}  // namespace kestrano::sim
