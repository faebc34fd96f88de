#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <cstdlib>
#include <filesystem>
#include "support/temp_dir.h"
#include "webdriver/chrome.h"
#include "webdriver/process.h"

namespace kestrano::testing {

// Flags headless Chromium needs on CI machines (root, no display, closed network).
inline webdriver::ChromeOptions test_chrome_options(const std::string& profile_dir) {
  webdriver::ChromeOptions o;
  o.args = {"--headless=new",
            "--no-sandbox",
            "--disable-dev-shm-usage",
            "--disable-gpu",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--user-data-dir=" + profile_dir};
  return o;
}

// One headless Chromium session for a whole test executable, started on first use and quit
// when the executable ends.
class SharedChrome : public ::testing::Environment {
 public:
  static webdriver::Session& session() {
    SharedChrome& s = instance();
    if (!s.session_) {
      std::string driver = webdriver::find_on_path("chromedriver");
      if (driver.empty()) throw std::runtime_error("chromedriver is not on PATH");
      s.profile_ = std::make_unique<TempDir>();
      s.session_ =
          webdriver::start_chrome(driver, test_chrome_options(s.profile_->path().string()));
    }
    return *s.session_;
  }
  void TearDown() override {
    if (session_) session_->quit();
    session_.reset();
    profile_.reset();
  }

 private:
  static SharedChrome& instance();
  std::unique_ptr<TempDir> profile_;
  std::unique_ptr<webdriver::Session> session_;
};

// Registered before main() so gtest quits the browser when the executable ends.
inline SharedChrome* const shared_chrome_env =
    static_cast<SharedChrome*>(::testing::AddGlobalTestEnvironment(new SharedChrome));
inline SharedChrome& SharedChrome::instance() {
  return *shared_chrome_env;
}

}  // namespace kestrano::testing
