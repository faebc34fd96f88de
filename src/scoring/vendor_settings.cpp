/*
 * Collects the vendor service's address and signing key from the configuration and the
 * environment, and decides whether they suffice to send requests.
 */
#include "scoring/vendor_settings.h"

#include <cstdlib>

#include "core/vendor.h"

namespace kestrano::scoring {
namespace {

std::string setting(const nlohmann::ordered_json& config, const char* key, const char* env) {
  // An environment variable that is set but empty counts as absent, so the configured value still
  // applies.
  if (const char* v = std::getenv(env); v != nullptr && *v != '\0') return v;
  const auto vendor = config.find("vendor");
  if (vendor == config.end() || !vendor->is_object()) return "";
  const auto value = vendor->find(key);
  return value != vendor->end() && value->is_string() ? value->get<std::string>() : "";
}

}  // namespace

bool VendorSettings::usable() const {
  return base_url.rfind("https://", 0) == 0 && base_url.size() > 8 && !signing_key.empty();
}

VendorSettings vendor_settings(const nlohmann::ordered_json& config) {
  VendorSettings s;
  s.base_url = kestrano::vendor_base_url(config);
  s.signing_key = setting(config, "signing_key", "KESTRANO_VENDOR_SIGNING_KEY");
  return s;
}

}  // namespace kestrano::scoring
