/*
 * Builds the browser tests' shared setup piece by piece. install() makes one heap object and hands
 * it to gtest, get() returns it later, and the simulator, page server and bot each start on first
 * use. signed_in() goes through browser(), which starts the simulator first because settings()
 * reads the sign-in address from it. TearDown() closes the bot before it stops the simulator that
 * the bot talks to.
 */
#include "support/portal_world.h"

#include <spdlog/sinks/ostream_sink.h>

#include <cstdlib>
#include <stdexcept>

#include "core/logging.h"

namespace kestrano::testing {
namespace {

// Returns a reference so that install() can set the pointer. As a function-local static it is
// ready even when install() runs before main().
PortalWorld*& installed() {
  static PortalWorld* world = nullptr;
  return world;
}

}  // namespace

PortalWorld& PortalWorld::install(WorldSettings settings) {
  if (installed()) return *installed();
  installed() = new PortalWorld(std::move(settings));
  ::testing::AddGlobalTestEnvironment(installed());  // gtest owns it from here
  return *installed();
}

PortalWorld& PortalWorld::get() {
  if (!installed()) throw std::logic_error("PortalWorld::install was not called");
  return *installed();
}

sim::SimServer& PortalWorld::sim() {
  if (!sim_) sim_ = std::make_unique<sim::SimServer>();
  return *sim_;
}

PageServer& PortalWorld::pages() {
  if (!pages_) pages_ = std::make_unique<PageServer>();
  return *pages_;
}

ConfigMap PortalWorld::settings() const {
  ConfigMap browser = {{"headless", true}, {"wait_time", settings_.wait_time}};
  if (settings_.pace_scale) browser["pace_scale"] = *settings_.pace_scale;
  ConfigMap logging = {{"log_file", (home() / "orvale.log").string()}};
  if (!settings_.log_level.empty()) logging["level"] = settings_.log_level;
  return {{"login", {{"base_url", sim_ ? sim_->sign_in_url() : ""}}},
          {"browser", browser},
          {"logging", logging}};
}

portal::PortalBot& PortalWorld::browser() {
  if (bot_) return *bot_;
  ::setenv("XDG_CONFIG_HOME", home().c_str(), 1);
  if (settings_.env_pace_scale)
    ::setenv("KESTRANO_PACE_SCALE", settings_.env_pace_scale->c_str(), 1);
  else
    ::unsetenv("KESTRANO_PACE_SCALE");
  sim();
  auto bot = std::make_unique<portal::PortalBot>(settings());
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured_);
  sink->set_formatter(logging::make_formatter());
  // Added next to the logger's own sinks and before the start, so log() also shows the start.
  bot->session().logger()->sinks().push_back(sink);
  const portal::Outcome started = bot->session().start_browser();
  if (!started.ok) throw std::runtime_error("browser start failed: " + started.reason);
  // Kept only after a good start, so a call after a failed one tries again with a new bot.
  bot_ = std::move(bot);
  return *bot_;
}

portal::PortalBot& PortalWorld::signed_in() {
  portal::PortalBot& bot = browser();
  if (bot.session().dashboard_ready()) return bot;
  bot.set_credentials(SIM_EMAIL, SIM_PASSWORD);
  const portal::Outcome login = bot.session().login();
  if (!login.ok) throw std::runtime_error("sign-in failed: " + login.reason);
  return bot;
}

void PortalWorld::TearDown() {
  if (bot_) bot_->close();
  bot_.reset();
  if (sim_) sim_->stop();
}

}  // namespace kestrano::testing
