// libFuzzer: the job request checks take any JSON and either answer a cleaned request or
// refuse with RemoteAPIError; nothing else escapes, and a cleaned request passes again.
// Byte 0 picks the job type, byte 1 the mode (bit 0) and whether a fresh `requested_at` is put
// in (bit 1), so most inputs get past the freshness check to the member rules. Seeds:
// tests/remote/fuzz/corpus/validator.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/errors.h"
#include "remote/job_validation.h"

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
  if ((data[1] & 2) && payload.is_object()) payload["requested_at"] = "2026-12-15T12:00:00Z";
  auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1797336000));
  try {
    JobMap out = kestrano::remote::validate_job_payload(type, payload, mode, now);
    if (!out.contains("_credential_mode")) std::abort();
    if (type == "update_schedules") {
      JobMap again = kestrano::remote::validate_schedules(out["schedules"]);
      if (again != out["schedules"]) std::abort();  // normalising is stable
    }
  } catch (const kestrano::remote::RemoteAPIError&) {
  }
  return 0;
}
