#pragma once
#include "core/vendor.h"
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

// Where the vendor service lives and the key its signed requests use: config.yaml's `vendor`
// section (`base_url`, `signing_key`) or the environment variables KESTRANO_VENDOR_BASE_URL and
// KESTRANO_VENDOR_SIGNING_KEY, which take precedence. No key is built in.
namespace kestrano::scoring {

// The same default as the remote-control subsystem's.
using kestrano::DEFAULT_VENDOR_BASE_URL;

struct VendorSettings {
  std::string base_url;  // "https://host[:port][/prefix]", no trailing "/"
  std::string signing_key;
  std::chrono::milliseconds timeout{8000};

  // Both present and the URL is https.
  bool usable() const;
};

VendorSettings vendor_settings(const nlohmann::ordered_json& config);

}  // namespace kestrano::scoring
