// Referral slips and one-to-ones against a portal that misbehaves: each simulator switch, with
// the record log showing what the portal really took.
#include <gtest/gtest.h>

#include "referral_flow_fixture.h"

namespace kestrano::portal {
namespace {

using nlohmann::json;

// One simulator and one Chromium for the whole file.
[[maybe_unused]] testing::PortalWorld& installed =
    testing::PortalWorld::install({"INFO", 3, std::nullopt, "0.1"});

// Merged into an item by the builders' last argument, this turns Chen Mei into a partner from the
// named chapter. The member's own chapter list and another chapter have a Chen Mei too, so the
// chapter decides who is meant.
const json XINYI_CHEN_MEI = {{"is_cross_chapter", true}, {"cc_chapter", "信義分會 - Xinyi"}};

bool starts_with(const std::string& text, const std::string& head) {
  // Searching backwards from position 0 can only match at the very start, so the rest of a long
  // reason is not scanned.
  return text.rfind(head, 0) == 0;
}

using ReferralSwitchTest = ReferralFlowTest;

TEST_F(ReferralSwitchTest, EveryConfirmStyleOfTheSearchIsAnswered) {
  for (const char* style : {"native", "dom", "both"}) {
    SCOPED_TRACE(style);
    // Each style gets its own restart, which also empties the record log; the counts of 1 below
    // hold per style.
    restart({{"confirm_style", style}});
    const BatchResult sent =
        bot.create_referral_batch(json::array({referral("Chen Mei", "客戶甲", XINYI_CHEN_MEI)}), {}, {});
    EXPECT_EQ(reasons(sent), "ok\n") << world.log();
    const BatchResult met = bot.create_one2one_batch(json::array({meeting("Chen Mei", "", XINYI_CHEN_MEI)}), {}, {});
    EXPECT_EQ(reasons(met), "ok\n") << world.log();
    ASSERT_EQ(records("referral").size(), 1u);
    // The id, not the name, proves the choice: 72101 is the Chen Mei of the 信義 chapter, while the
    // 大安 one in a later test is 73101.
    EXPECT_EQ(records("referral")[0]["to_member_id"], "72101");
    ASSERT_EQ(records("one_to_one").size(), 1u);
    EXPECT_EQ(records("one_to_one")[0]["met_member_id"], "72101");
  }
}

// Switches after which the partner item must fail without a record: (switch, referral reason,
// one-to-one reason), each a reason's beginning.
struct PartnerRefusal {
  json switches;
  // Both texts are compared in full below, so a reason that gains a tail fails this test.
  std::string referral_reason, one_to_one_reason;
};

TEST_F(ReferralSwitchTest, APartnerThatCannotBeConfirmedIsNeverSent) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(bot.session().config(), 3);
  // A stuck search dialog is worded differently by the two forms, while a wrong id gives the same
  // sentence in both.
  const std::vector<PartnerRefusal> cases = {
      {{{"search_dialog_stuck", true}}, "搜尋對話沒關掉,卡在搜尋頁面", "選取會員後搜尋對話未關閉"},
      {{{"selection_id_mismatch", true}},
       "跨分會選回的會員 ID 與搜尋目標不符，已停止送出",
       "跨分會選回的會員 ID 與搜尋目標不符，已停止送出"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches.dump());
    restart(c.switches);
    const BatchResult sent =
        bot.create_referral_batch(json::array({referral("Chen Mei", "客戶甲", XINYI_CHEN_MEI)}), {}, {});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reason, c.referral_reason) << world.log();
    // The failed referral can leave its form or the search dialog open; the one-to-one batch needs
    // a dashboard with neither.
    reload_dashboard();
    const BatchResult met = bot.create_one2one_batch(json::array({meeting("Chen Mei", "", XINYI_CHEN_MEI)}), {}, {});
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0].reason, c.one_to_one_reason) << world.log();
    // A failure reason alone would not show that the submit was held back. The empty record log
    // does, for both forms at once.
    EXPECT_TRUE(sim.records().empty()) << sim.records().dump(1);
    reload_dashboard();
  }
}

TEST_F(ReferralSwitchTest, RowsWithoutIdsAreChosenByPositionAndName) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(bot.session().config(), 3);
  restart({{"search_without_ids", true}});
  // The first item names a chapter because several have a Chen Mei. The second gives none, so
  // Lopez Ana must be found by name alone.
  const json items = json::array(
      {referral("Chen Mei", "客戶甲", {{"is_cross_chapter", true}, {"cc_chapter", "大安分會 - Daan"}}),
       referral("Lopez Ana", "客戶乙", {{"is_cross_chapter", true}})});
  EXPECT_EQ(reasons(bot.create_referral_batch(items, {}, {})), "ok\nok\n") << world.log();
  const auto sent = records("referral");
  ASSERT_EQ(sent.size(), 2u);
  // With no ids in the rows to check against, the recorded ids are the proof that the right rows
  // were clicked.
  EXPECT_EQ(sent[0]["to_member_id"], "73101");
  EXPECT_EQ(sent[1]["to_member_id"], "73102");
}

TEST_F(ReferralSwitchTest, ShuffledMemberListsStillGiveTheRightMembers) {
  restart({{"shuffle_options", true}});
  // Chen Mei is also the beginning of Chen Meiling, so choosing by a remembered position or by a
  // partial name would put a wrong member into the records.
  const std::vector<std::string> names = {"Chen Mei", "Chen Meiling", "張志明", "Jose Rizal"};
  json referrals = json::array(), meetings = json::array();
  for (const auto& n : names) {
    referrals.push_back(referral(n, "客戶"));
    meetings.push_back(meeting(n, ""));
  }
  EXPECT_EQ(reasons(bot.create_referral_batch(referrals, {}, {})), "ok\nok\nok\nok\n") << world.log();
  EXPECT_EQ(reasons(bot.create_one2one_batch(meetings, {}, {})), "ok\nok\nok\nok\n") << world.log();
  const auto sent = records("referral"), met = records("one_to_one");
  // These sizes must stop the test on a mismatch, since the loop below indexes both lists by the
  // position in names.
  ASSERT_EQ(sent.size(), names.size());
  ASSERT_EQ(met.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(sent[i]["to_member"], names[i]);
    EXPECT_EQ(met[i]["met_member"], names[i]);
  }
}

TEST_F(ReferralSwitchTest, AMemberDroppedByTypingStopsThatItemOnly) {
  restart({{"member_drops_on_fill", true}});
  // The switch stays on for both items, yet only the first may fail: the check before the submit
  // stops that item, and the batch goes on to the next.
  const BatchResult sent = bot.create_referral_batch(
      json::array({referral("Chen Mei", "客戶甲"), referral("張志明", "客戶乙")}), {}, {});
  ASSERT_EQ(sent.size(), 2u);
  // Only the beginning is compared, because the text after 實際 is whatever the page showed at that
  // moment.
  EXPECT_TRUE(starts_with(sent[0].reason, "引薦單送出前『至』會員被改動或無法核對：預期 'Chen Mei'，實際"))
      << sent[0].reason;
  EXPECT_TRUE(sent[1].ok) << sent[1].reason;
  const BatchResult met = bot.create_one2one_batch(
      json::array({meeting("Chen Mei", ""), meeting("張志明", "")}), {}, {});
  ASSERT_EQ(met.size(), 2u);
  EXPECT_TRUE(starts_with(met[0].reason, "一對一送出前『會面』會員被改動或無法核對：預期 'Chen Mei'，實際"))
      << met[0].reason;
  EXPECT_TRUE(met[1].ok) << met[1].reason;
  // One record, and it belongs to the second item: the dropped member's slip never reached the
  // portal.
  ASSERT_EQ(records("referral").size(), 1u);
  EXPECT_EQ(records("referral")[0]["to_member"], "張志明");
  ASSERT_EQ(records("one_to_one").size(), 1u);
  EXPECT_EQ(records("one_to_one")[0]["met_member"], "張志明");
}

TEST_F(ReferralSwitchTest, APartnerDroppedByTypingIsNotSent) {
  restart({{"member_drops_on_fill", true}});
  const BatchResult sent =
      bot.create_referral_batch(json::array({referral("Chen Mei", "客戶甲", XINYI_CHEN_MEI)}), {}, {});
  ASSERT_EQ(sent.size(), 1u);
  // The partner path has its own check before the submit, with its own wording, and as the only
  // item it must leave no record.
  EXPECT_TRUE(starts_with(sent[0].reason, "跨分會選回的會員")) << sent[0].reason;
  EXPECT_TRUE(sim.records().empty()) << sim.records().dump(1);
}

TEST_F(ReferralSwitchTest, ARefusedSubmitIsReportedAndNeverSentAgain) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(bot.session().config(), 3);
  // The restart also removes the press journal, so this first round is not held back by presses
  // from an earlier test.
  restart({{"reject_submit", "資料有誤"}});
  const json referrals = json::array({referral("Chen Mei", "客戶甲"), referral("張志明", "客戶乙")});
  const json meetings = json::array({meeting("Chen Mei", "")});
  const BatchResult sent = bot.create_referral_batch(referrals, {}, {});
  ASSERT_EQ(sent.size(), 2u);
  // Each reason must carry the portal's own message, 資料有誤, behind the fixed beginning, so the user
  // can see why the slip was refused.
  for (const auto& r : sent)
    EXPECT_TRUE(starts_with(r.reason, "點擊送出後引薦表單沒有關閉或清空，無法確認 BNI 已建立該筆引薦：") &&
                r.reason.find("資料有誤") != std::string::npos)
        << r.reason;
  reload_dashboard();
  const BatchResult met = bot.create_one2one_batch(meetings, {}, {});
  ASSERT_EQ(met.size(), 1u);
  EXPECT_TRUE(starts_with(met[0].reason, "BNI 表單驗證失敗：") &&
              met[0].reason.find("資料有誤") != std::string::npos)
      << met[0].reason;
  EXPECT_TRUE(sim.records().empty());

  // The portal takes submits again: a rerun of the same items is held back all the same.
  sim.set_switches({{"reject_submit", ""}});
  // The pages read the switches when they load, so the reload is what makes the portal accept
  // submits again. Calling restart() here would spoil the test: it deletes the press journal,
  // which is what holds the rerun back.
  reload_dashboard();
  for (const auto& r : bot.create_referral_batch(referrals, {}, {}))
    EXPECT_NE(r.reason.find("按過送出（未確認）"), std::string::npos) << r.reason;
  reload_dashboard();
  for (const auto& r : bot.create_one2one_batch(meetings, {}, {}))
    EXPECT_NE(r.reason.find("按過送出（未確認）"), std::string::npos) << r.reason;
  // The portal would now accept these items, so an empty log means that none of them was submitted
  // a second time.
  EXPECT_TRUE(sim.records().empty());
}

TEST_F(ReferralSwitchTest, ASessionEndingAtTheSubmitIsNotSuccess) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(bot.session().config(), 3);
  restart({{"expire_on_submit", true}});
  const BatchResult sent = bot.create_referral_batch(
      json::array({referral("Chen Mei", "客戶甲"), referral("張志明", "客戶乙")}), {}, {});
  ASSERT_EQ(sent.size(), 2u);
  // The same sentence as for a refused submit, but whole and without a portal message after it:
  // the page gave none to quote.
  EXPECT_EQ(sent[0].reason, "點擊送出後引薦表單沒有關閉或清空，無法確認 BNI 已建立該筆引薦");
  // The second item is not tried on a lost session. It fails because its form cannot be opened
  // again, so it was never submitted.
  EXPECT_EQ(sent[1].reason, "modal 在批次中途消失，自動+手動皆無法重開");
  EXPECT_TRUE(sim.records().empty());

  // The first batch left the session ended, which restart() notices and repairs with a login
  // before it loads the dashboard.
  restart({{"expire_on_submit", true}});  // signs in again
  const BatchResult met = bot.create_one2one_batch(json::array({meeting("Chen Mei", "")}), {}, {});
  ASSERT_EQ(met.size(), 1u);
  EXPECT_EQ(met[0].reason, "BNI 登入逾時或頁面中斷，無法確認一對一已建立；請登入後核對紀錄");
  EXPECT_TRUE(sim.records().empty());
}

TEST_F(ReferralSwitchTest, SlowFormsAndOverlaysAreWaitedFor) {
  // A form that comes 700 ms late and an overlay that lies over the page for 0.6 s. Both end by
  // themselves, so the batches must wait and succeed, not give up.
  const std::vector<json> cases = {{{"slow_form_ms", 700}}, {{"overlay_seconds", 0.6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump());
    restart(c);
    const BatchResult sent = bot.create_referral_batch(
        json::array({referral("Chen Mei", "客戶甲"), referral("張志明", "客戶乙"),
                     referral("Chen Mei", "客戶丙", XINYI_CHEN_MEI)}),
        {}, {});
    EXPECT_EQ(reasons(sent), "ok\nok\nok\n") << world.log();
    reload_dashboard();
    // The first and third meetings agree in name, place, topic and date and differ only in the
    // chapter. Both must go out, so the partner may not be taken for a repeat of the member.
    const BatchResult met = bot.create_one2one_batch(
        json::array({meeting("Chen Mei", ""), meeting("張志明", ""), meeting("Chen Mei", "", XINYI_CHEN_MEI)}),
        {}, {});
    EXPECT_EQ(reasons(met), "ok\nok\nok\n") << world.log();
    // The restart at the top of the loop empties the log, so 3 is the count for this switch alone.
    EXPECT_EQ(records("referral").size(), 3u);
    EXPECT_EQ(records("one_to_one").size(), 3u);
  }
}

TEST_F(ReferralSwitchTest, TypingOverLeftValuesNeverAppends) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(bot.session().config(), 3);
  // The portal keeps each refused item's values; the next item is typed over them.
  restart({{"form_stays_open", true}, {"typing_appends", true}});
  const BatchResult sent = bot.create_referral_batch(
      json::array({referral("Chen Mei", "客戶甲", {{"email", "a@example.com"}}),
                   referral("張志明", "客戶乙", {{"email", "b@example.com"}})}),
      {}, {});
  // Only the number of results is checked, as the form staying open affects what is reported; the
  // records below show what was typed.
  ASSERT_EQ(sent.size(), 2u);
  reload_dashboard();
  const BatchResult met = bot.create_one2one_batch(
      json::array({meeting("Chen Mei", "03/02/2025"),
                   meeting("張志明", "04/02/2025", {{"location", "辦公室"}, {"topic", "介紹客戶"}})}),
      {}, {});
  ASSERT_EQ(met.size(), 2u);
  const auto referrals = records("referral"), meetings = records("one_to_one");
  ASSERT_EQ(referrals.size(), 2u);
  EXPECT_EQ(referrals[1]["referral_name"], "客戶乙");
  EXPECT_EQ(referrals[1]["phone"], "0911 000 000");
  EXPECT_EQ(referrals[1]["email"], "b@example.com");
  ASSERT_EQ(meetings.size(), 2u);
  EXPECT_EQ(meetings[1]["location"], "辦公室");
  EXPECT_EQ(meetings[1]["topic"], "介紹客戶");
  // Typed day first and recorded year first. As 4 and 2 both work as a month, a swap would show up
  // here as 2025-04-02.
  EXPECT_EQ(meetings[1]["date"], "2025-02-04");
}

TEST_F(ReferralSwitchTest, DatesWrappedInDirectionMarksAreRead) {
  restart({{"date_direction_marks", true}});
  // The first date would also be valid with day and month swapped, the second would not, so the
  // records show both that the marks are ignored and that the order is kept.
  const BatchResult met = bot.create_one2one_batch(
      json::array({meeting("Chen Mei", "05/03/2025"), meeting("張志明", "31/12/2024")}), {}, {});
  EXPECT_EQ(reasons(met), "ok\nok\n") << world.log();
  const auto meetings = records("one_to_one");
  ASSERT_EQ(meetings.size(), 2u);
  EXPECT_EQ(meetings[0]["date"], "2025-03-05");
  EXPECT_EQ(meetings[1]["date"], "2024-12-31");
}

TEST_F(ReferralSwitchTest, AFailingSecondItemLeavesTheOthersInOrder) {
  // A page here never appears: its waits end at this bound, not at the full one.
  const testing::ScopedWaitLimit limit(bot.session().config(), 3);
  const json items = json::array({referral("Chen Mei", "客戶一"), referral("Nobody Here", "客戶二"),
                                  referral("張志明", "客戶三"), referral("Jose Rizal", "客戶四")});
  // The progress callback collects positions here. They count from 1 and come for the failed item
  // too, so the caller sees 1, 2, 3, 4 without a gap.
  std::vector<int> positions;
  const BatchResult results = bot.create_referral_batch(
      items, [&](int position, const std::string&, bool, const std::string&) { positions.push_back(position); },
      {});
  EXPECT_EQ(reasons(results),
            "ok\n選擇『至』會員失敗：'Nobody Here' 可能不在分會會員清單\nok\nok\n");
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4}));
  // Each result carries the item it belongs to, so a caller can pair failures with the input
  // without counting.
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].item, items[i]);
  const auto sent = records("referral");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["referral_name"], "客戶一");
  // Records skip the failed item, so record 1 is the third item, not the second.
  EXPECT_EQ(sent[1]["referral_name"], "客戶三");
  EXPECT_EQ(sent[2]["referral_name"], "客戶四");
  EXPECT_EQ(sent[2]["to_member"], "Jose Rizal");
}

}  // namespace
}  // namespace kestrano::portal
