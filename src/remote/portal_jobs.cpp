// Handlers of the phone jobs that drive the member portal. Each job signs in a session of its
// own and closes it before the result is built, whatever happens.
#include "remote/portal_jobs.h"

#include "portal/thank_you_settings.h"
#include "remote/constants.h"
#include "remote/envelope.h"
#include "remote/errors.h"
#include "remote/text.h"

namespace kestrano::remote {
namespace {

// A row member as text: strings as they are, absent or null as "", anything else as JSON.
std::string member_text(const Json& row, const char* name) {
  auto it = row.find(name);
  if (it == row.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : compact_json(*it);
}

std::string cut(const Json& row, const char* name, std::size_t chars) {
  return text::utf8_prefix(member_text(row, name), chars);
}

Json pending_item(const Json& row) {
  return {{"tracking_id", cut(row, "tracking_id", 100)},
          {"name", cut(row, "name", 120)},
          {"status", cut(row, "status", 80)},
          {"category", cut(row, "status_category", 40)},
          {"tyfcb", cut(row, "tyfcb_text", 120)}};
}

void open_tracking_sheet(PortalSession& session) {
  if (!session.enter_tracking_sheet().ok) {
    throw RemoteAPIError("tracking_page_failed", "無法開啟引薦追蹤表");
  }
}

portal::TrackingRow thank_you_row(const Json& item) {
  portal::TrackingRow row;
  row.tracking_id = member_text(item, "tracking_id");
  row.name = member_text(item, "name");
  row.status = member_text(item, "status");
  row.status_category = member_text(item, "category");
  row.tyfcb_html.clear();
  return row;
}

portal::ThankYouOverrides thank_you_overrides(const Json& item) {
  portal::ThankYouOverrides o;
  o.amount = item.contains("amount") ? item["amount"] : Json();
  o.business_type = member_text(item, "business_type");
  o.referral_type = member_text(item, "referral_type");
  o.note = member_text(item, "note");
  o.comment = member_text(item, "comment");
  return o;
}

}  // namespace

Json pending_items_result(const Json& rows) {
  Json items = Json::array();
  bool truncated = rows.size() > static_cast<std::size_t>(MAX_PENDING_ITEMS);
  for (const Json& row : rows) {
    if (items.size() >= static_cast<std::size_t>(MAX_PENDING_ITEMS)) break;
    if (!row.is_object()) continue;
    items.push_back(pending_item(row));
    if (compact_json(items).size() > MAX_PENDING_JSON_BYTES) {
      items.erase(items.size() - 1);
      truncated = true;
      break;
    }
  }
  Json result = Json::object();
  result["purpose"] = "fetch_pending_result";
  result["count"] = items.size();
  result["items"] = std::move(items);
  result["truncated"] = truncated;
  result["fetched_at"] = utc_now();
  return result;
}

Json PortalJobs::fetch_pending(Json& request) const {
  Json rows;
  {
    auto bot = authenticated_bot(request, factory_);
    open_tracking_sheet(bot->session());
    rows = bot->session().fetch_pending();
  }
  if (!rows.is_array()) {
    throw RemoteAPIError("invalid_result", "自動化核心回傳的待處理清單格式錯誤");
  }
  return pending_items_result(rows);
}

Json PortalJobs::fetch_traffic(Json& request) const {
  const int months = request.value("months", 6);
  Json stats;
  {
    auto bot = authenticated_bot(request, factory_);
    stats = bot->session().fetch_palms_stats(months);
  }
  if (!stats.is_object()) throw RemoteAPIError("invalid_result", "紅綠燈資料格式錯誤");
  Json result = Json::object();
  result["months"] = months;
  result["stats"] = std::move(stats);
  result["fetched_at"] = utc_now();
  return result;
}

Json PortalJobs::submit_thank_you(Json& request) const {
  Json records = Json::array();
  int succeeded = 0;
  int failed = 0;
  {
    auto bot = authenticated_bot(request, factory_);
    PortalSession& session = bot->session();
    open_tracking_sheet(session);
    for (const Json& item : request.at("items")) {
      const portal::SubmitResult sent =
          session.submit_one(thank_you_row(item), thank_you_overrides(item));
      const bool ok = sent.ok;
      std::string reason = sent.already_done ? portal::ALREADY_DONE_REASON : sent.reason;
      if (ok && !sent.already_done) reason.clear();
      if (!ok && reason.empty()) reason = "送出失敗";
      records.push_back({{"tracking_id", member_text(item, "tracking_id")},
                         {"name", member_text(item, "name")},
                         {"ok", ok},
                         {"reason", text::utf8_prefix(reason, MAX_REASON_CHARS)}});
      ++(ok ? succeeded : failed);
    }
  }
  Json result = Json::object();
  result["items"] = std::move(records);
  result["succeeded"] = succeeded;
  result["failed"] = failed;
  result["finished_at"] = utc_now();
  return result;
}

Json PortalJobs::batch_not_supported(Json& request) const {
  ConfigMap config = read_app_config();
  { BniCredentials account = resolve_credentials(request, config); }
  throw RemoteAPIError("not_supported", "這台電腦的版本尚未支援此遠端工作");
}

}  // namespace kestrano::remote
