// Handlers of the phone jobs that drive the member portal. Each job signs in a portal client
// of its own and closes it before the result is built, whatever happens.
#include "remote/portal_jobs.h"

#include "portal/one_to_one_utils.h"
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

// Renames status_category to category and tyfcb_text to tyfcb; thank_you_row reads the category
// back under the new name. The cuts bound a single item before pending_items_result weighs the
// whole list.
Json pending_item(const Json& row) {
  return {{"tracking_id", cut(row, "tracking_id", 100)},
          {"name", cut(row, "name", 120)},
          {"status", cut(row, "status", 80)},
          {"category", cut(row, "status_category", 40)},
          {"tyfcb", cut(row, "tyfcb_text", 120)}};
}

void open_tracking_sheet(portal::PortalClient& client) {
  // Throwing here unwinds through the job's bot, whose destructor closes the browser.
  if (!client.enter_tracking_sheet().ok) {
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
  // The amount keeps its JSON type, unlike the text members, and becomes null when absent. The
  // contains test is needed because operator[] on a const object must not be given a missing key.
  o.amount = item.contains("amount") ? item["amount"] : Json();
  o.business_type = member_text(item, "business_type");
  o.referral_type = member_text(item, "referral_type");
  o.note = member_text(item, "note");
  o.comment = member_text(item, "comment");
  return o;
}

std::size_t chars_of(const std::string& s) {
  std::size_t n = 0;
  // Counts the bytes that start a character. UTF-8 continuation bytes have the form 10xxxxxx and
  // are skipped, so the three bytes of 送 count as 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

Json batch_result(Json records, int succeeded, int failed) {
  Json result = Json::object();
  result["items"] = std::move(records);
  result["succeeded"] = succeeded;
  result["failed"] = failed;
  result["finished_at"] = utc_now();
  // Comes last because the limit applies to the whole result, counts and time stamp included.
  bound_batch_reasons(result);
  return result;
}

// One-to-one dates as the portal's date field takes them: two-digit day and month.
Json one_to_one_items(const Json& items) {
  // Works on a copy, so the request keeps its dates as they came.
  Json out = items;
  for (Json& item : out) item["date"] = portal::canonical_day_month_year(member_text(item, "date"));
  return out;
}

}  // namespace

PortalClientFactory portal_bot_clients() {
  return [](ConfigMap& config) { return portal::make_portal_client(config); };
}

Json rows_json(const std::vector<portal::TrackingRow>& rows) {
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(row);
  return out;
}

Json stats_json(const portal::PalmsFigures& stats) {
  Json out = Json::object();
  for (const auto& [key, value] : stats) out[key] = value;
  return out;
}

// Each pass cuts the longest reason by the excess, then measures again. At 48,500 bytes with a
// longest reason of 900 characters the excess is 500, so 400 characters stay. With 600 characters
// the floor keeps 200 instead of 100, and the next pass turns to another reason if the result is
// still too big. The loop ends because each pass makes one reason strictly shorter. The comparison
// before the subtraction keeps the unsigned value from wrapping.
void bound_batch_reasons(Json& result) {
  for (;;) {
    const std::size_t size = compact_json(result).size();
    if (size <= MAX_PENDING_JSON_BYTES) return;
    Json* longest = nullptr;
    // Starting at the floor means only reasons above 200 characters qualify. Between equal lengths
    // the earlier record is cut first.
    std::size_t longest_chars = MIN_BOUNDED_REASON_CHARS;
    for (Json& record : result["items"]) {
      const std::size_t n = chars_of(member_text(record, "reason"));
      if (n > longest_chars) {
        longest = &record;
        longest_chars = n;
      }
    }
    // Every reason is at the floor or below, so there is nothing more to shorten and the loop must
    // stop.
    if (!longest) return;
    // Every character is at least one byte, so cutting the excess in characters is enough.
    const std::size_t keep =
        std::max(MIN_BOUNDED_REASON_CHARS,
                 longest_chars > size - MAX_PENDING_JSON_BYTES
                     ? longest_chars - (size - MAX_PENDING_JSON_BYTES)
                     : std::size_t{0});
    (*longest)["reason"] = text::utf8_prefix(member_text(*longest, "reason"), keep);
  }
}

Json pending_items_result(const Json& rows) {
  Json items = Json::array();
  bool truncated = rows.size() > static_cast<std::size_t>(MAX_PENDING_ITEMS);
  for (const Json& row : rows) {
    if (items.size() >= static_cast<std::size_t>(MAX_PENDING_ITEMS)) break;
    if (!row.is_object()) continue;
    items.push_back(pending_item(row));
    // Weighed after adding, so the item that crosses the limit is taken back and the list ends
    // there. Later, smaller rows are not tried, which keeps the result to the leading rows in
    // their order. Only the array is measured, not the members around it.
    if (compact_json(items).size() > MAX_PENDING_JSON_BYTES) {
      items.erase(items.size() - 1);
      truncated = true;
      break;
    }
  }
  Json result = Json::object();
  result["purpose"] = "fetch_pending_result";
  // Has to be read before the next line moves the items away.
  result["count"] = items.size();
  result["items"] = std::move(items);
  result["truncated"] = truncated;
  result["fetched_at"] = utc_now();
  return result;
}

Json PortalJobs::fetch_pending(Json& request) const {
  Json rows;
  {
    // The rows are declared outside this block so that they outlast the bot, which goes at the
    // closing brace.
    auto bot = authenticated_bot(request, factory_);
    open_tracking_sheet(bot->client());
    rows = rows_json(bot->client().fetch_pending());
  }
  return pending_items_result(rows);
}

Json PortalJobs::fetch_traffic(Json& request) const {
  // The default covers only an absent member; a value that is not a number throws.
  const int months = request.value("months", 6);
  Json stats;
  {
    auto bot = authenticated_bot(request, factory_);
    stats = stats_json(bot->client().fetch_palms_stats(months));
  }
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
    portal::PortalClient& client = bot->client();
    open_tracking_sheet(client);
    // The job honours the settings' dry_run / explore_only keys, as the desktop does.
    const portal::SubmitOptions options{.dry_run = portal::dry_run_setting(bot->config())};
    // Items go one at a time in request order. A failed result is recorded and the next item still
    // goes, whereas an exception ends the job.
    for (const Json& item : request.at("items")) {
      const portal::SubmitResult sent =
          client.submit_one(thank_you_row(item), thank_you_overrides(item), options);
      const bool ok = sent.ok;
      // A fresh success carries no reason, an item already done keeps the fixed text for that case
      // whatever its ok flag, and a failure without text gets a general one so that it is never
      // blank.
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
  return batch_result(std::move(records), succeeded, failed);
}

Json PortalJobs::create_referral(Json& request) const {
  portal::BatchResult sent;
  {
    auto bot = authenticated_bot(request, factory_);
    sent = bot->client().create_referral_batch(request.at("items"), {}, {});
  }
  Json records = Json::array();
  int succeeded = 0;
  for (const auto& r : sent) {
    records.push_back({{"to_member", cut(r.item, "to_member", 120)},
                       {"referral_name", cut(r.item, "referral_name", 120)},
                       {"ok", r.ok},
                       {"reason", text::utf8_prefix(r.reason, MAX_REASON_CHARS)}});
    succeeded += r.ok;
  }
  // Failures are the remainder: 5 results with 3 ok give 2.
  return batch_result(std::move(records), succeeded, static_cast<int>(sent.size()) - succeeded);
}

Json PortalJobs::create_one_to_one(Json& request) const {
  portal::BatchResult sent;
  {
    auto bot = authenticated_bot(request, factory_);
    // The portal gets the rewritten dates; the records below take the member's name from each
    // returned item and carry no date.
    sent = bot->client().create_one2one_batch(one_to_one_items(request.at("items")), {}, {});
  }
  Json records = Json::array();
  int succeeded = 0;
  for (const auto& r : sent) {
    records.push_back({{"to_member", cut(r.item, "to_member", 120)},
                       {"ok", r.ok},
                       {"reason", text::utf8_prefix(r.reason, MAX_REASON_CHARS)}});
    succeeded += r.ok;
  }
  return batch_result(std::move(records), succeeded, static_cast<int>(sent.size()) - succeeded);
}

}  // namespace kestrano::remote
