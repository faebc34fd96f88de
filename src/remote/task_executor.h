#pragma once
// The only place where a phone job becomes work on this computer: a fixed whitelist, the
// envelope opened per job type, fail-closed validation, a bounded result sealed for the phone.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "remote/agent.h"
#include "remote/job_validation.h"
#include "remote/portal_jobs.h"

namespace kestrano::remote {

// A handler receives the cleaned request (with `_credential_mode` and, for operator jobs,
// `bni_account`) and answers the result map.
using JobHandler = std::function<Json(Json& request)>;

class RemoteTaskExecutor : public JobRunner {
 public:
  // `portal_clients` makes the portal client of each portal job; null means PortalBot.
  explicit RemoteTaskExecutor(std::string encryption_private_key,
                              std::function<Json()> fetch_pending_handler = nullptr,
                              std::map<std::string, JobHandler> handlers = {},
                              PortalClientFactory portal_clients = nullptr);
  ~RemoteTaskExecutor() override;

  static std::vector<std::string> capabilities();

  Json execute(const std::string& job_type, const Json& payload,
               const std::string& credential_mode = "owner") override;

  // The clock of the `requested_at` freshness check (the system's unless replaced).
  void use_clock(std::shared_ptr<const core::Clock> clock) { clock_ = std::move(clock); }

 private:
  Json run_sealed(const std::string& job_type, const Json& payload, const std::string& mode);
  JobHandler handler_for(const std::string& job_type, const std::string& mode) const;

  std::string private_key_;
  std::function<Json()> fetch_pending_handler_;
  std::map<std::string, JobHandler> handlers_;
  std::map<std::string, bool> replaced_;
  std::shared_ptr<const core::Clock> clock_ = core::system_clock();
};

// The health answer (not sealed).
Json health_check_result();
// Handlers that need no browser.
Json sync_workspace(Json& request);
// The owner's workspace from the configuration, before the size bound.
Json build_workspace(const Json& config);
Json update_schedules(Json& request);

}  // namespace kestrano::remote
