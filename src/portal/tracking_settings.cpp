/*
 * Turns loosely typed JSON configuration into definite values for the referral tracking sheet, and
 * picks among the options its lists offer. Number settings pass through whole_number, then a
 * fallback and a clamp, so callers get an int whatever the config holds. Option texts and the
 * known labels get the same normalisation before they are compared. Nothing here keeps state or
 * touches the page.
 */
#include "portal/tracking_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/text.h"
#include "core/url_encoding.h"
#include "portal/portal_text.h"
#include "portal/tracking_row.h"

namespace kestrano::portal {
namespace {

// The fallback covers a missing key, a null and a section that is not an object. The contains test
// must come first, because operator[] on a const JSON object needs the key to exist.
std::string id_text(const nlohmann::ordered_json& section, const char* key, const char* fallback) {
  if (!section.is_object() || !section.contains(key)) return fallback;
  const auto& v = section[key];
  if (v.is_null()) return fallback;
  if (v.is_string()) return text::trim(v.get<std::string>());
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return v.dump();
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Zero counts as unset, while negatives pass through. The clamp keeps the narrowing to int in
// range: 5000000 becomes 100000 and -1 stays -1.
int setting_or_default(const nlohmann::ordered_json& config, const char* key, int fallback) {
  if (!config.is_object() || !config.contains(key)) return fallback;
  auto n = whole_number(config[key]);
  if (!n || *n == 0) return fallback;
  return static_cast<int>(std::clamp<long long>(*n, -100000, 100000));
}

}  // namespace

std::string tracking_sheet_path(const nlohmann::ordered_json& config) {
  nlohmann::ordered_json section = nlohmann::ordered_json::object();
  if (config.is_object() && config.contains("referral_tracking"))
    section = config["referral_tracking"];
  return "/web/secure/referralTrackingSheet?countryId=" +
         percent_encode(id_text(section, "country_id", "7699")) +
         "&regionId=" + percent_encode(id_text(section, "region_id", "7700")) +
         "&chapterId=" + percent_encode(id_text(section, "chapter_id", "21216"));
}

std::optional<long long> whole_number(const nlohmann::ordered_json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e15)
      return static_cast<long long>(d);
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  std::string s = text::trim(value.get<std::string>());
  // True for a leading plus as well, since it only marks that one character must be cut off; the
  // return line checks the character again before negating.
  bool negative = !s.empty() && (s[0] == '-' || s[0] == '+');
  std::string digits = negative ? s.substr(1) : s;
  // Fifteen digits fit in a long long, so stoll cannot overflow and throw. Empty text and a lone
  // sign stop here too.
  if (!all_digits(digits) || digits.size() > 15) return std::nullopt;
  long long n = std::stoll(digits);
  return s[0] == '-' ? -n : n;
}

int referral_days_back(const nlohmann::ordered_json& config) {
  return setting_or_default(config, "referral_days_back", DEFAULT_DAYS_BACK);
}

int referral_page_size(const nlohmann::ordered_json& config) {
  return setting_or_default(config, "referral_page_size", DEFAULT_PAGE_SIZE);
}

// Anything unrecognised, including null, a float or an object, leaves the list as it is. The
// integer 1 becomes "1" and then matches like text.
StatusFilter status_filter_request(const nlohmann::ordered_json& value) {
  if (value.is_boolean())
    return value.get<bool>() ? StatusFilter::NotContacted : StatusFilter::LeaveAlone;
  std::string t;
  if (value.is_string())
    t = value.get<std::string>();
  else if (value.is_number_integer())
    t = std::to_string(value.get<long long>());
  else
    return StatusFilter::LeaveAlone;
  t = core::text::ascii_lower(text::trim(t));
  if (t == "all") return StatusFilter::All;
  static const char* enabled[] = {
      "not_contacted", "not-contacted", "notcontacted", "pending", "true", "1", "yes"};
  for (const char* e : enabled)
    if (t == e) return StatusFilter::NotContacted;
  return StatusFilter::LeaveAlone;
}

std::string option_key(std::string_view s) {
  std::string t = core::text::ascii_lower(text::trim(s));
  t = text::erase_all(t, " ");
  return text::erase_all(t, "\u3000");
}

bool option_means_all(std::string_view option_text) {
  const std::string key = option_key(option_text);
  for (const auto& label : ALL_STATUS_LABELS())
    if (key == option_key(label)) return true;
  return false;
}

// Looks for a keyword inside the option text, whereas option_means_all demands equality, so a
// label with extra words still counts here.
bool option_means_not_contacted(std::string_view option_text) {
  const std::string key = option_key(option_text);
  for (const auto& k : STATUS_FILTER_KEYWORDS())
    if (text::contains(key, option_key(k))) return true;
  return false;
}

// Prefers the exact size, then the largest below it, then the smallest offered. With 10, 25, 50
// and -1 offered, 100 picks 50 and 5 picks 10; -1 is not all digits, so only an exact match can
// choose it.
std::optional<std::string> choose_page_size(const std::vector<std::string>& option_values,
                                            long long wanted) {
  const std::string want = std::to_string(wanted);
  if (std::find(option_values.begin(), option_values.end(), want) != option_values.end())
    return want;
  std::optional<std::string> best_below, smallest;
  auto num = [](const std::string& s) { return s.size() > 15 ? 0LL : std::stoll(s); };
  for (const auto& v : option_values) {
    if (!all_digits(v)) continue;
    long long n = num(v);
    if (n <= wanted && (!best_below || n > num(*best_below))) best_below = v;
    if (!smallest || n < num(*smallest)) smallest = v;
  }
  return best_below ? best_below : smallest;
}

}  // namespace kestrano::portal
