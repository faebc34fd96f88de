// Per-item rules of the batch jobs (thank-you notes, referrals, one-to-ones).
#include <algorithm>
#include <cmath>
#include <regex>

#include "core/text.h"
#include "remote/job_validation_detail.h"
#include "remote/text.h"

namespace kestrano::remote::detail {
namespace {

// Inclusive upper limit; clean_amount() accepts 1 up to this value.
constexpr std::int64_t MAX_AMOUNT = 1'000'000'000;

// Fetches the member and leaves trimming, type and length checks to clean_text(). An optional
// member that is absent or null becomes "".
std::string text_member(const JobMap& item, const char* name, const std::string& label,
                        std::size_t max, bool required) {
  return clean_text(member(item, name), label, max, required);
}

// Absent, null or empty means "let the portal step find the amount".
std::optional<std::int64_t> clean_amount(const JobMap* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  double number = 0;
  if (value->is_string()) {
    std::string s = core::text::trim(value->get<std::string>());
    if (s.empty()) return std::nullopt;
    // Digits only, so "-5", "+5" and "12.5" are refused as text, although the JSON number 12.5 is
    // accepted below.
    if (!std::all_of(s.begin(), s.end(), ::isdigit)) invalid("感謝金額必須是整數");
    // Text of more than 12 characters is replaced by 1e13, which the range check refuses. This
    // keeps std::stoll from throwing its own out_of_range on very long input.
    number = s.size() > 12 ? 1e13 : static_cast<double>(std::stoll(s));
  } else if (value->is_number()) {
    // Drops the fraction before the range check: 1500.9 becomes 1500, while 0.5 becomes 0 and is
    // refused.
    number = std::trunc(value->get<double>());
  } else {
    invalid("感謝金額必須是整數");
  }
  // Written as a negated "in range" test so that NaN, for which every comparison is false, is
  // refused too. Passing it also makes the cast below well defined.
  if (!(number >= 1 && number <= static_cast<double>(MAX_AMOUNT))) invalid("感謝金額超出範圍");
  return static_cast<std::int64_t>(number);
}

// Null, absent and blank values take the fallback; any other text must equal an allowed word
// exactly, including case, after trimming. The last line has no return after it, so the function
// depends on invalid() throwing.
std::string choice(const JobMap* value, const char* fallback,
                   std::initializer_list<const char*> allowed, const char* message) {
  if (value == nullptr || value->is_null()) return fallback;
  if (!value->is_string()) invalid(message);
  std::string s = core::text::trim(value->get<std::string>());
  if (s.empty()) return fallback;
  for (const char* a : allowed) {
    if (s == a) return s;
  }
  invalid(message);
}

// An absent or null flag counts as true, so a referral that omits card_given or call_required gets
// both set. Strings and numbers such as "true" or 1 are refused.
bool truth(const JobMap* value, const std::string& name) {
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_boolean()) invalid(name + " 必須是 true 或 false");
  return value->get<bool>();
}

// The whole text must match, with one- or two-digit day and month and a four-digit year. The
// pattern limits the digits, so std::stoi cannot overflow. The month is checked before it indexes
// the table.
bool valid_day_month_year(const std::string& s) {
  static const std::regex pattern(R"((\d{1,2})/(\d{1,2})/(\d{4}))");
  std::smatch m;
  if (!std::regex_match(s, m, pattern)) return false;
  int day = std::stoi(m[1]), month = std::stoi(m[2]), year = std::stoi(m[3]);
  if (month < 1 || month > 12 || day < 1 || year < 1) return false;
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February gains a day in leap years: 29/02/2024 passes, while 29/02/2023 and 29/02/1900 fail.
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

// Compares whole keys, case included, and stops at the first one not on the list. It does not
// demand that the listed members exist; an empty object passes.
bool only_members(const JobMap& map, std::initializer_list<const char*> allowed) {
  for (const auto& entry : map.items()) {
    const std::string& key = entry.key();
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) {
      return false;
    }
  }
  return true;
}

// Builds a new object, so nothing reaches the result unchecked. Only tracking_id is mandatory.
// Optional texts appear as "" when missing, but amount is left out altogether, so readers must
// test for its presence.
JobMap validate_thank_you_item(const JobMap& item) {
  if (!only_members(item, {"tracking_id", "name", "status", "category", "amount", "business_type",
                           "referral_type", "note", "comment"})) {
    invalid("感謝函項目欄位不符");
  }
  JobMap out = JobMap::object();
  out["tracking_id"] = text_member(item, "tracking_id", "tracking_id", 100, true);
  out["name"] = text_member(item, "name", "姓名", 120, false);
  out["status"] = text_member(item, "status", "狀態", 80, false);
  out["category"] = text_member(item, "category", "分類", 40, false);
  if (auto amount = clean_amount(member(item, "amount"))) out["amount"] = *amount;
  out["business_type"] =
      choice(member(item, "business_type"), "new", {"new", "repeat"}, "業務類型不支援");
  out["referral_type"] = choice(member(item, "referral_type"), "primary",
                                {"primary", "secondary", "tertiary_plus"}, "引薦類型不支援");
  const JobMap* note = member(item, "note");
  // Only an absent note gets the default text. A note sent as null or "" stays empty, which lets
  // the sender ask for no note.
  out["note"] =
      note == nullptr ? std::string("十二萬分感謝你") : clean_text(note, "感謝語", 200, false);
  out["comment"] = text_member(item, "comment", "備註", 500, false);
  return out;
}

// The member, the referred person and the phone are mandatory. The referral types are narrower
// than for thank-you notes: "tertiary_plus" is refused here.
JobMap validate_referral_item(const JobMap& item) {
  if (!only_members(item, {"to_member", "referral_name", "phone", "email", "address", "comments",
                           "referral_type", "card_given", "call_required"})) {
    invalid("引薦單項目欄位不符");
  }
  JobMap out = JobMap::object();
  out["to_member"] = text_member(item, "to_member", "引薦會員", 120, true);
  out["referral_name"] = text_member(item, "referral_name", "引薦對象", 120, true);
  out["phone"] = text_member(item, "phone", "電話", 40, true);
  out["email"] = text_member(item, "email", "Email", 254, false);
  out["address"] = text_member(item, "address", "地址", 500, false);
  out["comments"] = text_member(item, "comments", "引薦內容", 1000, false);
  out["referral_type"] = choice(member(item, "referral_type"), "primary", {"primary", "secondary"},
                                "引薦類型只允許內部或外部");
  out["card_given"] = truth(member(item, "card_given"), "card_given");
  out["call_required"] = truth(member(item, "call_required"), "call_required");
  return out;
}

JobMap validate_one_to_one_item(const JobMap& item) {
  if (!only_members(item, {"to_member", "location", "topic", "date"}))
    invalid("一對一項目欄位不符");
  JobMap out = JobMap::object();
  out["to_member"] = text_member(item, "to_member", "會面會員", 120, true);
  out["location"] = text_member(item, "location", "地點", 200, true);
  out["topic"] = text_member(item, "topic", "主題", 500, true);
  // The limit of 10 is the length of DD/MM/YYYY. The date is kept as typed apart from trimming, so
  // 1/2/2025 passes and is not padded to 01/02/2025.
  std::string date = text_member(item, "date", "日期", 10, true);
  if (!valid_day_month_year(date)) invalid("日期必須是 DD/MM/YYYY");
  out["date"] = date;
  return out;
}

}  // namespace kestrano::remote::detail
