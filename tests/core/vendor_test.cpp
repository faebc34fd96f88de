/*
 * Tests the order of sources for the vendor base URL; the variable is process-wide, so it is
 * cleared before and after to keep other cases unaffected.
 */
#include "core/vendor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrano {
namespace {

TEST(VendorBaseUrl, EnvironmentThenSettingThenDefault) {
  ::unsetenv("KESTRANO_VENDOR_BASE_URL");
  EXPECT_EQ(vendor_base_url(nlohmann::ordered_json::object()), DEFAULT_VENDOR_BASE_URL);
  nlohmann::ordered_json config = {{"vendor", {{"base_url", "https://v.example/prefix//"}}}};
  // Both trailing slashes go, while the path /prefix stays.
  EXPECT_EQ(vendor_base_url(config), "https://v.example/prefix");
  config["vendor"]["base_url"] = "";
  EXPECT_EQ(vendor_base_url(config), DEFAULT_VENDOR_BASE_URL);

  ::setenv("KESTRANO_VENDOR_BASE_URL", "https://127.0.0.1:8443/", 1);
  EXPECT_EQ(vendor_base_url({{"vendor", {{"base_url", "https://ignored"}}}}),
            "https://127.0.0.1:8443");
  ::unsetenv("KESTRANO_VENDOR_BASE_URL");
}

}  // namespace
}  // namespace kestrano
