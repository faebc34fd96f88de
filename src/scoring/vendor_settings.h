#pragma once
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

// Where the vendor service lives and the key its signed requests use: config.yaml's `vendor`
// section (`base_url`, `signing_key`) or the environment variables KESTRANO_VENDOR_BASE_URL and
// KESTRANO_VENDOR_SIGNING_KEY, which take precedence. No key is built in.
namespace kestrano::scoring {

// The same default as the remote-control subsystem's.
inline constexpr const char* DEFAULT_VENDOR_BASE_URL = "https://kestrano.app";

struct VendorSettings {
  std::string base_url;  // "https://host[:port][/prefix]", no trailing "/"
  std::string signing_key;
  std::chrono::milliseconds timeout{8000};

  // Both present and the URL is https.
  bool usable() const;
};

VendorSettings vendor_settings(const nlohmann::ordered_json& config);

}  // namespace kestrano::scoring
