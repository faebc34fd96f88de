#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Settings of the referral tracking sheet and the pure choices made on its query form.
namespace kestrano::portal {

inline constexpr int DEFAULT_DAYS_BACK = 170;
inline constexpr int DEFAULT_PAGE_SIZE = 100;
inline constexpr const char* RANGE_LIMIT_TEXT = "只能顯示最近6個月";

// "/web/secure/referralTrackingSheet?countryId=…&regionId=…&chapterId=…" from the
// `referral_tracking` section (values percent-encoded: a phone job may supply them).
std::string tracking_sheet_path(const nlohmann::ordered_json& config);

// A setting read as a whole number: integers, integral floats and trimmed digit texts.
std::optional<long long> whole_number(const nlohmann::ordered_json& value);

// `referral_days_back`: empty, 0 or unreadable → 170; a negative value is kept (dates left alone).
int referral_days_back(const nlohmann::ordered_json& config);
// `referral_page_size`: empty, 0 or unreadable → 100.
int referral_page_size(const nlohmann::ordered_json& config);

enum class StatusFilter { LeaveAlone, All, NotContacted };
// What a `referral_status_filter` value (or a caller's override) asks of the status list.
StatusFilter status_filter_request(const nlohmann::ordered_json& value);

// Option text comparison form: trimmed, lower-cased, ordinary and ideographic spaces removed.
std::string option_key(std::string_view text);
bool option_means_all(std::string_view option_text);
bool option_means_not_contacted(std::string_view option_text);

// The page-size option to pick for `wanted` among the list's option values, or nullopt.
std::optional<std::string> choose_page_size(const std::vector<std::string>& option_values,
                                            long long wanted);

}  // namespace kestrano::portal
