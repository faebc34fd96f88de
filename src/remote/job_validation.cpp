// Job type sets, freshness, the operator account and the members of each job type.
#include "core/text.h"
#include "remote/job_validation.h"

#include <algorithm>
#include <regex>

#include "remote/job_validation_detail.h"
#include "remote/text.h"

namespace kestrano::remote {
namespace {
using detail::invalid;
using detail::member;
using detail::only_members;

bool contains(std::initializer_list<const char*> set, const std::string& value) {
  return std::any_of(set.begin(), set.end(), [&](const char* s) { return value == s; });
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February are counted with the previous year, so the year starts in March and a
  // leap day falls at its very end.
  y -= m <= 2;
  // Rounds down for negative years as well, where plain division would round towards zero: y = -1
  // gives era -1, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0 and 29 February gives 365. Adding -3 to the
  // unsigned month wraps round to the intended small number.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01.
  // For 1970-01-01, era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Must pass before days_from_civil() is used, which does no checking of its own. 2000-02-29 is
// accepted, 1900-02-29 is not.
bool valid_date(int y, int m, int d) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Accepts a JSON integer or a string of digits and returns a number either way. A fraction such as
// 12.0 is refused, as it is not an integer in JSON terms.
std::int64_t chapter_id(const JobMap* value, const std::string& name) {
  const std::string field = "bni_account.chapter." + name;
  if (value == nullptr || value->is_null()) invalid(field + " 不可空白");
  std::int64_t number = 0;
  if (value->is_number_integer()) {
    // Caps large unsigned values before the signed conversion, which could otherwise wrap. The cap
    // lies above the limit of 99,999,999, so the range check still refuses them.
    number = value->is_number_unsigned() && value->get<std::uint64_t>() > 1'000'000'000ULL
                 ? 1'000'000'000
                 : value->get<std::int64_t>();
  } else if (value->is_string()) {
    std::string s = core::text::trim(value->get<std::string>());
    if (s.empty()) invalid(field + " 不可空白");
    if (!std::all_of(s.begin(), s.end(), ::isdigit)) invalid(field + " 必須是數字");
    // Up to nine digits always fit. Longer text gets an out-of-range value instead of going to
    // std::stoll, which could throw an exception of its own.
    number = s.size() > 9 ? 1'000'000'000 : std::stoll(s);
  } else {
    invalid(field + " 必須是數字");
  }
  if (number < 1 || number > 99'999'999) invalid(field + " 超出範圍");
  return number;
}

// All three ids are mandatory, since chapter_id() refuses an absent or null value; a partly filled
// chapter never gets through.
JobMap validate_chapter(const JobMap& chapter) {
  if (!chapter.is_object()) invalid("bni_account.chapter 格式錯誤");
  if (!only_members(chapter, {"country_id", "region_id", "chapter_id"})) {
    invalid("bni_account.chapter 包含不允許的欄位");
  }
  JobMap out = JobMap::object();
  for (const char* name : {"country_id", "region_id", "chapter_id"}) {
    out[name] = chapter_id(member(chapter, name), name);
  }
  return out;
}

// Returns a fresh object with a lower-cased email, the password and, if one was sent, a cleaned
// chapter. Whether a chapter is needed depends on the job type and is decided in
// validate_request().
JobMap validate_account(const JobMap& account) {
  if (!account.is_object()) invalid("bni_account 格式錯誤");
  if (!only_members(account, {"email", "password", "chapter"})) {
    invalid("bni_account 包含不允許的欄位");
  }
  std::string email =
      core::text::ascii_lower(clean_text(member(account, "email"), "bni_account.email", 254, true));
  auto at = email.find('@');
  // A light check: there must be an @, and neither the first nor the last character may be one.
  if (at == std::string::npos || email.front() == '@' || email.back() == '@') {
    invalid("bni_account.email 不是有效的 Email");
  }
  const JobMap* password = member(account, "password");
  if (password == nullptr || password->is_null()) invalid("bni_account.password 不可空白");
  if (!password->is_string()) invalid("bni_account.password 必須是文字");
  // Does not go through clean_text(), which would trim it: leading and trailing spaces are part of
  // a password.
  const auto& secret = password->get_ref<const std::string&>();
  if (secret.empty()) invalid("bni_account.password 不可空白");
  if (text::utf8_length(secret) > 256) invalid("bni_account.password 超過長度上限");
  JobMap out = JobMap::object();
  out["email"] = email;
  out["password"] = secret;
  const JobMap* chapter = member(account, "chapter");
  if (chapter != nullptr && !chapter->is_null()) out["chapter"] = validate_chapter(*chapter);
  return out;
}

// Checks the members and the item count before calling the job type's own rule for each item. A
// single bad item throws, so a batch is accepted whole or not at all.
JobMap validate_items(const JobMap& payload, JobMap (*validate_item)(const JobMap&)) {
  if (!only_members(payload, {"purpose", "requested_at", "items"})) invalid("工作包含不允許的欄位");
  const JobMap* items = member(payload, "items");
  if (items == nullptr || !items->is_array() || items->empty() || items->size() > MAX_BATCH_ITEMS) {
    invalid("items 必須包含 1 到 25 筆");
  }
  JobMap out = JobMap::array();
  for (const auto& item : *items) {
    if (!item.is_object()) invalid("items 格式錯誤");
    out.push_back(validate_item(item));
  }
  return out;
}

// Absent means 6, but an explicit null is refused because it is not an integer.
std::int64_t clean_months(const JobMap* value) {
  if (value == nullptr) return 6;
  if (!value->is_number_integer()) invalid("months 必須是 1 到 12");
  // Caps unsigned values at 13, just outside the range, so a huge number cannot turn into a valid
  // one when converted to signed.
  std::int64_t n =
      value->is_number_unsigned()
          ? static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), 13))
          : value->get<std::int64_t>();
  if (n < 1 || n > 12) invalid("months 必須是 1 到 12");
  return n;
}

}  // namespace

// Not a plain list of job types: "operator_credentials" has no branch in
// validate_request_fields(), nor does "health_check".
const std::vector<std::string>& job_capabilities() {
  static const std::vector<std::string> list = {
      "health_check",      "sync_workspace",   "fetch_pending",
      "fetch_traffic",     "submit_thank_you", "create_referral",
      "create_one_to_one", "update_schedules", "operator_credentials"};
  return list;
}

// Names the same seven types that validate_request_fields() handles, so a new sealed type has to
// be added in both places.
bool is_sealed_job_type(const std::string& t) {
  return contains({"sync_workspace", "fetch_pending", "fetch_traffic", "submit_thank_you",
                   "create_referral", "create_one_to_one", "update_schedules"},
                  t);
}
// In operator mode these types must bring a bni_account; validate_request() refuses one for any
// other type.
bool is_bni_login_job_type(const std::string& t) {
  return contains({"fetch_pending", "fetch_traffic", "create_referral", "submit_thank_you",
                   "create_one_to_one"},
                  t);
}
bool is_chapter_required_job_type(const std::string& t) {
  return contains({"fetch_pending", "submit_thank_you"}, t);
}
// sync_workspace may run in operator mode but does not sign in, so it must not carry an account.
bool is_operator_job_type(const std::string& t) {
  return is_bni_login_job_type(t) || t == "sync_workspace";
}

// Falls back to the owner for anything but the exact word, so "" and "Operator" both mean "owner".
std::string normalize_credential_mode(const std::string& mode) {
  return mode == "operator" ? "operator" : "owner";
}

void check_credential_mode(const std::string& job_type, const std::string& mode) {
  if (normalize_credential_mode(mode) == "operator" && !is_operator_job_type(job_type)) {
    throw RemoteAPIError("invalid_credential_mode", job_type + " 不支援以協作者自己的身分執行");
  }
}

// Trims first, so a text of blanks counts as empty and the length limit applies to what remains.
// Null and absent are the same: "" if optional, an error if required.
std::string clean_text(const JobMap* value, const std::string& label, std::size_t max_length,
                        bool required) {
  std::string text;
  if (value != nullptr && !value->is_null()) {
    if (!value->is_string()) invalid(label + " 必須是文字");
    text = core::text::trim(value->get<std::string>());
  }
  if (required && text.empty()) invalid(label + " 不可空白");
  if (text::utf8_length(text) > max_length) invalid(label + " 超過長度上限");
  return text;
}

// Returns seconds since the epoch. Seconds may be omitted and count as 0, and a fraction is
// dropped, but a zone is mandatory because a local time could not be compared with the clock. A
// seconds value of 60 is refused.
std::int64_t parse_iso_timestamp(const std::string& text) {
  static const std::regex pattern(
      R"((\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d{1,6})?)?)"
      R"((Z|z|([+-])(\d{2}):?(\d{2})))");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) invalid("requested_at 格式錯誤");
  int y = std::stoi(m[1]), mo = std::stoi(m[2]), d = std::stoi(m[3]);
  int h = std::stoi(m[4]), mi = std::stoi(m[5]), s = m[6].matched ? std::stoi(m[6]) : 0;
  if (!valid_date(y, mo, d) || h > 23 || mi > 59 || s > 59) invalid("requested_at 格式錯誤");
  std::int64_t offset = 0;
  // The sign group matches only for a numeric offset; with Z the offset stays 0.
  if (m[8].matched) {
    int oh = std::stoi(m[9]), om = std::stoi(m[10]);
    if (oh > 23 || om > 59) invalid("requested_at 格式錯誤");
    offset = (oh * 3600 + om * 60) * (m[8] == "-" ? -1 : 1);
  }
  // Local time is UTC plus the offset, so the offset is subtracted: 1970-01-02T08:00:00+08:00
  // gives 86400 + 28800 - 28800 = 86400.
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offset;
}

void validate_requested_at(const JobMap& payload, std::chrono::system_clock::time_point now) {
  const JobMap* value = member(payload, "requested_at");
  if (value == nullptr || !value->is_string()) invalid("requested_at 格式錯誤");
  std::int64_t at = parse_iso_timestamp(value->get<std::string>());
  // Negative when the request is stamped later than this device's clock. Some lead is tolerated
  // for clocks that disagree, and both limits are inclusive.
  std::int64_t age =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() - at;
  if (age < -REQUESTED_AT_MAX_FUTURE || age > REQUESTED_AT_MAX_AGE) {
    throw RemoteAPIError("expired_payload", "加密工作已過期，請重新發起");
  }
}

// Expects a payload without bni_account, which none of the lists allow. purpose and requested_at
// are permitted but not copied, so the result holds just the cleaned fields of the job type.
JobMap validate_request_fields(const std::string& job_type, const JobMap& payload) {
  JobMap out = JobMap::object();
  if (job_type == "fetch_pending" || job_type == "sync_workspace") {
    if (!only_members(payload, {"purpose", "requested_at"}))
      invalid(job_type + " 包含不允許的欄位");
  } else if (job_type == "fetch_traffic") {
    if (!only_members(payload, {"purpose", "requested_at", "months"}))
      invalid("fetch_traffic 欄位不符");
    out["months"] = clean_months(member(payload, "months"));
  } else if (job_type == "submit_thank_you") {
    out["items"] = validate_items(payload, detail::validate_thank_you_item);
  } else if (job_type == "create_referral") {
    out["items"] = validate_items(payload, detail::validate_referral_item);
  } else if (job_type == "create_one_to_one") {
    out["items"] = validate_items(payload, detail::validate_one_to_one_item);
  } else if (job_type == "update_schedules") {
    if (!only_members(payload, {"purpose", "requested_at", "schedules"})) {
      invalid("update_schedules 欄位不符");
    }
    const JobMap* schedules = member(payload, "schedules");
    // A missing list is passed on as null, which validate_schedules() refuses, so an omitted
    // member cannot be mistaken for an empty schedule.
    out["schedules"] = validate_schedules(schedules ? *schedules : JobMap());
  } else {
    throw RemoteAPIError("unsupported_task", "此版本不支援遠端工作：" + job_type);
  }
  return out;
}

// Settles the account first, then checks the other fields on a copy without it. The two underscore
// members are written by this function into a fresh object; a payload that sends members with
// those names is refused as having unknown fields.
JobMap validate_request(const std::string& job_type, const JobMap& payload,
                         const std::string& credential_mode) {
  if (!payload.is_object()) invalid("payload 格式錯誤");
  const std::string mode = normalize_credential_mode(credential_mode);
  JobMap rest = payload;
  const JobMap* account = member(payload, "bni_account");
  // Erases from the copy only; `account` points into `payload` and so stays valid.
  rest.erase("bni_account");
  JobMap cleaned_account;
  if (mode == "operator" && is_bni_login_job_type(job_type)) {
    if (account == nullptr || account->is_null()) {
      throw RemoteAPIError("bni_account_missing",
                           "這台電腦要求你使用自己的 BNI 帳號，但工作內容沒有附上帳密");
    }
    cleaned_account = validate_account(*account);
    if (is_chapter_required_job_type(job_type) && !cleaned_account.contains("chapter")) {
      throw RemoteAPIError("bni_chapter_missing",
                           "請一併提供你自己的分會代碼，否則會開到電腦主人的引薦追蹤表");
    }
  } else if (account != nullptr) {
    // Tests for presence, not content, so even "bni_account": null is refused here.
    throw RemoteAPIError("unexpected_bni_account", "這個工作不該夾帶 BNI 帳密");
  }
  JobMap out = validate_request_fields(job_type, rest);
  out["_credential_mode"] = mode;
  // Still null unless the operator branch filled it, so the member exists only for operator jobs
  // that sign in.
  if (!cleaned_account.is_null()) out["_bni_account"] = std::move(cleaned_account);
  return out;
}

JobMap validate_job_payload(const std::string& job_type, const JobMap& payload,
                            const std::string& credential_mode,
                            std::chrono::system_clock::time_point now) {
  // validate_request() repeats this check for its direct callers; here it must come before
  // requested_at is read. Age is tested next, so an old job reports expired_payload even if its
  // other fields are wrong too.
  if (!payload.is_object()) invalid("payload 格式錯誤");
  validate_requested_at(payload, now);
  return validate_request(job_type, payload, credential_mode);
}

}  // namespace kestrano::remote
