#pragma once
// The phone jobs that work on the member portal: the account a job signs in with, a fresh
// signed-in session per job, and the bounded results.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "portal/portal_client.h"
#include "remote/app_env.h"

namespace kestrano::remote {

// Makes the portal client of one job over `config`, the job's private copy of the
// configuration, which outlives the client. Tests put a fake in place of the real one.
using PortalClientFactory = std::function<std::unique_ptr<portal::PortalClient>(ConfigMap& config)>;

// Clients on the real portal (PortalBot), each with its own Chrome.
PortalClientFactory portal_bot_clients();

// Tracking rows as the results carry them: one map of the TrackingRow members per row.
Json rows_json(const std::vector<portal::TrackingRow>& rows);
// Dashboard figures as the results carry them: metric key -> figure.
Json stats_json(const portal::PalmsFigures& stats);

inline constexpr std::size_t MAX_PENDING_JSON_BYTES = 48'000;
inline constexpr std::size_t MAX_REASON_CHARS = 1'000;

// The account of one job. The password is wiped when the value goes; it is never copied.
struct BniCredentials {
  std::string email;
  std::string password;

  BniCredentials() = default;
  BniCredentials(BniCredentials&& other) noexcept;
  BniCredentials(const BniCredentials&) = delete;
  BniCredentials& operator=(const BniCredentials&) = delete;
  BniCredentials& operator=(BniCredentials&&) = delete;
  ~BniCredentials();
};

// The account for `request` (a cleaned request). `config` is the job's private copy of the
// configuration: an operator job's copy gets the collaborator's e-mail and chapter and loses
// the owner's password and personal thank-you settings. Never written back to the file.
BniCredentials resolve_credentials(const Json& request, ConfigMap& config);

// A signed-in portal client with the private configuration it runs on. Going out of scope
// closes the browser and wipes the password from the copy.
class AuthenticatedBot {
 public:
  // Makes the client over `config` with `factory`.
  AuthenticatedBot(std::unique_ptr<ConfigMap> config, const PortalClientFactory& factory);
  ~AuthenticatedBot();
  AuthenticatedBot(const AuthenticatedBot&) = delete;
  AuthenticatedBot& operator=(const AuthenticatedBot&) = delete;

  portal::PortalClient& client() { return *client_; }
  const ConfigMap& config() const { return *config_; }

 private:
  std::unique_ptr<ConfigMap> config_;
  std::unique_ptr<portal::PortalClient> client_;
};

// Reads the configuration, copies it, resolves the account and signs in a new client.
// Throws RemoteAPIError bni_login_failed (the browser already closed) when sign-in fails.
std::unique_ptr<AuthenticatedBot> authenticated_bot(const Json& request,
                                                    const PortalClientFactory& factory);

// Pending items from tracking rows: at most 100, at most 48,000 bytes of compact JSON.
Json pending_items_result(const Json& rows);

// Keeps a batch result's JSON within MAX_PENDING_JSON_BYTES by shortening the longest
// `reason`s of `result["items"]` (never below MIN_BOUNDED_REASON_CHARS); no record is dropped.
inline constexpr std::size_t MIN_BOUNDED_REASON_CHARS = 200;
void bound_batch_reasons(Json& result);

// The handlers of the portal job types.
class PortalJobs {
 public:
  explicit PortalJobs(PortalClientFactory factory) : factory_(std::move(factory)) {}
  Json fetch_pending(Json& request) const;
  Json fetch_traffic(Json& request) const;
  Json submit_thank_you(Json& request) const;
  Json create_referral(Json& request) const;
  Json create_one_to_one(Json& request) const;

 private:
  PortalClientFactory factory_;
};

}  // namespace kestrano::remote
