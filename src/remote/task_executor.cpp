/*
 * Turns a job type and its payload into a JSON answer. Execute settles the credential mode first,
 * then answers health_check in the clear or passes a sealed type to run_sealed. There the envelope
 * is opened, the payload validated, a handler taken from the map built in the constructor, and the
 * result encrypted with the AES key and key id of the opened job. Account data in the request is
 * wiped on the success path and on the failure path alike.
 */
#include "remote/task_executor.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "remote/app_env.h"
#include "remote/constants.h"
#include "remote/crypto.h"
#include "remote/envelope.h"
#include "remote/errors.h"
#include "remote/portal_jobs.h"
#include "remote/text.h"

namespace kestrano::remote {
namespace {

// Overwrites the strings directly under the account field before dropping it, since erasing alone
// would free memory that still holds the text. A request that is still null or has no such field
// passes through unchanged.
void erase_account(Json& request) {
  auto it = request.find(ACCOUNT_FIELD);
  if (it == request.end()) return;
  if (it->is_object()) {
    for (auto& [key, value] : it->items()) {
      // get_ref reaches the stored string itself; get would hand back a copy and leave the
      // original unwiped.
      if (value.is_string()) crypto::cleanse(value.get_ref<std::string&>());
    }
    it->clear();
  }
  request.erase(ACCOUNT_FIELD);
}

std::string platform_name() {
  utsname u{};
  return uname(&u) == 0 ? u.sysname : "Unknown";
}

std::string host_name() {
  char buf[256] = {};
  // The last byte stays zero, so a name cut off at the buffer's end is still terminated.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return text::utf8_prefix(buf, 80);
}

}  // namespace

RemoteTaskExecutor::RemoteTaskExecutor(std::string key, std::function<Json()> fetch_pending,
                                       std::map<std::string, JobHandler> handlers,
                                       PortalClientFactory portal_clients)
    : private_key_(std::move(key)),
      fetch_pending_handler_(std::move(fetch_pending)) {
  // The portal handlers share this one const object through the shared_ptr in their lambdas, so a
  // handler copied out of the map keeps it alive.
  auto portal = std::make_shared<const PortalJobs>(portal_clients ? std::move(portal_clients)
                                                                  : portal_bot_clients());
  auto on_portal = [portal](Json (PortalJobs::*job)(Json&) const) -> JobHandler {
    return [portal, job](Json& request) { return ((*portal).*job)(request); };
  };
  handlers_ = {{"sync_workspace", sync_workspace},
               {"update_schedules", update_schedules},
               {"fetch_pending", on_portal(&PortalJobs::fetch_pending)},
               {"fetch_traffic", on_portal(&PortalJobs::fetch_traffic)},
               {"submit_thank_you", on_portal(&PortalJobs::submit_thank_you)},
               {"create_referral", on_portal(&PortalJobs::create_referral)},
               {"create_one_to_one", on_portal(&PortalJobs::create_one_to_one)}};
  // Injected handlers go in last, so they override a built-in of the same type. The mark in
  // replaced_ stops handler_for from preferring fetch_pending_handler_ over an injected
  // fetch_pending.
  for (auto& [type, handler] : handlers) {
    handlers_[type] = std::move(handler);
    replaced_[type] = true;
  }
}

RemoteTaskExecutor::~RemoteTaskExecutor() {
  crypto::cleanse(private_key_);
}

std::vector<std::string> RemoteTaskExecutor::capabilities() {
  return job_capabilities();
}

JobHandler RemoteTaskExecutor::handler_for(const std::string& type, const std::string& mode) const {
  // An injected fetch_pending reuses the owner's session: never for a collaborator's job.
  if (type == "fetch_pending" && fetch_pending_handler_ && !replaced_.count(type) &&
      mode == "owner") {
    return [f = fetch_pending_handler_](Json&) { return f(); };
  }
  // A type without a handler makes at() throw, which run_sealed catches to wipe the account before
  // passing it on.
  return handlers_.at(type);
}

Json RemoteTaskExecutor::execute(const std::string& job_type, const Json& payload,
                                 const std::string& credential_mode) {
  const std::string mode = normalize_credential_mode(credential_mode);
  check_credential_mode(job_type, mode);
  if (is_sealed_job_type(job_type)) return run_sealed(job_type, payload, mode);
  if (job_type != "health_check") {
    throw RemoteAPIError("unsupported_task", "此版本不支援遠端工作：" + job_type);
  }
  // Accepts null, {} or an object whose single key is "nonce"; a second key makes the size 2 and
  // is refused.
  bool ok = payload.is_null() ||
            (payload.is_object() &&
             (payload.empty() || (payload.size() == 1 && payload.contains("nonce"))));
  if (!ok) throw RemoteAPIError("invalid_payload", "health_check payload 欄位不符");
  return health_check_result();
}

Json RemoteTaskExecutor::run_sealed(const std::string& job_type, const Json& payload,
                                    const std::string& mode) {
  OpenedJob job = decrypt_job_envelope(payload, private_key_, job_type);
  // Declared outside the try so that the catch block can still reach and wipe the request.
  Json request;
  Json result;
  try {
    request = validate_job_payload(job_type, job.plaintext, mode, clock_->wall_now());
    // The handler works on the validated request, so the plaintext copy of the account goes before
    // the handler runs.
    erase_account(job.plaintext);
    result = handler_for(job_type, mode)(request);
  } catch (...) {
    erase_account(request);
    erase_account(job.plaintext);
    throw;
  }
  // Wiped before the result check, because the throw below lies outside the try block.
  erase_account(request);
  if (!result.is_object()) throw RemoteAPIError("invalid_result", "桌機工作回傳格式錯誤");
  Json sealed = result;
  sealed.erase(ACCOUNT_FIELD);
  // Set after the copy, so a "purpose" from the handler is overwritten; sync_workspace yields
  // "sync_workspace_result".
  sealed["purpose"] = job_type + "_result";
  return encrypt_result_envelope(sealed, job.aes_key, job.key_id, job_type);
}

Json health_check_result() {
  Json out = Json::object();
  out["healthy"] = true;
  out["agent_version"] = REMOTE_AGENT_VERSION;
  out["app_version"] = app_version();
  out["platform"] = platform_name();
  out["hostname"] = host_name();
  out["checked_at"] = utc_now();
  return out;
}

}  // namespace kestrano::remote
