/*
 * Sorts a tracking row into a category, writes it as JSON and extracts its tracking id from a
 * link. The category rests on the status text and, for got-business rows, on the check mark in the
 * TYFCB cell. The keyword lists are built on first use and shared by reference afterwards.
 */
#include "portal/tracking_row.h"

#include <cctype>

#include "core/text.h"
#include "core/url_encoding.h"
#include "portal/portal_text.h"

namespace kestrano::portal {

namespace {
// One field list serves both JSON types, so they cannot drift apart; the ordered one also keeps
// this sequence of keys.
template <typename Json>
void row_to_json(Json& j, const TrackingRow& r) {
  j = Json::object();
  j["name"] = r.name;
  j["status"] = r.status;
  j["tyfcb_text"] = r.tyfcb_text;
  j["tyfcb_html"] = r.tyfcb_html;
  j["tyfcb_add_url"] = r.tyfcb_add_url;
  j["edit_url"] = r.edit_url;
  j["tracking_id"] = r.tracking_id;
  j["row_cells_text"] = r.row_cells_text;
  j["status_category"] = r.status_category;
}
}  // namespace

void to_json(nlohmann::json& j, const TrackingRow& row) {
  row_to_json(j, row);
}
void to_json(nlohmann::ordered_json& j, const TrackingRow& row) {
  row_to_json(j, row);
}

const std::vector<std::string>& STATUS_FILTER_KEYWORDS() {
  static const std::vector<std::string> v = {
      "尚未聯絡",      "還沒有聯絡",        "還沒聯絡",  "未聯絡",
      "尚未联络",      "还没有联络",        "还没联络",  "未联络",
      "not contacted", "not yet contacted", "no contact"};
  return v;
}

const std::vector<std::string>& ALL_STATUS_LABELS() {
  static const std::vector<std::string> v = {"所有", "全部",         "全部狀態",  "任何狀態",
                                             "all",  "all statuses", "any status"};
  return v;
}

const std::vector<std::string>& GOT_BUSINESS_STATUSES() {
  static const std::vector<std::string> v = {"businesswon", "gotbusiness", "gotthebusiness",
                                             "得到了生意"};
  return v;
}

std::string category_label(std::string_view category) {
  if (category == "not_contacted") return "尚未聯絡";
  if (category == "pending_tyfcb") return "已得生意・未填金額";
  if (category == "done") return "已完成";
  if (category == "other") return "其他";
  return {};
}

bool is_tyfcb_filled(const TrackingRow& row) {
  return text::contains(core::text::ascii_lower(row.tyfcb_html), "fa-check");
}

// Matches whole statuses, not parts of them. Keywords are squashed like the status before
// comparison, while the got-business list is compared as stored, so new entries there must already
// be in squashed form.
std::string categorize(const TrackingRow& row) {
  const std::string status = text::squash(row.status);
  for (const auto& k : STATUS_FILTER_KEYWORDS())
    if (status == text::squash(k)) return "not_contacted";
  for (const auto& k : GOT_BUSINESS_STATUSES())
    if (status == k) return is_tyfcb_filled(row) ? "done" : "pending_tyfcb";
  return "other";
}

std::string tracking_id_from_href(std::string_view href) {
  std::string h;
  for (std::size_t i = 0; i < href.size(); ++i) {
    h.push_back(href[i]);
    // The "&" was just copied, so skipping four more characters turns "&amp;" into "&".
    if (href.compare(i, 5, "&amp;") == 0) i += 4;
  }
  // Lower-casing ASCII keeps positions unchanged, so offsets found here also fit h, from which the
  // id is cut with its case intact.
  const std::string lower = core::text::ascii_lower(h);
  const std::string key = "referraltrackingid=";
  for (std::size_t p = lower.find(key); p != std::string::npos; p = lower.find(key, p + 1)) {
    // The key must start a parameter: "?referralTrackingId=7" gives "7", but a longer name that
    // merely ends in the key is passed over.
    if (p == 0 || (lower[p - 1] != '?' && lower[p - 1] != '&')) continue;
    std::size_t start = p + key.size();
    std::size_t end = h.find_first_of("&#", start);
    return form_decode(std::string_view(h).substr(
        start, end == std::string::npos ? std::string::npos : end - start));
  }
  return {};
}

}  // namespace kestrano::portal
