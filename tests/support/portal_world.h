#pragma once
// One portal simulator, one page server and one headless Chrome driven through PortalBot,
// shared by the browser tests of one executable and stopped when it ends.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "core/config_store.h"
#include "portal/portal_bot.h"
#include "portal_sim/sim_server.h"
#include "webdriver/chrome_fixture.h"
#include "webdriver/page_server.h"

namespace kestrano::testing {

inline constexpr const char* SIM_EMAIL = "member@example.com";
inline constexpr const char* SIM_PASSWORD = "kestrano-demo";

// How the executable's bot is set up.
struct WorldSettings {
  std::string log_level;                      // logging.level; empty: the default
  double wait_time = 3;                       // browser.wait_time
  std::optional<double> pace_scale;           // browser.pace_scale; none: not set
  std::optional<std::string> env_pace_scale;  // KESTRANO_PACE_SCALE at start; none: unset
};

// Cuts every bounded page wait of the session whose settings are `config` to `seconds` while it
// lives, for a test that waits for a page that must never appear; the setting goes back as it
// was. Waits for pages that do appear keep their whole bounds everywhere else.
class ScopedWaitLimit {
 public:
  ScopedWaitLimit(ConfigMap& config, double seconds) : config_(config) {
    ConfigMap& browser = config_["browser"];
    if (browser.contains("wait_limit")) previous_ = browser["wait_limit"];
    browser["wait_limit"] = seconds;
  }
  ~ScopedWaitLimit() {
    ConfigMap& browser = config_["browser"];
    if (previous_)
      browser["wait_limit"] = *previous_;
    else
      browser.erase("wait_limit");
  }
  ScopedWaitLimit(const ScopedWaitLimit&) = delete;
  ScopedWaitLimit& operator=(const ScopedWaitLimit&) = delete;

 private:
  ConfigMap& config_;
  std::optional<ConfigMap> previous_;
};

class PortalWorld : public ::testing::Environment {
 public:
  // Registers the executable's world; call once, at namespace scope of a test file.
  static PortalWorld& install(WorldSettings settings = {});
  static PortalWorld& get();

  // Started on first use.
  sim::SimServer& sim();
  PageServer& pages();
  // Chrome started, not signed in.
  portal::PortalBot& browser();
  // Signed in on the simulator's member account; throws with the reason when it fails.
  portal::PortalBot& signed_in();

  // The data folder (XDG_CONFIG_HOME) of the bot and of the command-line runs.
  const std::filesystem::path& home() const { return home_.path(); }
  // The settings the bot was made with.
  ConfigMap settings() const;
  // Everything the portal log wrote since the last clear_log().
  std::string log() const { return captured_.str(); }
  void clear_log() { captured_.str(""); }

  void TearDown() override;

 private:
  explicit PortalWorld(WorldSettings settings) : settings_(std::move(settings)) {}

  WorldSettings settings_;
  TempDir home_;
  std::unique_ptr<sim::SimServer> sim_;
  std::unique_ptr<PageServer> pages_;
  std::unique_ptr<portal::PortalBot> bot_;
  std::ostringstream captured_;
};

}  // namespace kestrano::testing
