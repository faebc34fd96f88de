#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// One referral of the referral tracking sheet and the rules that sort it.
namespace kestrano::portal {

struct TrackingRow {
  std::string name;
  std::string status;
  std::string tyfcb_text;
  std::string tyfcb_html;  // first 300 characters of the TYFCB cell's inner HTML
  std::string tyfcb_add_url;
  std::string edit_url;
  std::string tracking_id;
  std::vector<std::string> row_cells_text;
  std::string status_category;  // "not_contacted", "pending_tyfcb", "done", "other" or empty
};

void to_json(nlohmann::json& j, const TrackingRow& row);
void to_json(nlohmann::ordered_json& j, const TrackingRow& row);

inline constexpr std::size_t TYFCB_HTML_LIMIT = 300;

// Statuses that mean not contacted, in the order the status list is searched.
const std::vector<std::string>& STATUS_FILTER_KEYWORDS();
// Option texts that mean all statuses.
const std::vector<std::string>& ALL_STATUS_LABELS();
// Got-business statuses, already lower-cased and without white space.
const std::vector<std::string>& GOT_BUSINESS_STATUSES();
// The member-facing label of a category, or empty for an unknown one.
std::string category_label(std::string_view category);

// True when the TYFCB cell carries the check-mark icon.
bool is_tyfcb_filled(const TrackingRow& row);
std::string categorize(const TrackingRow& row);

// The referralTrackingId query value of an address, form-decoded; empty when absent.
std::string tracking_id_from_href(std::string_view href);

}  // namespace kestrano::portal
