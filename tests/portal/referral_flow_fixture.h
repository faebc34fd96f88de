#pragma once
// What the referral and one-to-one browser tests share: item builders and a fixture that starts
// every test signed in, on the dashboard, with a fresh simulator and an empty press journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "portal/portal_bot.h"
#include "portal/press_journal.h"
#include "support/portal_world.h"

namespace kestrano::portal {

inline nlohmann::json referral(const std::string& to, const std::string& name,
                               nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json item = {{"to_member", to}, {"referral_name", name}, {"phone", "0911 000 000"}};
  item.update(extra);
  return item;
}

inline nlohmann::json meeting(const std::string& to, const std::string& date,
                              nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json item = {
      {"to_member", to}, {"location", "咖啡廳"}, {"topic", "合作機會"}, {"date", date}};
  item.update(extra);
  return item;
}

class ReferralFlowTest : public ::testing::Test {
 protected:
  testing::PortalWorld& world = testing::PortalWorld::get();
  PortalBot& bot = world.signed_in();
  sim::SimServer& sim = world.sim();

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(restart()); }

  // A fresh simulator with `switches`, no journal, and the dashboard loaded afresh with no form
  // open (the pages read the switches when they load).
  void restart(const nlohmann::json& switches = nlohmann::json::object()) {
    world.clear_log();
    sim.reset();
    if (!switches.empty()) sim.set_switches(switches);
    std::filesystem::remove(user_data_dir() / PRESS_JOURNAL_FILE);
    if (bot.session().session_interrupted()) {
      ASSERT_TRUE(bot.session().login().ok);
    }
    reload_dashboard();
  }
  void reload_dashboard() {
    bot.session().driver()->navigate(bot.session().portal_url(DASHBOARD_PATH));
    ASSERT_TRUE(bot.session().pace().poll(10, 0.2, [&] {
      return bot.session().dashboard_ready() &&
             !bot.session().driver()->find_all(By::css(".MuiCard-root")).empty();
    }));
  }
  std::vector<nlohmann::json> records(const std::string& kind) {
    std::vector<nlohmann::json> out;
    for (const auto& r : sim.records())
      if (r["kind"] == kind) out.push_back(r);
    return out;
  }
  static std::string reasons(const BatchResult& results) {
    std::string out;
    for (const auto& r : results) out += (r.ok ? "ok" : r.reason) + std::string("\n");
    return out;
  }
};

}  // namespace kestrano::portal
