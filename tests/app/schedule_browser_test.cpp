// A schedule entry due now in the real window: with the password remembered and no Chrome open,
// the clock signs in by itself and the automatic thank-you run sends the simulator's pending
// rows, once for its minute.
#include <gtest/gtest.h>

#include <set>

#include "app/portal_service.h"
#include "app/schedule_runner.h"
#include "app/settings.h"
#include "automation/local_time.h"
#include "browser_window.h"
#include "core/clock.h"
#include "secrets/vault.h"
#include "support/scoped_env.h"

namespace kestrano::app {
namespace {

using namespace browser_test;

json pending(int base) {
  json rows = json::array();
  for (int n = 1; n <= 2; ++n)
    rows.push_back({{"tracking_id", std::to_string(base + n)},
                    {"name", "排程 $" + std::to_string(n * 500)},
                    {"from", "Chen Mei"},
                    {"days_ago", n + 1},
                    {"status", "not_contacted"},
                    {"notes", ""}});
  return {{"referrals", rows}};
}

TEST_F(SignedInWindow, AnEntryDueNowSignsInWithTheSavedPasswordAndRunsOnceForItsMinute) {
  const kestrano::testing::ScopedEnv vault_on{"BNI_REMOTE_DISABLE_VAULT", nullptr};
  ASSERT_NO_FATAL_FAILURE(w().fresh_start(pending(900)));
  Settings& settings = w().shell().settings();
  settings.remember_email(kestrano::testing::SIM_EMAIL);
  secrets::store_bni_password(kestrano::testing::SIM_EMAIL, kestrano::testing::SIM_PASSWORD);
  settings.store().update_file([](ConfigMap& m) {
    m["automation"]["schedules"] = json::parse(
        R"([{"enabled": true, "time": "08:00", "weekdays": [0], "task": "thank_you_full_auto"}])");
  });
  // Nobody at the computer: Chrome was closed since.
  w().shell().portal().sign_out();
  ASSERT_FALSE(w().shell().portal().signed_in());

  auto clock = std::make_shared<core::FakeClock>();
  ScheduleRunner& runner = w().shell().schedules();
  runner.set_time(clock, automation::utc_local);
  runner.set_delay_scale(0.1);
  clock->set_wall(automation::utc_instant({2026, 12, 21, 8, 0, 5}));  // a Monday
  runner.check_schedule_tick();
  ASSERT_TRUE(w().run_ended()) << w().state();
  EXPECT_TRUE(w().shell().portal().signed_in());
  std::set<std::string> sent;
  for (const json& r : records_of(sim, "tyfcb")) sent.insert(r["tracking_id"].get<std::string>());
  EXPECT_EQ(sent, (std::set<std::string>{"901", "902"})) << sim.records();

  // The second tick of the minute starts nothing.
  ASSERT_TRUE(wait_until([&] { return w().idle(); }, kRunTimeoutMs));
  w().shell().pages().show_dashboard();
  clock->set_wall(automation::utc_instant({2026, 12, 21, 8, 0, 35}));
  runner.check_schedule_tick();
  wait_until([] { return false; }, 500);
  ASSERT_TRUE(wait_until([&] { return w().idle(); }, kRunTimeoutMs));
  EXPECT_EQ(w().named<QWidget>("runEndButtons"), nullptr) << "no second run";
  EXPECT_EQ(records_of(sim, "tyfcb").size(), 2u);
  settings.store().update_file([](ConfigMap& m) { m["automation"].erase("schedules"); });
}

}  // namespace
}  // namespace kestrano::app
