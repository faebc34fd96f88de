#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace kestrano::remote {

// The enrolled device. The file "remote_device.json" names where the secrets are kept; the
// token and private key themselves live only in the vault.
struct DeviceState {
  std::string api_url;
  std::string device_id;
  std::string device_token;  // secret
  std::string machine_id;
  std::string encryption_private_key;  // secret, may be empty
  std::string encryption_key_id;

  // Throws RemoteAgentError naming the next step (enrol, migrate, re-enrol).
  static DeviceState load(const std::optional<std::filesystem::path>& path = std::nullopt);
  // Secrets to the vault first (RemoteAgentError when it refuses, file untouched), then the
  // file through "remote_device.tmp", 0600, renamed over the old one.
  void save(const std::optional<std::filesystem::path>& path = std::nullopt) const;
};

}  // namespace kestrano::remote
