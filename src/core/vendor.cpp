/*
 * Picks the base URL from three sources in order and strips its trailing slashes.
 */
#include "core/vendor.h"

#include <cstdlib>

namespace kestrano {

std::string vendor_base_url(const nlohmann::ordered_json& config) {
  std::string url;
  if (const char* env = std::getenv("KESTRANO_VENDOR_BASE_URL"); env != nullptr && *env != '\0') {
    url = env;
  } else if (config.is_object() && config.contains("vendor") && config["vendor"].is_object() &&
             config["vendor"].contains("base_url") && config["vendor"]["base_url"].is_string()) {
    url = config["vendor"]["base_url"].get<std::string>();
  }
  // Also reached when base_url is an empty string. The slash loop runs after this, so it covers
  // every source.
  if (url.empty()) url = DEFAULT_VENDOR_BASE_URL;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace kestrano
