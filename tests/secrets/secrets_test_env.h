#pragma once
// Shared fixture of the vault tests: a fresh data folder per test (XDG_CONFIG_HOME), the
// vault switches cleared, and the vault's log category captured at debug level so each test can
// assert that no secret reached it.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/paths.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrano::secrets::testing {

class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_, true);
    logger_ = logging::get(logging::REMOTE);
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::debug);
  }
  void TearDown() override {
    std::erase(logger_->sinks(), sink_);
    std::string log = log_.str();
    for (const auto& secret : secrets_) {
      EXPECT_EQ(log.find(secret), std::string::npos) << "a secret reached the log";
    }
  }

  // Registers a value that must never appear in the log (checked after the test).
  std::string secret(const std::string& value) {
    secrets_.push_back(value);
    return value;
  }
  std::string captured_log() const { return log_.str(); }
  std::filesystem::path data_dir() const { return user_data_dir(); }

  kestrano::testing::TempDir home_;
  kestrano::testing::ScopedEnv xdg_{"XDG_CONFIG_HOME", home_.path().c_str()};
  kestrano::testing::ScopedEnv no_vault_off_{"BNI_REMOTE_DISABLE_VAULT", nullptr};
  kestrano::testing::ScopedEnv no_keyring_off_{"BNI_REMOTE_DISABLE_KEYRING", nullptr};

 private:
  std::ostringstream log_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> logger_;
  std::vector<std::string> secrets_;
};

}  // namespace kestrano::secrets::testing
