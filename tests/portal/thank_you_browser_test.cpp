// The tracking sheet and the thank-you submission against headless Chromium and the portal
// simulator, with the portal's waits scaled down. Every business submit is counted on the
// simulator's record log.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "cli/cli.h"
#include "core/logging.h"
#include "portal/portal_bot.h"
#include "portal_sim/sim_server.h"
#include "webdriver/chrome_fixture.h"

namespace kestrano::portal {
namespace {

using nlohmann::json;
using testing::ScratchDir;

constexpr const char* kEmail = "member@example.com";
constexpr const char* kPassword = "kestrano-demo";

// One simulator and one signed-in PortalBot with its Chrome per executable.
class World : public ::testing::Environment {
 public:
  static World& get();
  ScratchDir home;
  std::unique_ptr<sim::SimServer> sim;
  ConfigMap config;
  std::unique_ptr<PortalBot> bot;
  std::ostringstream captured;

  PortalBot& started() {
    if (bot) return *bot;
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    ::setenv("KESTRANO_PACE_SCALE", "0.1", 1);
    sim = std::make_unique<sim::SimServer>();
    config = {
        {"login", {{"base_url", sim->sign_in_url()}}},
        {"browser", {{"headless", true}, {"wait_time", 3}}},
        {"logging", {{"level", "INFO"}, {"log_file", (home.path() / "orvale.log").string()}}}};
    bot = std::make_unique<PortalBot>(config);
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
    sink->set_formatter(logging::make_formatter());
    bot->logger->sinks().push_back(sink);
    bot->set_credentials(kEmail, kPassword);
    if (!bot->open_session())
      throw std::runtime_error("sign-in failed: " + bot->last_browser_error);
    return *bot;
  }
  void TearDown() override {
    if (bot) bot->close();
    bot.reset();
    if (sim) sim->stop();
  }
};

World* const world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));
World& World::get() {
  return *world;
}

json referral(const std::string& id, const std::string& name, const std::string& status,
              int days_ago, const std::string& notes = "", json tyfcb = nullptr) {
  json r = {{"tracking_id", id},    {"name", name},     {"from", "Chen Mei"},
            {"days_ago", days_ago}, {"status", status}, {"notes", notes}};
  if (!tyfcb.is_null()) r["tyfcb_amount"] = tyfcb;
  return r;
}

class ThankYouTest : public ::testing::Test {
 protected:
  PortalBot& bot = World::get().started();
  sim::SimServer& sim = *World::get().sim;

  void SetUp() override {
    World::get().captured.str("");
    for (const char* key : {"referral_status_filter", "referral_retry_times", "business_type",
                            "referral_type", "dry_run", "referral_days_back", "thank_you_note"})
      bot.config.erase(key);
    bot._stage2_pressed.clear();
    if (!bot._dashboard_ready() && !bot.is_on_tracking_sheet()) {
      ASSERT_TRUE(bot.login());
    }
  }
  std::string log() const { return World::get().captured.str(); }
  // Records of one kind for one row.
  std::vector<json> records(const std::string& kind, const std::string& id = "") {
    std::vector<json> out;
    for (const auto& r : sim.records())
      if (r["kind"] == kind && (id.empty() || r["tracking_id"] == id)) out.push_back(r);
    return out;
  }
  TrackingRow row_of(const std::vector<TrackingRow>& rows, const std::string& id) {
    for (const auto& r : rows)
      if (r.tracking_id == id) return r;
    ADD_FAILURE() << "row " << id << " not listed";
    return {};
  }
  void open_sheet(const json& scenario, const json& switches = json::object()) {
    sim.reset(scenario);
    if (!switches.empty()) sim.set_switches(switches);
    if (bot._session_interrupted()) {
      ASSERT_TRUE(bot.login());
    }
    ASSERT_TRUE(bot.enter_tracking_sheet()) << bot.last_submit_reason << log();
  }
};

// 25 rows on 3 pages of 10: not contacted with amounts in names, notes or nowhere; got
// business without and with an amount; other statuses.
json mixed_sheet() {
  json rows = json::array();
  rows.push_back(referral("501", "裝潢工程 NT$3500", "not_contacted", 1, "預計 $9,000"));
  rows.push_back(referral("502", "王先生 保險規劃", "not_contacted", 2, "預計成交 $12,000"));
  rows.push_back(referral("503", "公司年節禮盒", "not_contacted", 3, "一筆訂單五千"));
  rows.push_back(referral("504", "印刷名片", "not_contacted", 4));
  rows.push_back(referral("505", "Solar quote", "not_contacted", 14, "大約三百零五"));
  rows.push_back(referral("506", "房屋仲介 3萬", "got_business", 15));
  rows.push_back(referral("507", "團購咖啡豆", "got_business", 25));
  for (int i = 0; i < 10; ++i)
    rows.push_back(referral(std::to_string(510 + i), "完成 " + std::to_string(i), "got_business",
                            5 + i, "", 1000 + i));
  for (int i = 0; i < 6; ++i)
    rows.push_back(referral(std::to_string(520 + i), "其他 " + std::to_string(i),
                            i % 2 ? "contacted" : "no_business", 16 + i));
  rows.push_back(referral("530", "球棒 6000", "not_contacted", 40));
  rows.push_back(referral("531", "健檢套餐 NT$ 9,900", "not_contacted", 41));
  return {{"page_sizes", {10}}, {"default_page_size", 10}, {"referrals", rows}};
}

TEST_F(ThankYouTest, MixedSheetAcrossThreePagesGetsOneRecordPerPendingRow) {
  bot.config["referral_status_filter"] = false;
  bot.config["business_type"] = "repeat";
  bot.config["referral_type"] = "secondary";
  open_sheet(mixed_sheet());
  EXPECT_NE(log().find("清單有 3 頁"), std::string::npos) << log();
  auto all = bot.fetch_all_referrals();
  ASSERT_EQ(all.size(), 25u);
  std::map<std::string, int> count;
  for (const auto& r : all) ++count[r.status_category];
  EXPECT_EQ(count["not_contacted"], 7);
  EXPECT_EQ(count["pending_tyfcb"], 2);
  EXPECT_EQ(count["done"], 10);
  EXPECT_EQ(count["other"], 6);

  auto pending = bot.fetch_pending();
  ASSERT_EQ(pending.size(), 9u);
  for (const auto& row : pending)
    EXPECT_TRUE(bot.submit_one(row)) << row.name << ": " << bot.last_submit_reason;

  const std::map<std::string, long long> want = {{"501", 3500}, {"502", 12000}, {"503", 5000},
                                                 {"504", 350},  {"505", 305},   {"506", 10000},
                                                 {"507", 350},  {"530", 6000},  {"531", 9900}};
  for (const auto& [id, amount] : want) {
    auto sent = records("tyfcb", id);
    ASSERT_EQ(sent.size(), 1u) << id;
    EXPECT_EQ(sent[0]["amount"], amount) << id;
    EXPECT_EQ(sent[0]["business_type"], "Y");
    EXPECT_EQ(sent[0]["referral_type"], "referraltype.outside");
  }
  EXPECT_EQ(records("tyfcb").size(), want.size());
  // Got-business rows with a "+" link went straight to the amount form.
  EXPECT_TRUE(records("status", "506").empty());
  // Private notes that held text were kept; empty ones got the thank-you text.
  EXPECT_EQ(records("status", "501")[0]["comment"], "預計 $9,000");
  EXPECT_EQ(records("status", "504")[0]["comment"], DEFAULT_THANK_YOU_NOTE);
  // Nothing is pending any more.
  EXPECT_TRUE(bot.fetch_pending().empty());
}

TEST_F(ThankYouTest, RepairPathWithoutThePlusLinkGoesThroughTheStatusForm) {
  bot.config["referral_status_filter"] = false;
  open_sheet({{"referrals", {referral("601", "花藝 $800", "got_business", 3)}}});
  auto row = row_of(bot.fetch_pending(), "601");
  ASSERT_EQ(row.status_category, "pending_tyfcb");
  bot.driver->execute("document.querySelectorAll('a.tyfcb-add').forEach(a => a.remove());");
  row.tyfcb_add_url.clear();
  ASSERT_TRUE(bot.submit_one(row)) << bot.last_submit_reason;
  EXPECT_NE(log().find("找不到 + 號連結"), std::string::npos);
  ASSERT_EQ(records("status", "601").size(), 1u);
  EXPECT_EQ(records("status", "601")[0]["status"], "3");
  ASSERT_EQ(records("tyfcb", "601").size(), 1u);
  EXPECT_EQ(records("tyfcb", "601")[0]["amount"], 800);
}

TEST_F(ThankYouTest, RefusedRangeIsShrunkTo160150And140Days) {
  sim.reset({{"referrals", {referral("701", "A", "not_contacted", 3)}}});
  sim.set_switches({{"range_limit_days", 100}});
  EXPECT_FALSE(bot.enter_tracking_sheet());
  EXPECT_EQ(bot.last_submit_reason, "BNI 拒絕查詢日期區間，尚未取得引薦清單");
  for (const char* days : {"改用 160 天重查", "改用 150 天重查", "改用 140 天重查"})
    EXPECT_NE(log().find(days), std::string::npos) << days;
  EXPECT_EQ(log().find("改用 130 天"), std::string::npos);

  World::get().captured.str("");
  sim.set_switches({{"range_limit_days", 150}});
  EXPECT_TRUE(bot.enter_tracking_sheet()) << bot.last_submit_reason;
  EXPECT_EQ(log().find("改用 140 天"), std::string::npos);
  EXPECT_EQ(bot.fetch_all_referrals().size(), 1u);
}

TEST_F(ThankYouTest, RowThatMovedPagesIsFoundAndSentOnce) {
  bot.config["referral_status_filter"] = false;
  open_sheet(mixed_sheet());
  auto row = row_of(bot.fetch_pending(), "501");
  // The next query puts 501 last (page 3).
  sim.set_switches(
      {{"move_row", {{"tracking_id", "501"}, {"after_queries", 0}, {"to_position", 25}}}});
  ASSERT_TRUE(bot.navigate_to_referral_tracking("all"));
  EXPECT_FALSE(bot._row_link_present("501"));
  ASSERT_TRUE(bot.submit_one(row)) << bot.last_submit_reason;
  EXPECT_NE(log().find("tracking_id=501 在後面的分頁"), std::string::npos) << log();
  ASSERT_EQ(records("tyfcb", "501").size(), 1u);
  EXPECT_EQ(records("tyfcb", "501")[0]["amount"], 3500);
}

TEST_F(ThankYouTest, FormThatNeverClosesIsPressedOnceAndNotRetried) {
  bot.config["referral_status_filter"] = false;
  bot.config["referral_retry_times"] = 0;
  const json scenario = {{"referrals",
                          {referral("801", "A $500", "got_business", 3),
                           referral("802", "B $600", "got_business", 4)}}};
  open_sheet(scenario, {{"form_stays_open", true}});
  auto pending = bot.fetch_pending();
  EXPECT_FALSE(bot.submit_one(row_of(pending, "801")));
  EXPECT_NE(bot.last_submit_reason.find("本筆不會自動重送"), std::string::npos)
      << bot.last_submit_reason;
  EXPECT_EQ(records("tyfcb", "801").size(), 1u);

  // With retries allowed the re-read finds the row done: success without a second press.
  bot.config["referral_retry_times"] = 3;
  EXPECT_TRUE(bot.submit_one(row_of(pending, "802"))) << bot.last_submit_reason;
  EXPECT_EQ(bot.last_submit_reason, "");
  EXPECT_NE(log().find("判定上一次其實成功，不重送"), std::string::npos);
  EXPECT_EQ(records("tyfcb", "802").size(), 1u);
  // Even when the portal shows the row as pending again, this run never presses its Stage 2
  // submit a second time.
  sim.reset(scenario);
  ASSERT_TRUE(bot.enter_tracking_sheet());
  bot.config["referral_retry_times"] = 0;
  EXPECT_FALSE(bot.submit_one(row_of(bot.fetch_pending(), "801")));
  EXPECT_NE(bot.last_submit_reason.find("本筆不會自動重送"), std::string::npos);
  EXPECT_TRUE(records("tyfcb", "801").empty());
}

TEST_F(ThankYouTest, SessionExpiryAtTheAmountSubmitStopsWithoutResending) {
  bot.config["referral_status_filter"] = false;
  bot.config["referral_retry_times"] = 3;
  open_sheet({{"referrals", {referral("901", "A $500", "got_business", 3)}}});
  auto row = row_of(bot.fetch_pending(), "901");
  sim.set_switches({{"expire_on_submit", true}});
  EXPECT_FALSE(bot.submit_one(row));
  EXPECT_NE(bot.last_submit_reason.find("本筆不會自動重送"), std::string::npos)
      << bot.last_submit_reason;
  EXPECT_TRUE(records("tyfcb").empty());
  std::size_t presses = 0;
  for (std::size_t p = log().find("已點擊『提交』按鈕"); p != std::string::npos;
       p = log().find("已點擊『提交』按鈕", p + 1))
    ++presses;
  EXPECT_EQ(presses, 1u);
  ASSERT_TRUE(bot.login());
}

TEST_F(ThankYouTest, OwnThankYouTextLeftInAHiddenCopyIsNotAnAmount) {
  open_sheet({{"referrals", {referral("951", "無金額", "not_contacted", 3)}}});
  auto row = row_of(bot.fetch_pending(), "951");
  // The portal's hidden copy of the status form still holds the text we write.
  bot.driver->execute(
      "document.querySelector('#statusFormTemplate textarea').value = arguments[0];",
      json::array({DEFAULT_THANK_YOU_NOTE}));
  ASSERT_TRUE(bot.submit_one(row)) << bot.last_submit_reason;
  ASSERT_EQ(records("tyfcb", "951").size(), 1u);
  EXPECT_EQ(records("tyfcb", "951")[0]["amount"], 350);
}

TEST_F(ThankYouTest, StatusListAfterTheFirstQueryAndStatusFormInAFrame) {
  open_sheet(
      {{"referrals",
        {referral("971", "A NT$700", "not_contacted", 3), referral("972", "B", "contacted", 4)}}},
      {{"status_filter_after_query", true}, {"status_form_in_iframe", true}});
  EXPECT_NE(log().find("狀態篩選在查詢後才套用"), std::string::npos) << log();
  auto pending = bot.fetch_pending();
  ASSERT_EQ(pending.size(), 1u);
  ASSERT_TRUE(bot.submit_one(pending[0])) << bot.last_submit_reason;
  EXPECT_NE(log().find("已切入"), std::string::npos);
  ASSERT_EQ(records("status", "971").size(), 1u);
  EXPECT_EQ(records("status", "971")[0]["comment"], DEFAULT_THANK_YOU_NOTE);
  ASSERT_EQ(records("tyfcb", "971").size(), 1u);
  EXPECT_EQ(records("tyfcb", "971")[0]["amount"], 700);
}

TEST_F(ThankYouTest, DryRunDecidesTheAmountAndPressesNothing) {
  bot.config["dry_run"] = true;
  open_sheet({{"referrals", {referral("961", "無金額", "not_contacted", 3, "約 $4,500")}}});
  auto row = row_of(bot.fetch_pending(), "961");
  EXPECT_TRUE(bot.submit_one(row)) << bot.last_submit_reason;
  EXPECT_EQ(bot.last_planned_amount, 4500);
  EXPECT_TRUE(sim.records().empty());
}

TEST_F(ThankYouTest, CommandLineRunOnTheDefaultScenario) {
  sim.reset();
  auto run = [&](std::string& out) {
    std::istringstream in(std::string(kPassword) + "\n");
    std::ostringstream o, e;
    cli::Io io{in, o, e};
    int code = cli::run({"thank-you", "--base-url", sim.sign_in_url(), "--email", kEmail,
                         "--password-stdin", "--headless"},
                        io);
    out = o.str() + e.str();
    return code;
  };
  std::string out;
  EXPECT_EQ(run(out), 1) << out;  // the self-referral is refused by the portal
  std::map<std::string, json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);  // stderr lines are not JSON
    if (j.is_object() && j.contains("tracking_id")) lines[j["tracking_id"].get<std::string>()] = j;
  }
  const std::map<std::string, long long> want = {{"40", 3500},    {"400", 12000},  {"405", 6000},
                                                 {"40010", 5000}, {"40014", 1200}, {"40018", 6000},
                                                 {"40020", 2300}, {"40021", 350},  {"40022", 9900}};
  for (const auto& [id, amount] : want) {
    ASSERT_TRUE(lines.count(id)) << id << "\n" << out;
    EXPECT_TRUE(lines[id]["ok"].get<bool>()) << lines[id].dump();
    auto sent = records("tyfcb", id);
    ASSERT_EQ(sent.size(), 1u) << id;
    EXPECT_EQ(sent[0]["amount"], amount) << id;
  }
  ASSERT_TRUE(lines.count("40017"));
  EXPECT_FALSE(lines["40017"]["ok"].get<bool>());
  EXPECT_NE(lines["40017"]["reason"].get<std::string>().find("自推薦"), std::string::npos);
  const std::size_t sent = records("tyfcb").size();
  EXPECT_EQ(sent, want.size());
  // A second run sends nothing new.
  run(out);
  EXPECT_EQ(records("tyfcb").size(), sent);
}

}  // namespace
}  // namespace kestrano::portal
