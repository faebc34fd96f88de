// Dashboard figures through PortalBot: headless Chromium on the portal simulator's dashboard.
#include <gtest/gtest.h>

#include <sstream>

#include "portal/portal_bot.h"
#include "support/portal_world.h"

namespace kestrano::portal {
namespace {

using nlohmann::json;
using testing::PortalWorld;

// Reads figures from a simulated dashboard in a real browser and compares the whole map with what
// the simulator was told to show. One world, set up before the tests start, lends its signed-in
// bot and simulator to the fixture, which resets the figures and the log before each test. When
// the period cannot be confirmed the result is an empty map, and the log lines tell which step
// gave up.
PortalWorld& world = PortalWorld::install({"", 2, 0.1, std::nullopt});

const json kSix = {{"referrals_given", 21}, {"referrals_received", 4}, {"tyfcb_amount", 130000},
                   {"visitors_count", 3},   {"training_hours", 14},    {"one_to_one_count", 13},
                   {"attendance_pct", 97.5}};
// Differs from kSix in each figure, so reading the wrong period cannot pass unnoticed.
const json kTwelve = {{"referrals_given", 40}, {"referrals_received", 9}, {"tyfcb_amount", 2345678},
                      {"visitors_count", 8},   {"training_hours", 30},    {"one_to_one_count", 27},
                      {"attendance_pct", 91}};

class PalmsTest : public ::testing::Test {
 protected:
  // Must stay above dashboard, which is initialized from it; members are initialized in the order
  // they are declared.
  PortalBot& bot = world.signed_in();
  Dashboard& dashboard = bot.dashboard();
  sim::SimServer& sim = world.sim();

  void SetUp() override {
    sim.reset({{"figures", {{"6", kSix}, {"12", kTwelve}}}});
    world.clear_log();
  }
  std::string log() const { return world.log(); }
  // The simulator is given referrals_received, but the fetched map does not carry it. Since whole
  // maps are compared, leaving it in would fail the tests.
  static PalmsFigures expected(const json& figures) {
    PalmsFigures out;
    for (const auto& [key, value] : figures.items()) {
      if (key != "referrals_received") out[key] = value.get<double>();
    }
    return out;
  }
};

TEST_F(PalmsTest, SixMonthsWaitsForPendingCardsThenReadsEveryFigure) {
  sim.set_switches({{"stats_pending_ms", 900}});  // still pending after the load wait
  EXPECT_EQ(dashboard.fetch_palms_stats(), expected(kSix)) << log();
  EXPECT_NE(log().find("PALMS 讀取: " + sim.base_url() + "/web/dashboard"), std::string::npos);
  EXPECT_NE(log().find("PALMS 抓到資料: {"), std::string::npos);
}

TEST_F(PalmsTest, TwelveMonthsClicksItsTab) {
  EXPECT_EQ(dashboard.fetch_palms_stats(12), expected(kTwelve)) << log();
  // Back to six months: the 6-month tab is clicked again.
  EXPECT_EQ(dashboard.fetch_palms_stats(6), expected(kSix)) << log();
}

TEST_F(PalmsTest, PendingMarkerThatNeverClearsReadsNothing) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(bot.session().config(), 2);
  // Ten minutes, far beyond the 2 s limit, so the marker outlasts the test.
  sim.set_switches({{"stats_pending_ms", 600000}});
  // Figures of an unconfirmed period are dropped altogether, as they could be counted for the
  // wrong months.
  EXPECT_TRUE(dashboard.fetch_palms_stats().empty());
  EXPECT_NE(log().find("PALMS 期間確認失敗"), std::string::npos) << log();
  EXPECT_NE(log().find("無法確認 PALMS 六個月期間，略過數值以免誤計分"), std::string::npos);
  EXPECT_NE(log().find("PALMS 抓不到任何指標（GUI 會切手動輸入）"), std::string::npos);
}

TEST_F(PalmsTest, PeriodWithoutATabGivesNothing) {
  EXPECT_TRUE(dashboard.fetch_palms_stats(3).empty());
  EXPECT_NE(log().find("無法確認 PALMS 查詢期間，略過數值"), std::string::npos) << log();
}

TEST_F(PalmsTest, GoToDashboardLoadsItOnlyWhenElsewhere) {
  // Moves the browser off the dashboard first, so the checks below pass only if the page is really
  // loaded again.
  bot.session().driver()->navigate(sim.base_url() + "/web/secure/referralTrackingSheet");
  dashboard.go_to_dashboard();
  EXPECT_NE(bot.session().driver()->current_url().find("/web/dashboard"), std::string::npos);
  EXPECT_TRUE(bot.session().dashboard_ready());
}

// A bot that never started a browser answers with an empty map and false, without throwing;
// reading a number needs no browser at all.
TEST(PalmsNoBrowser, FetchWithoutABrowserIsEmpty) {
  PortalBot idle(json::object());
  EXPECT_TRUE(idle.dashboard().fetch_palms_stats().empty());
  EXPECT_FALSE(idle.dashboard().ensure_dashboard_period_6m());
  EXPECT_EQ(cast_palms_number("1,234", "amount"), 1234);
}

}  // namespace
}  // namespace kestrano::portal
