// Referral slips and one-to-ones against headless Chromium and the portal simulator at a tenth
// of the portal's waits: every business submit is counted on the simulator's record log.
#include <gtest/gtest.h>

#include "portal/one_to_one_utils.h"
#include "referral_flow_fixture.h"

namespace kestrano::portal {
namespace {

using nlohmann::json;

// One simulator and one Chromium for the whole file.
[[maybe_unused]] testing::PortalWorld& installed = testing::PortalWorld::install({"INFO", 3, std::nullopt, "0.1"});

TEST_F(ReferralFlowTest, InChapterAndPartnersEachRecordedOnceAsGiven) {
  // A search here finds nothing on purpose: its grid wait ends at this bound.
  const testing::ScopedWaitLimit limit(bot.session().config(), 4);
  const json items = json::array(
      {referral("Chen Mei", "客戶甲", {{"email", "a@example.com"}, {"address", "台北市"},
                                      {"comments", "需要報價"}, {"referral_type", "secondary"},
                                      {"card_given", false}}),
       referral("O'Neil \"Bo\" Brown", "客戶乙"), referral("張志明", "客戶丙"),
       referral("Chen Mei", "客戶丁", {{"is_cross_chapter", true}, {"cc_chapter", "大安分會 - Daan"}}),
       referral("Lopez Ana", "客戶戊", {{"is_cross_chapter", true}})});
  std::vector<int> positions;
  const BatchResult results = bot.create_referral_batch(
      items, [&](int position, const std::string&, bool, const std::string&) { positions.push_back(position); },
      {});
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(reasons(results), "ok\nok\nok\nok\nok\n") << world.log();
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4, 5}));
  const auto sent = records("referral");
  ASSERT_EQ(sent.size(), 5u) << sim.records().dump(1);
  EXPECT_EQ(sent[0]["to_member"], "Chen Mei");
  EXPECT_EQ(sent[0]["referral_name"], "客戶甲");
  EXPECT_EQ(sent[0]["phone"], "0911 000 000");
  EXPECT_EQ(sent[0]["email"], "a@example.com");
  EXPECT_EQ(sent[0]["address"], "台北市");
  EXPECT_EQ(sent[0]["comments"], "需要報價");
  EXPECT_EQ(sent[0]["referral_type"], "OUTSIDE");
  EXPECT_EQ(sent[0]["card_given"], false);
  EXPECT_EQ(sent[0]["call_required"], true);
  EXPECT_EQ(sent[1]["to_member"], "O'Neil \"Bo\" Brown");
  EXPECT_EQ(sent[1]["referral_type"], "INSIDE");
  EXPECT_EQ(sent[2]["to_member"], "張志明");  // never "張志明 (Jimmy)"
  EXPECT_EQ(sent[3]["to_member_id"], "73101");
  EXPECT_EQ(sent[4]["to_member_id"], "73102");
  EXPECT_FALSE(bot.referrals().form().is_referral_modal_open());  // the last one pressed "提交"
}

TEST_F(ReferralFlowTest, UnconfirmedPressIsNeverRepeatedAndTheJournalStopsARerun) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(bot.session().config(), 3);
  sim.set_switches({{"form_stays_open", true}});
  const json items = json::array({referral("Chen Mei", "客戶甲"), referral("吳建國", "客戶乙")});
  const BatchResult first = bot.create_referral_batch(items, {}, {});
  ASSERT_EQ(first.size(), 2u);
  for (const auto& r : first) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason.rfind("點擊送出後引薦表單沒有關閉或清空", 0), 0u) << r.reason;
  }
  EXPECT_EQ(records("referral").size(), 2u);  // each pressed once, never again

  sim.set_switches({{"form_stays_open", false}});
  const BatchResult again = bot.create_referral_batch(items, {}, {});
  for (const auto& r : again) {
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("按過送出（未確認）；為避免重複建立"), std::string::npos) << r.reason;
  }
  EXPECT_EQ(records("referral").size(), 2u);
  const BatchResult lifted = bot.create_referral_batch(items, {}, {false, true});
  EXPECT_EQ(reasons(lifted), "ok\nok\n");
  EXPECT_EQ(records("referral").size(), 4u);
}

TEST_F(ReferralFlowTest, UncertainMembersSendNothing) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(bot.session().config(), 3);
  const json items = json::array({referral("Chen Me", "部分名稱"), referral("", "沒有會員"),
                                  referral("Chen Mei", "缺電話", {{"phone", "12345"}}),
                                  referral("Chen Meiling", "正確")});
  const BatchResult results = bot.create_referral_batch(items, {}, {});
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].reason, "選擇『至』會員失敗：'Chen Me' 可能不在分會會員清單");
  EXPECT_EQ(results[1].reason, "『至』會員為必填，已停止送出");
  EXPECT_EQ(results[2].reason, "引薦電話未填或格式不完整（至少 6 個數字）；請先在引薦單設定預設電話");
  EXPECT_TRUE(results[3].ok) << results[3].reason;
  const auto sent = records("referral");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["to_member"], "Chen Meiling");
  EXPECT_EQ(sent[0]["referral_name"], "正確");
}

TEST_F(ReferralFlowTest, DryRunFillsButPressesNothingAndClosesTheForm) {
  const json items = json::array({referral("Chen Mei", "試填"), referral("張志明", "試填二")});
  const BatchResult results = bot.create_referral_batch(items, {}, {true, false});
  EXPECT_EQ(reasons(results), "ok\nok\n");
  EXPECT_TRUE(records("referral").empty());
  EXPECT_FALSE(bot.referrals().form().is_referral_modal_open());
  // No journal line: the real run afterwards is not refused.
  EXPECT_EQ(reasons(bot.create_referral_batch(items, {}, {})), "ok\nok\n");
  EXPECT_EQ(records("referral").size(), 2u);
}

TEST_F(ReferralFlowTest, OneToOnesPersonByDateInOrder) {
  const json people = json::array({meeting("Chen Mei", ""), meeting("張志明", "")});
  const json items = expand_one_to_one_items(people, parse_one_to_one_dates("01/03/2025、2/3/2025"));
  const BatchResult results = bot.create_one2one_batch(items, {}, {});
  EXPECT_EQ(reasons(results), "ok\nok\nok\nok\n") << world.log();
  const auto sent = records("one_to_one");
  ASSERT_EQ(sent.size(), 4u);
  const std::pair<std::string, std::string> order[] = {{"Chen Mei", "2025-03-01"}, {"Chen Mei", "2025-03-02"},
                                                       {"張志明", "2025-03-01"}, {"張志明", "2025-03-02"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i]["met_member"], order[i].first);
    EXPECT_EQ(sent[i]["date"], order[i].second);
    EXPECT_EQ(sent[i]["location"], "咖啡廳");
    EXPECT_EQ(sent[i]["topic"], "合作機會");
  }
  EXPECT_FALSE(bot.one_to_ones().form().is_121_modal_open());
}

TEST_F(ReferralFlowTest, OneToOneWithAPartnerGetsTheDefaultDetails) {
  const json items = json::array(
      {json{{"to_member", "Chen Mei"}, {"is_cross_chapter", true}, {"cc_chapter", "信義分會 - Xinyi"}}});
  const BatchResult results = bot.create_one2one_batch(items, {}, {});
  EXPECT_EQ(reasons(results), "ok\n") << world.log();
  const auto sent = records("one_to_one");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["met_member_id"], "72101");
  EXPECT_EQ(sent[0]["location"], "雙方約定地點");
  EXPECT_EQ(sent[0]["topic"], "交流彼此業務、合作機會與引薦需求");
}

TEST_F(ReferralFlowTest, MemberListsReadBothFormsInThePortalsOrder) {
  const std::vector<std::string> referral_list = bot.fetch_chapter_members("referral");
  ASSERT_EQ(referral_list.size(), 22u) << world.log();
  EXPECT_EQ(referral_list.front(), "Chen Mei");
  EXPECT_EQ(referral_list[4], "O'Neil \"Bo\" Brown");
  EXPECT_EQ(referral_list.back(), "高欣怡 (Cindy)");
  // Already on the dashboard, the flow opens the form at once: its cards must be drawn first.
  reload_dashboard();
  // The one-to-one list starts with an empty "-1" entry, which is no member.
  EXPECT_EQ(bot.fetch_chapter_members("one_to_one"), referral_list);
}

TEST_F(ReferralFlowTest, IdentityIsTheNameButtonAndTheChapterText) {
  EXPECT_EQ(bot.extract_bni_identity(),
            (json{{"name", "王大明 (David Wang)"}, {"chapter", "長勝分會 - Victory"}}));
}

TEST_F(ReferralFlowTest, CrossChapterSearchReadsTheGridAndSwapsNamesOnce) {
  // A search here finds nothing on purpose: its grid wait ends at this bound.
  const testing::ScopedWaitLimit limit(bot.session().config(), 4);
  const auto chen = bot.search_cross_chapter_members("Chen", "Mei", "", "referral");
  ASSERT_EQ(chen.size(), 2u) << world.log();
  EXPECT_EQ(chen[0].row_id, "72101");
  EXPECT_EQ(chen[0].row_id_attribute, "data-id");
  EXPECT_EQ(chen[0].chapter, "信義分會 - Xinyi");
  EXPECT_EQ(chen[0].company, "美美花藝");
  EXPECT_EQ(chen[1].row_id, "73101");
  EXPECT_EQ(chen[1].chapter, "大安分會 - Daan");
  // The portal holds her names the other way round: found by the second, swapped search.
  reload_dashboard();  // the referral form stays open after a search; the other form is wanted
  const auto ana = bot.search_cross_chapter_members("Lopez", "Ana", "", "one_to_one");
  ASSERT_EQ(ana.size(), 1u) << world.log();
  EXPECT_EQ(ana[0].row_id, "73102");
  EXPECT_EQ(ana[0].last_name, "Ana");
  reload_dashboard();
  const auto company = bot.search_cross_chapter_members("", "", "Dee's Design", "referral");
  ASSERT_EQ(company.size(), 1u);
  EXPECT_EQ(company[0].name, "D'Arcy \"Dee\" Lin");
  EXPECT_TRUE(bot.search_cross_chapter_members("Nobody", "", "", "referral").empty());
  EXPECT_TRUE(sim.records().empty());  // a search never presses the form's submit
}

TEST_F(ReferralFlowTest, APartnerWhoseNameDoesNotSplitNeedsHints) {
  // Split at the first blank, D'Arcy "Dee" Lin searches surname D'Arcy: the portal's surname is
  // Lin, so neither order of the names finds her. Both empty searches end at this bound.
  const testing::ScopedWaitLimit limit(bot.session().config(), 3);
  const json alone = referral("D'Arcy \"Dee\" Lin", "客戶甲", {{"is_cross_chapter", true}});
  json hinted = alone;
  hinted["cc_last_name"] = "Lin";
  const BatchResult results = bot.create_referral_batch(json::array({alone, hinted}), {}, {});
  EXPECT_EQ(reasons(results), "跨分會搜尋查無結果\nok\n") << world.log();
  const auto sent = records("referral");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["to_member_id"], "72102");
}

}  // namespace
}  // namespace kestrano::portal
