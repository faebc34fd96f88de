#pragma once
#include "core/vendor.h"
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

// What the remote subsystem reads from the desktop program: settings, machine identifier,
// version, clock, and the relay address rules.
namespace kestrano::remote {

using Json = nlohmann::ordered_json;

// Default of the vendor service's base URL; the setting `vendor.base_url` (or the environment
// variable KESTRANO_VENDOR_BASE_URL) replaces it.
using kestrano::DEFAULT_VENDOR_BASE_URL;

// config.yaml as a map. Throws RemoteAgentError "無法讀取本機設定（<type>）" on a read or YAML
// failure (logged as a warning) and "本機 config.yaml 格式錯誤" when it is not a mapping.
Json read_app_config();

// .machine_id (trimmed, upper-cased, at least 16 characters), else computed and cached 0600.
std::string app_machine_id();

std::string app_version();
// ISO 8601 UTC with whole seconds and "+00:00".
std::string utc_now();

std::string vendor_base_url(const Json& config);
// Vendor base URL + "/tools/bni/kestrano/remote/api/v1".
std::string default_api_url(const Json& config);
// remote.api_url when set, else default_api_url.
std::string configured_api_url(const Json& config);

// Trailing "/" removed; https, or http only for localhost / 127.0.0.1 / ::1; a host and no
// user information. Throws RemoteAgentError.
std::string validate_api_url(const std::string& raw);

// remote_device.json in the data folder.
std::filesystem::path state_path();

}  // namespace kestrano::remote
