// libFuzzer: the job request checks take any JSON and either answer a cleaned request or
// refuse with RemoteAPIError; nothing else escapes, and a cleaned request passes again. A
// cleaned operator request then resolves to the collaborator's account on a settings copy,
// and a list input is bounded as pending rows.
// Byte 0 picks the job type, byte 1 the mode (bit 0) and whether a fresh `requested_at` is put
// in (bit 1), so most inputs get past the freshness check to the member rules. Seeds:
// tests/remote/fuzz/corpus/validator.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/envelope.h"
#include "remote/errors.h"
#include "remote/job_validation.h"
#include "remote/portal_jobs.h"

using kestrano::remote::JobMap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const char* types[] = {
      "sync_workspace",  "fetch_pending",     "fetch_traffic",    "submit_thank_you",
      "create_referral", "create_one_to_one", "update_schedules", "other"};
  std::string type = types[data[0] % 8];
  std::string mode = (data[1] & 1) ? "operator" : "owner";
  JobMap payload = JobMap::parse(data + 2, data + size, nullptr, false);
  if (payload.is_discarded()) return 0;
  if (payload.is_array()) {
    JobMap pending = kestrano::remote::pending_items_result(payload);
    if (pending["items"].size() > 100) std::abort();
    if (kestrano::remote::compact_json(pending["items"]).size() > 48'000) std::abort();
    return 0;
  }
  if ((data[1] & 2) && payload.is_object()) payload["requested_at"] = "2026-12-15T12:00:00Z";
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1797336000));
  try {
    JobMap out = kestrano::remote::validate_job_payload(type, payload, mode, now);
    if (!out.contains("_credential_mode")) std::abort();
    if (type == "update_schedules") {
      JobMap again = kestrano::remote::validate_schedules(out["schedules"]);
      if (again != out["schedules"]) std::abort();  // normalising is stable
    }
    if (mode == "operator" && kestrano::remote::is_bni_login_job_type(type)) {
      JobMap config = {{"login", {{"email", "owner@example.com"}, {"password", "owner"}}},
                       {"thank_you_note", "owner's"}};
      auto account = kestrano::remote::resolve_credentials(out, config);
      if (account.email != out["_bni_account"]["email"] || config["login"].contains("password") ||
          config.contains("thank_you_note") || config["login"]["email"] != account.email)
        std::abort();
    }
  } catch (const kestrano::remote::RemoteAPIError&) {
  }
  return 0;
}
