#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "portal/form_filler.h"
#include "portal/outcome.h"
#include "portal/session.h"
#include "portal/tracking_row.h"

namespace kestrano::portal {

// The referral tracking sheet: opening it for the member's chapter, the date range and its
// six-month refusal, the status filter, the query button, the page size, the pager, reading the
// rows and finding one row again.
class TrackingSheet {
 public:
  explicit TrackingSheet(Session& session) : session_(session), forms_(session) {}

  // `status_filter` null: the configured referral_status_filter; "all" forces all statuses.
  Outcome navigate_to_referral_tracking(const nlohmann::json& status_filter = nullptr);
  Outcome enter_tracking_sheet();
  bool is_on_tracking_sheet();
  // Throws std::runtime_error when a needed re-query fails or the sign-in ended.
  std::vector<TrackingRow> fetch_all_referrals();
  // The rows that still need action: not_contacted and pending_tyfcb.
  std::vector<TrackingRow> fetch_pending();

  // ---- Query form (tracking_sheet.cpp) ----
  bool set_tracking_date_range(std::optional<int> days_back = std::nullopt);
  std::vector<Element> date_fields();
  bool range_rejected();
  bool shrink_range_and_retry();
  struct FilterStep {
    bool ok = false;       // the list shows the wanted status (set now or already)
    bool changed = false;  // the list was changed now
  };
  FilterStep set_status_filter(const nlohmann::json& override_value = nullptr);
  bool click_start_button();
  bool set_page_size(std::optional<int> size = std::nullopt);
  bool warn_if_more_pages();
  std::optional<Element> pager();
  bool pager_next();
  bool pager_first();
  // Re-queries when the loaded list has other dates or another filter; true when it did.
  bool ensure_tracking_date_range();

  // ---- Rows (tracking_rows.cpp) ----
  std::vector<TrackingRow> collect_tracking_rows();
  std::vector<Element> tracking_links(const std::string& tracking_id, bool visible_only);
  bool row_link_present(const std::string& tracking_id);
  // Pages, then reloads with every status, until the row's link shows.
  bool ensure_row_visible(const std::string& tracking_id);
  // The row as the page shows it now, categorised; nullopt when it is not on this page.
  std::optional<TrackingRow> refetch_row(const std::string& tracking_id);

 private:
  std::optional<Element> status_list(bool all, std::string& value, std::string& option_text);
  bool select_status_option(const Element& list, const std::string& value,
                            const std::string& option_text);
  // Pages forward (at most 20 pages) until the row's link shows.
  bool later_page_shows(const std::string& tracking_id);

  Session& session_;
  FormFiller forms_;
};

}  // namespace kestrano::portal
