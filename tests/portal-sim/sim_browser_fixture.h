#pragma once
// One simulator and one headless Chromium per test file, shared by its tests; each test starts
// from a reset scenario. Skips when Chromium or ChromeDriver is missing.
#include <gtest/gtest.h>

#include "sim_http.h"
#include "webdriver_lite.h"

namespace kestrano::sim::test {

class SimBrowserFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!WebDriverLite::available()) return;
    server_ = new SimServer();
    driver_ = new WebDriverLite();
  }
  static void TearDownTestSuite() {
    delete driver_;
    delete server_;
    driver_ = nullptr;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!driver_) GTEST_SKIP() << "chromium or chromedriver missing";
    server_->reset(json{{"today", "2025-09-01"}});
  }

  WebDriverLite& wd() { return *driver_; }

  static inline SimServer* server_ = nullptr;
  static inline WebDriverLite* driver_ = nullptr;
};

}  // namespace kestrano::sim::test
