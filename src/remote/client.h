#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "remote/constants.h"

// The relay client: one POST per operation, JSON both ways, bearer-token authorisation.
namespace kestrano::remote {

using Json = nlohmann::ordered_json;

class RemoteControlClient {
 public:
  // Validates the URL (RemoteAgentError) and clamps the timeout to 3 .. 60 seconds.
  explicit RemoteControlClient(const std::string& api_url, std::string device_token = {},
                               int timeout_seconds = DEFAULT_TIMEOUT_SECONDS);

  const std::string& api_url() const { return api_url_; }
  int timeout_seconds() const { return timeout_; }

  Json enroll(const std::string& machine_id, const std::string& device_name,
              const std::string& existing_token, const std::string& recovery_code,
              const std::string& encryption_public_key, const std::string& encryption_key_id);
  Json poll();
  Json refresh_pairing();
  void report(const std::string& job_id, const std::string& lease_token, const std::string& state,
              int progress, const std::optional<Json>& result = std::nullopt,
              const std::string& error_code = {}, const std::string& error_message = {});

  // POSTs `body` to api_url + "/" + path. `token` replaces the client's own for this call.
  // Throws RemoteAPIError (network_error, invalid_response, http_error or the body's code),
  // RemoteAgentError "伺服器回應過大", or the HTTP client's own error for a read timeout.
  Json post(const std::string& path, const Json& body) const;
  Json post(const std::string& path, const Json& body, const std::string& token) const;

 private:
  std::string api_url_;
  std::string token_;
  int timeout_;
};

Json capabilities_json();

}  // namespace kestrano::remote
