// The tracking sheet and the thank-you submission against headless Chromium and the portal
// simulator, with the portal's waits scaled down. Every business submit is counted on the
// simulator's record log.
#include <gtest/gtest.h>

#include <set>

#include "portal/portal_bot.h"
#include "portal/thank_you_settings.h"
#include "support/portal_world.h"

namespace kestrano::portal {
namespace {

using nlohmann::json;
using testing::PortalWorld;

PortalWorld& world = PortalWorld::install({"INFO", 3, std::nullopt, "0.1"});

json referral(const std::string& id, const std::string& name, const std::string& status,
              int days_ago, const std::string& notes = "", json tyfcb = nullptr) {
  json r = {{"tracking_id", id},    {"name", name},     {"from", "Chen Mei"},
            {"days_ago", days_ago}, {"status", status}, {"notes", notes}};
  if (!tyfcb.is_null()) r["tyfcb_amount"] = tyfcb;
  return r;
}

class ThankYouTest : public ::testing::Test {
 protected:
  PortalBot& bot = world.signed_in();
  sim::SimServer& sim = world.sim();
  TrackingSheet& sheet = bot.sheet();
  // One run per test: a row pressed in an earlier test may be sent again here.
  ThankYouSubmission run{bot.session()};

  void SetUp() override {
    world.clear_log();
    for (const char* key :
         {"referral_status_filter", "referral_retry_times", "business_type", "referral_type",
          "tyfcb_comment", "dry_run", "referral_days_back", "thank_you_note"})
      config().erase(key);
    if (!bot.session().dashboard_ready() && !sheet.is_on_tracking_sheet()) {
      ASSERT_TRUE(bot.session().login().ok);
    }
  }
  ConfigMap& config() { return bot.session().config(); }
  std::string log() const { return world.log(); }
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
    if (bot.session().session_interrupted()) {
      ASSERT_TRUE(bot.session().login().ok);
    }
    const Outcome opened = sheet.enter_tracking_sheet();
    ASSERT_TRUE(opened.ok) << opened.reason << log();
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
  config()["referral_status_filter"] = false;
  config()["business_type"] = "repeat";
  config()["referral_type"] = "secondary";
  open_sheet(mixed_sheet());
  EXPECT_NE(log().find("清單有 3 頁"), std::string::npos) << log();
  auto all = sheet.fetch_all_referrals();
  ASSERT_EQ(all.size(), 25u);
  std::map<std::string, int> count;
  for (const auto& r : all) ++count[r.status_category];
  EXPECT_EQ(count["not_contacted"], 7);
  EXPECT_EQ(count["pending_tyfcb"], 2);
  EXPECT_EQ(count["done"], 10);
  EXPECT_EQ(count["other"], 6);

  auto pending = sheet.fetch_pending();
  ASSERT_EQ(pending.size(), 9u);
  for (const auto& row : pending) {
    const SubmitResult sent = run.submit_one(row);
    EXPECT_TRUE(sent.ok) << row.name << ": " << sent.reason;
  }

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
  EXPECT_TRUE(sheet.fetch_pending().empty());
}

TEST_F(ThankYouTest, RepairPathWithoutThePlusLinkGoesThroughTheStatusForm) {
  config()["referral_status_filter"] = false;
  open_sheet({{"referrals", {referral("601", "花藝 $800", "got_business", 3)}}});
  auto row = row_of(sheet.fetch_pending(), "601");
  ASSERT_EQ(row.status_category, "pending_tyfcb");
  bot.session().driver()->execute(
      "document.querySelectorAll('a.tyfcb-add').forEach(a => a.remove());");
  row.tyfcb_add_url.clear();
  SubmitResult sent = run.submit_one(row);
  ASSERT_TRUE(sent.ok) << sent.reason;
  EXPECT_NE(log().find("找不到 + 號連結"), std::string::npos);
  ASSERT_EQ(records("status", "601").size(), 1u);
  EXPECT_EQ(records("status", "601")[0]["status"], "3");
  ASSERT_EQ(records("tyfcb", "601").size(), 1u);
  EXPECT_EQ(records("tyfcb", "601")[0]["amount"], 800);
}

// A row handed in that the portal already shows as done (read as done, or read before a run
// that sent it) is reported done and pressed on no more: no second TYFCB.
TEST_F(ThankYouTest, RowsThePortalShowsDoneAreReportedDoneAndNothingIsPressed) {
  config()["referral_status_filter"] = false;
  open_sheet({{"referrals",
               {referral("611", "已完成 $700", "got_business", 3, "", 700),
                referral("612", "燈具 $900", "not_contacted", 4)}}});
  auto done = row_of(sheet.fetch_all_referrals(), "611");
  ASSERT_EQ(done.status_category, "done");
  SubmitResult sent = run.submit_one(done);
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.reason, ALREADY_DONE_REASON);
  EXPECT_TRUE(sent.already_done);
  EXPECT_TRUE(sim.records().empty()) << sim.records().dump();

  auto stale = row_of(sheet.fetch_pending(), "612");
  sent = run.submit_one(stale);
  ASSERT_TRUE(sent.ok) << sent.reason;
  EXPECT_EQ(sent.reason, "");
  ASSERT_EQ(records("tyfcb", "612").size(), 1u);
  // The same row again, still "not contacted" as first read, on the page that lists it.
  sent = run.submit_one(stale);
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.reason, ALREADY_DONE_REASON);
  EXPECT_TRUE(sent.already_done);
  EXPECT_EQ(records("tyfcb", "612").size(), 1u);
  EXPECT_TRUE(records("status", "611").empty());
}

// The phone job delivered again: the sheet lists only not-contacted rows, so the row is found
// only after a reload with every status, where it reads as done.
TEST_F(ThankYouTest, RowSentEarlierAndNoLongerListedIsNotSentAgain) {
  open_sheet({{"referrals", {referral("621", "窗簾 $1,100", "not_contacted", 3)}}});
  auto row = row_of(sheet.fetch_pending(), "621");
  SubmitResult sent = run.submit_one(row);
  ASSERT_TRUE(sent.ok) << sent.reason;
  ASSERT_TRUE(sheet.enter_tracking_sheet().ok);
  ASSERT_FALSE(sheet.row_link_present("621"));
  sent = run.submit_one(row);
  EXPECT_TRUE(sent.ok);
  EXPECT_EQ(sent.reason, ALREADY_DONE_REASON);
  EXPECT_TRUE(sent.already_done);
  EXPECT_EQ(records("tyfcb", "621").size(), 1u) << sim.records().dump();
  EXPECT_EQ(records("status", "621").size(), 1u);
}

TEST_F(ThankYouTest, RefusedRangeIsShrunkTo160150And140Days) {
  sim.reset({{"referrals", {referral("701", "A", "not_contacted", 3)}}});
  sim.set_switches({{"range_limit_days", 100}});
  const Outcome refused = sheet.enter_tracking_sheet();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.reason, "BNI 拒絕查詢日期區間，尚未取得引薦清單");
  for (const char* days : {"改用 160 天重查", "改用 150 天重查", "改用 140 天重查"})
    EXPECT_NE(log().find(days), std::string::npos) << days;
  EXPECT_EQ(log().find("改用 130 天"), std::string::npos);

  world.clear_log();
  sim.set_switches({{"range_limit_days", 150}});
  const Outcome opened = sheet.enter_tracking_sheet();
  EXPECT_TRUE(opened.ok) << opened.reason;
  EXPECT_EQ(log().find("改用 140 天"), std::string::npos);
  EXPECT_EQ(sheet.fetch_all_referrals().size(), 1u);
}

TEST_F(ThankYouTest, RowThatMovedPagesIsFoundAndSentOnce) {
  config()["referral_status_filter"] = false;
  open_sheet(mixed_sheet());
  auto row = row_of(sheet.fetch_pending(), "501");
  // The next query puts 501 last (page 3).
  sim.set_switches(
      {{"move_row", {{"tracking_id", "501"}, {"after_queries", 0}, {"to_position", 25}}}});
  ASSERT_TRUE(sheet.navigate_to_referral_tracking("all").ok);
  EXPECT_FALSE(sheet.row_link_present("501"));
  SubmitResult sent = run.submit_one(row);
  ASSERT_TRUE(sent.ok) << sent.reason;
  EXPECT_NE(log().find("tracking_id=501 在後面的分頁"), std::string::npos) << log();
  ASSERT_EQ(records("tyfcb", "501").size(), 1u);
  EXPECT_EQ(records("tyfcb", "501")[0]["amount"], 3500);
}

TEST_F(ThankYouTest, FormThatNeverClosesIsPressedOnceAndNotRetried) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(config(), 2);
  config()["referral_status_filter"] = false;
  config()["referral_retry_times"] = 0;
  const json scenario = {{"referrals",
                          {referral("801", "A $500", "got_business", 3),
                           referral("802", "B $600", "got_business", 4)}}};
  open_sheet(scenario, {{"form_stays_open", true}});
  auto pending = sheet.fetch_pending();
  SubmitResult sent = run.submit_one(row_of(pending, "801"));
  EXPECT_FALSE(sent.ok);
  EXPECT_NE(sent.reason.find("本筆不會自動重送"), std::string::npos) << sent.reason;
  EXPECT_EQ(records("tyfcb", "801").size(), 1u);

  // With retries allowed the re-read finds the row done: success without a second press.
  config()["referral_retry_times"] = 3;
  sent = run.submit_one(row_of(pending, "802"));
  EXPECT_TRUE(sent.ok) << sent.reason;
  EXPECT_EQ(sent.reason, "");
  EXPECT_NE(log().find("判定上一次其實成功，不重送"), std::string::npos);
  EXPECT_EQ(records("tyfcb", "802").size(), 1u);
  // Even when the portal shows the row as pending again, this run never presses its Stage 2
  // submit a second time.
  sim.reset(scenario);
  ASSERT_TRUE(sheet.enter_tracking_sheet().ok);
  config()["referral_retry_times"] = 0;
  sent = run.submit_one(row_of(sheet.fetch_pending(), "801"));
  EXPECT_FALSE(sent.ok);
  EXPECT_NE(sent.reason.find("本筆不會自動重送"), std::string::npos);
  EXPECT_TRUE(records("tyfcb", "801").empty());
}

TEST_F(ThankYouTest, SessionExpiryAtTheAmountSubmitStopsWithoutResending) {
  config()["referral_status_filter"] = false;
  config()["referral_retry_times"] = 3;
  open_sheet({{"referrals", {referral("901", "A $500", "got_business", 3)}}});
  auto row = row_of(sheet.fetch_pending(), "901");
  sim.set_switches({{"expire_on_submit", true}});
  SubmitResult sent = run.submit_one(row);
  EXPECT_FALSE(sent.ok);
  EXPECT_NE(sent.reason.find("本筆不會自動重送"), std::string::npos) << sent.reason;
  EXPECT_TRUE(records("tyfcb").empty());
  std::size_t presses = 0;
  for (std::size_t p = log().find("已點擊『提交』按鈕"); p != std::string::npos;
       p = log().find("已點擊『提交』按鈕", p + 1))
    ++presses;
  EXPECT_EQ(presses, 1u);
  ASSERT_TRUE(bot.session().login().ok);
}

TEST_F(ThankYouTest, AmountSubmitWhosePressIsNotSeenToFinishIsNeitherSuccessNorRepeated) {
  config()["referral_status_filter"] = false;
  config()["referral_retry_times"] = 0;
  open_sheet({{"referrals", {referral("951", "A $500", "got_business", 3)}}});
  auto row = row_of(sheet.fetch_pending(), "951");
  // W3C input presses and releases in one command: nothing to come between them.
  if (bot.session().input().mode() != webdriver::InputMode::devtools)
    GTEST_SKIP() << "W3C input mode";
  // The portal takes the amount form's submit as the button goes down, then an alert stops
  // the page before the button comes up: the press's outcome is unknown to the bot.
  bot.session().driver()->execute(R"(
    window.addEventListener('mousedown', (e) => {
      const button = e.target.closest && e.target.closest('button');
      const dialog = button && button.closest('[role=dialog]');
      if (!dialog || button.textContent.trim() !== '提交' ||
          !dialog.querySelector('#forReferralAmountInDollar')) return;
      button.click();
      alert('network trouble');
    }, true);)");
  SubmitResult sent = run.submit_one(row);
  EXPECT_FALSE(sent.ok);
  EXPECT_NE(sent.reason.find("ClickUncertainError"), std::string::npos) << sent.reason;
  EXPECT_NE(sent.reason.find("stage: Stage 2 已送出"), std::string::npos) << sent.reason;
  EXPECT_EQ(records("tyfcb", "951").size(), 1u);
  std::size_t presses = 0;
  for (std::size_t p = log().find("已點擊『提交』按鈕"); p != std::string::npos;
       p = log().find("已點擊『提交』按鈕", p + 1))
    ++presses;
  // The status form's submit is logged once; the amount form's press ended in the error.
  EXPECT_LE(presses, 1u) << log();
}

TEST_F(ThankYouTest, OwnThankYouTextLeftInAHiddenCopyIsNotAnAmount) {
  open_sheet({{"referrals", {referral("951", "無金額", "not_contacted", 3)}}});
  auto row = row_of(sheet.fetch_pending(), "951");
  // The portal's hidden copy of the status form still holds the text we write.
  bot.session().driver()->execute(
      "document.querySelector('#statusFormTemplate textarea').value = arguments[0];",
      json::array({DEFAULT_THANK_YOU_NOTE}));
  SubmitResult sent = run.submit_one(row);
  ASSERT_TRUE(sent.ok) << sent.reason;
  ASSERT_EQ(records("tyfcb", "951").size(), 1u);
  EXPECT_EQ(records("tyfcb", "951")[0]["amount"], 350);
}

TEST_F(ThankYouTest, StatusListAfterTheFirstQueryAndStatusFormInAFrame) {
  open_sheet(
      {{"referrals",
        {referral("971", "A NT$700", "not_contacted", 3), referral("972", "B", "contacted", 4)}}},
      {{"status_filter_after_query", true}, {"status_form_in_iframe", true}});
  EXPECT_NE(log().find("狀態篩選在查詢後才套用"), std::string::npos) << log();
  auto pending = sheet.fetch_pending();
  ASSERT_EQ(pending.size(), 1u);
  SubmitResult sent = run.submit_one(pending[0]);
  ASSERT_TRUE(sent.ok) << sent.reason;
  EXPECT_NE(log().find("已切入"), std::string::npos);
  ASSERT_EQ(records("status", "971").size(), 1u);
  EXPECT_EQ(records("status", "971")[0]["comment"], DEFAULT_THANK_YOU_NOTE);
  ASSERT_EQ(records("tyfcb", "971").size(), 1u);
  EXPECT_EQ(records("tyfcb", "971")[0]["amount"], 700);
}

TEST_F(ThankYouTest, MonthDayYearDatesAreReadAndWrittenInThatOrder) {
  config()["referral_status_filter"] = false;
  // 100 days back lies outside the sheet's own 30-day range; 175 outside the 170 asked for.
  open_sheet(
      {{"today", "2025-09-20"},
       {"referrals",
        {referral("1101", "A", "not_contacted", 5), referral("1102", "B", "not_contacted", 100),
         referral("1103", "C", "not_contacted", 175)}}},
      {{"date_format", "MM/DD/YYYY"}});
  auto value = [&](const char* id) {
    return bot.session().driver()->find(By::id(id)).property_text("value");
  };
  EXPECT_EQ(value("toDate"), "09/20/2025");
  EXPECT_EQ(value("fromDate"), "04/03/2025");
  EXPECT_NE(log().find("改成 04/03/2025（往前 170 天）"), std::string::npos) << log();
  std::set<std::string> ids;
  for (const auto& r : sheet.fetch_all_referrals()) ids.insert(r.tracking_id);
  EXPECT_EQ(ids, (std::set<std::string>{"1101", "1102"}));
}

// Doubles the visible amount (through React) once the business type is chosen, as a portal
// that reformats the field late would.
constexpr const char* kDoubleAmountOnBusinessType = R"JS(
document.addEventListener('change', (ev) => {
  if (window.__amountDoubled || !ev.target || ev.target.name !== 'repeatBusinessFlag') return;
  window.__amountDoubled = true;
  setTimeout(() => {
    const field = Array.from(document.querySelectorAll('#forReferralAmountInDollar'))
      .find((f) => f.offsetParent !== null);
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    set.call(field, field.value + field.value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }, 0);
}, true);
)JS";

TEST_F(ThankYouTest, AmountChangedBeforeSubmitIsRetypedDespiteAppendingTyping) {
  open_sheet({{"referrals", {referral("1201", "婚紗攝影 NT$4200", "not_contacted", 3)}}},
             {{"typing_appends", true}});
  auto row = row_of(sheet.fetch_pending(), "1201");
  bot.session().driver()->execute(kDoubleAmountOnBusinessType);
  SubmitResult sent = run.submit_one(row);
  ASSERT_TRUE(sent.ok) << sent.reason << log();
  EXPECT_NE(log().find("Stage 2 送出前發現金額被改動"), std::string::npos) << log();
  // The first retyping was appended to the old value; the read-back caught it.
  EXPECT_NE(log().find("Stage 2 金額送出前核對 第 1 次輸入後讀回不一致"), std::string::npos);
  ASSERT_EQ(records("tyfcb", "1201").size(), 1u);
  EXPECT_EQ(records("tyfcb", "1201")[0]["amount"], 4200);
}

TEST_F(ThankYouTest, RefusedSubmitsFailWithThePortalsMessageAndRecordNothing) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(config(), 2);
  config()["referral_status_filter"] = false;
  config()["referral_retry_times"] = 0;
  const std::string refusal = "本月感謝金額已達上限";
  open_sheet({{"referrals",
               {referral("1301", "A NT$500", "not_contacted", 3),
                referral("1302", "B NT$600", "got_business", 4)}}},
             {{"reject_submit", refusal}});
  auto pending = sheet.fetch_pending();
  // Status form refused: the status never changed, so the self-referral reason would be wrong.
  SubmitResult sent = run.submit_one(row_of(pending, "1301"));
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.reason, "BNI 未接受 Stage 1 的狀態變更，金額 modal 未出現：" + refusal);
  // Amount form refused after the one press: not resent, the portal's words in the reason.
  sent = run.submit_one(row_of(pending, "1302"));
  EXPECT_FALSE(sent.ok);
  EXPECT_NE(sent.reason.find("本筆不會自動重送：" + refusal), std::string::npos) << sent.reason;
  EXPECT_TRUE(sim.records().empty());
  EXPECT_TRUE(run.modals().wait_modal_closed(1));
}

TEST_F(ThankYouTest, StatusFormThatDoesNotShowInTimeFailsTheRow) {
  config()["referral_retry_times"] = 0;
  // The form opens long after the wait (cut to 2 s); the next test reloads the sheet.
  open_sheet({{"referrals", {referral("1401", "A NT$500", "not_contacted", 3)}}},
             {{"slow_form_ms", 5000}});
  const testing::ScopedWaitLimit limit(config(), 2);
  SubmitResult sent = run.submit_one(row_of(sheet.fetch_pending(), "1401"));
  EXPECT_FALSE(sent.ok);
  EXPECT_EQ(sent.reason,
            "Stage 1 modal 未出現(10 秒逾時) — "
            "可能瀏覽器當下不在前景、或被密碼外洩警告/其他彈窗擋住。原始錯誤:TimeoutError");
  EXPECT_NE(log().find("[stage1]"), std::string::npos);
  EXPECT_TRUE(sim.records().empty());
}

TEST_F(ThankYouTest, DryRunDecidesTheAmountAndPressesNothing) {
  open_sheet({{"referrals", {referral("961", "無金額", "not_contacted", 3, "約 $4,500")}}});
  auto row = row_of(sheet.fetch_pending(), "961");
  SubmitResult sent = run.submit_one(row, {}, {.dry_run = true});
  EXPECT_TRUE(sent.ok) << sent.reason;
  EXPECT_EQ(sent.planned_amount, 4500);
  EXPECT_TRUE(sim.records().empty());
}

// A row's own choices reach the amount form without passing through the settings, which stay
// as they were; the settings' dry_run key is the caller's to honour, not the flow's.
TEST_F(ThankYouTest, RowOverridesReachTheFormAndLeaveTheSettingsAlone) {
  config()["business_type"] = "repeat";
  config()["referral_type"] = "secondary";
  config()["tyfcb_comment"] = "設定的評論";
  config()["dry_run"] = true;
  const ConfigMap before = config();
  open_sheet({{"referrals",
               {referral("981", "A NT$700", "not_contacted", 3),
                referral("982", "B NT$800", "not_contacted", 4)}}});
  const auto pending = sheet.fetch_pending();
  ThankYouOverrides own;
  own.business_type = "new";
  own.referral_type = "tertiary_plus";
  own.comment = "這筆的評論";
  SubmitResult sent = run.submit_one(row_of(pending, "981"), own, {});
  ASSERT_TRUE(sent.ok) << sent.reason;
  EXPECT_EQ(config(), before);
  sent = run.submit_one(row_of(pending, "982"), {}, {});
  ASSERT_TRUE(sent.ok) << sent.reason;
  EXPECT_EQ(config(), before);

  const auto first = records("tyfcb", "981");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["business_type"], "N");
  EXPECT_EQ(first[0]["referral_type"], "referraltype.tier3+");
  EXPECT_EQ(first[0]["comment"], "這筆的評論");
  const auto second = records("tyfcb", "982");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["business_type"], "Y");
  EXPECT_EQ(second[0]["referral_type"], "referraltype.outside");
  EXPECT_EQ(second[0]["comment"], "設定的評論");
}

}  // namespace
}  // namespace kestrano::portal
