#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace kestrano {

// The vendor's web services (guides, versions, scoring version, relay) share one base URL.
inline constexpr const char* DEFAULT_VENDOR_BASE_URL = "https://kestrano.app";

// $KESTRANO_VENDOR_BASE_URL, else config.yaml's vendor.base_url, else the default; never with
// a trailing "/".
std::string vendor_base_url(const nlohmann::ordered_json& config);

}  // namespace kestrano
