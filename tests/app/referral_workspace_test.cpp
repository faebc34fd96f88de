// The referral workspace on the fake portal: what a batch sends for each input, the checks
// before anything is sent, presets, templates, favourites and the way back after failures.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/cross_chapter_partners.h"
#include "app/member_checklist.h"
#include "app/one_to_one_workspace.h"
#include "app/preset_picker.h"
#include "app/referral_workspace.h"
#include "app_support.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using nlohmann::json;
using testing::FakePortal;
using testing::ShellFixture;
using testing::wait_until;

// The order of members_cache is the order a batch must send in, whatever order the boxes were
// ticked in. The default phone comes back in the saved template, and favourites starts empty so
// that the star test can compare with exactly one name.
const char* kSettings = R"(login: {email: m@example.com}
users:
  m@example.com:
    create_referral:
      defaults: {phone: 0911 222 333}
      members_cache: [王小明, Chen Mei, 張志明]
      favorites: []
      templates:
      - {label: 保險, referral_name: 林先生 保險, phone: 02 2222 3333, email: lin@example.com, address: 台北市, comments: 想了解年金}
      cross_chapter_partners:
      - {name: Lopez Ana, first_name: Lopez, last_name: Ana, company: Ana Travel, chapter: 信義分會}
)";

// Starts signed in to the fake portal and answers Yes to the boxes, so cr_submit_batch() passes
// its confirmation and runs the batch unless a check stops it or a test puts its own show_box in
// place.
class ReferralFixture : public ::testing::Test {
 protected:
  ReferralFixture() : f(kSettings, portal) {
    f.sign_in(*portal);
    f.answer = BoxAnswer::Yes;
  }
  // A new workspace on screen, after its own start-up ticking has run.
  ReferralWorkspace& open() {
    f.pages().open_workspace("referral");
    auto* ws = f.screen<ReferralWorkspace>();
    // The condition never holds, so this waits the full 250 ms. Cleared any sooner, the members
    // could be ticked again by the start-up ticking, and a test would send more items than it
    // ticked itself.
    wait_until([] { return false; }, 250);
    ws->members().clear_all();
    return *ws;
  }
  // Looks the name up as a single-line and as a multi-line field and fills whichever exists. A
  // name that matches neither changes nothing and raises no failure here, so a renamed field shows
  // up only in later checks.
  void type(const char* name, const std::string& text) {
    if (auto* edit = f.named<QLineEdit>(name)) edit->setText(QString::fromStdString(text));
    if (auto* box = f.named<QPlainTextEdit>(name)) box->setPlainText(QString::fromStdString(text));
  }
  // The items of the batch the submission started; empty when none started.
  // The items of the batch after the first `before` ones.
  json sent_items(std::size_t before = 0) {
    // Waits for the count to pass `before`: with 2 batches already sent, it waits for the third.
    // After 2 seconds without one it gives an empty array, which the callers' size check turns
    // into a failure.
    if (!wait_until([&] { return portal->batches().size() > before; }, 2000)) return json::array();
    return portal->batches().back().items;
  }

  // Must stay declared above `f`: members are initialised in declaration order, and the
  // constructor hands this portal to `f`.
  std::shared_ptr<FakePortal> portal = std::make_shared<FakePortal>();
  ShellFixture f;
};

// All rows share one portal and one shell, so each row opens a fresh workspace, clears the
// recorded boxes and counts batches from where the row before left off.
TEST_F(ReferralFixture, EachInputGivesExactlyItsItemsOrItsBox) {
  struct Case {
    const char* name;
    std::vector<std::string> ticked;
    std::string content, amount, phone;
    std::string box_title;  // empty: the batch runs
    std::string name_line, comments;
  };
  // The first line of the content becomes the referral name and the remaining lines the comments.
  // With "A\nB\nC" and "3,500" the comma is dropped and the amount is added to both: "A NT$3500"
  // and "B\nC (本次金額 NT$3500)". "-20" counts as no amount and still sends, while "35.5", letters
  // and 25 digits stop at a box.
  const Case cases[] = {
      {"nothing ticked", {}, "A", "", "0911 222 333", "提醒", "", ""},
      {"no content and no template", {"王小明"}, "", "", "0911 222 333", "提醒", "", ""},
      {"a bad phone", {"王小明"}, "A", "", "12345", "引薦電話必填", "", ""},
      {"amount with a comma", {"王小明"}, "A\nB\nC", "3,500", "0911 222 333", "",
       "A NT$3500", "B\nC (本次金額 NT$3500)"},
      {"a negative amount is none", {"王小明"}, "A\nB\nC", "-20", "0911 222 333", "", "A", "B\nC"},
      {"a decimal amount", {"王小明"}, "A", "35.5", "0911 222 333", "金額格式錯誤", "", ""},
      {"letters", {"王小明"}, "A", "abc", "0911 222 333", "金額格式錯誤", "", ""},
      {"25 digits", {"王小明"}, "A", std::string(25, '9'), "0911 222 333", "金額格式錯誤", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Batches from earlier rows stay in the portal, so this count is the baseline for "nothing was
    // sent" as well as for finding this row's batch.
    const std::size_t batches = portal->batches().size();
    f.boxes.clear();
    ReferralWorkspace& ws = open();
    for (const std::string& member : c.ticked) ws.members().set_checked(member, true);
    type("referralContentEdit", c.content);
    type("referralAmountEdit", c.amount);
    type("defaultPhoneEdit", c.phone);
    ws.cr_submit_batch();
    if (!c.box_title.empty()) {
      ASSERT_FALSE(f.boxes.empty());
      EXPECT_EQ(f.boxes.back().title, c.box_title);
      // Gives a batch started by mistake time to reach the portal; compared at once, the count
      // could still be unchanged although something was on its way.
      QTest::qWait(30);
      EXPECT_EQ(portal->batches().size(), batches) << "sent despite the box";
      continue;
    }
    // The first box is the question before sending. Later ones, such as the box for a finished
    // batch, may already have followed it, so back() would not do here.
    ASSERT_EQ(f.boxes.front().title, "確認批次送出");
    const json items = sent_items(batches);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["to_member"], "王小明");
    EXPECT_EQ(items[0]["referral_name"], c.name_line);
    EXPECT_EQ(items[0]["comments"], c.comments);
    EXPECT_EQ(items[0]["phone"], c.phone);
    EXPECT_EQ(items[0]["referral_type"], "primary");
    EXPECT_EQ(items[0]["card_given"], true);
    EXPECT_EQ(items[0]["is_cross_chapter"], false);
    // The next row must not open its workspace while this batch is still occupying the portal.
    ASSERT_TRUE(wait_until([&] { return !f.portal().busy(); }));
  }
}

TEST_F(ReferralFixture, PartnersFollowMembersAndAChosenTemplateBringsItsContactFields) {
  ReferralWorkspace& ws = open();
  // Ticked in the reverse of the list's order, so a batch that followed the clicks would put 張志明
  // first and fail the checks below.
  ws.members().set_checked("張志明", true);
  ws.members().set_checked("王小明", true);
  ws.partners().set_partner_checked({"Lopez Ana", "Ana Travel", "信義分會"}, true);
  // No content is typed in this test: the template alone supplies name and comments, and its phone
  // 02 2222 3333 wins over the default 0911 222 333.
  ws.set_template_choice("保險");
  ws.cr_submit_batch();
  const json items = sent_items();
  ASSERT_EQ(items.size(), 3u);
  // Members in the list's order, then partners.
  EXPECT_EQ(items[0]["to_member"], "王小明");
  EXPECT_EQ(items[1]["to_member"], "張志明");
  EXPECT_EQ(items[2]["to_member"], "Lopez Ana");
  EXPECT_EQ(items[2]["is_cross_chapter"], true);
  EXPECT_EQ(items[2]["cc_chapter"], "信義分會");
  EXPECT_EQ(items[2]["cc_company"], "Ana Travel");
  EXPECT_EQ(items[2]["cc_last_name"], "Ana");
  EXPECT_EQ(items[2]["cc_first_name"], "Lopez");
  for (const auto& item : items) {
    EXPECT_EQ(item["referral_name"], "林先生 保險");
    EXPECT_EQ(item["phone"], "02 2222 3333");
    EXPECT_EQ(item["email"], "lin@example.com");
    EXPECT_EQ(item["address"], "台北市");
    EXPECT_EQ(item["comments"], "想了解年金");
  }
  // The question must name the template, give the total over both kinds (two members and one
  // partner make 3) and show the partner together with the chapter.
  const std::string& question = f.boxes.front().message;
  EXPECT_NE(question.find("「保險」"), std::string::npos) << question;
  EXPECT_NE(question.find("共 3 位"), std::string::npos) << question;
  EXPECT_NE(question.find("Lopez Ana (信義分會)"), std::string::npos) << question;
}

TEST_F(ReferralFixture, NoAnswerSendsNothingAndTheButtonWaitsForTheAnswer) {
  ReferralWorkspace& ws = open();
  ws.members().set_checked("王小明", true);
  type("referralContentEdit", "A");
  auto* send = f.named<QPushButton>("referralSendButton");
  // Replaces the fixture's box handler, so the box has to be recorded here by hand. The handler
  // runs while cr_submit_batch() is still waiting for the answer, which is the only moment when
  // the disabled button can be observed.
  f.shell().seams().show_box = [&](BoxKind kind, const std::string& title, const std::string&) {
    f.boxes.push_back({kind, title, ""});
    EXPECT_FALSE(send->isEnabled()) << "a second click could start a second batch";
    return BoxAnswer::No;
  };
  ws.cr_submit_batch();
  ASSERT_EQ(f.boxes.size(), 1u);
  QTest::qWait(30);
  EXPECT_TRUE(portal->batches().empty());
  EXPECT_TRUE(send->isEnabled());
}

TEST_F(ReferralFixture, AFailedBatchGoesBackWithExactlyTheFailedMembersAndPartnersTicked) {
  {
    // The lock ends with this block, before the batch that will call batch_item is started.
    auto lock = portal->lock();
    portal->batch_item = [](const std::string&, const json& item) {
      // Partners arrive under to_member just as members do, so one comparison covers both kinds.
      const bool fails = item["to_member"] == "Chen Mei" || item["to_member"] == "Lopez Ana";
      return portal::BatchItemResult{item, !fails, fails ? "找不到" : ""};
    };
  }
  ReferralWorkspace& ws = open();
  for (const char* member : {"王小明", "Chen Mei", "張志明"}) ws.members().set_checked(member, true);
  ws.partners().set_partner_checked({"Lopez Ana", "Ana Travel", "信義分會"}, true);
  type("referralContentEdit", "A");
  ws.cr_submit_batch();
  ASSERT_TRUE(wait_until([&] { return f.named<QPushButton>("backToWorkspaceButton") != nullptr; }));
  const std::string log = utf8(f.named<QPlainTextEdit>("logView")->toPlainText());
  // Four items go out as 王小明, Chen Mei, 張志明, Lopez Ana, which makes Chen Mei number 2 of 4. She
  // and the partner fail, hence two successes and two failures in the closing line.
  EXPECT_NE(log.find("[2/4] ✗ Chen Mei\n     原因:找不到"), std::string::npos) << log;
  EXPECT_NE(log.find("完成:成功 2 筆,失敗 2 筆"), std::string::npos) << log;
  f.named<QPushButton>("backToWorkspaceButton")->click();
  ASSERT_TRUE(wait_until([&] { return f.screen<ReferralWorkspace>() != nullptr; }));
  QTest::qWait(250);  // past the start-up ticking
  // Going back creates the workspace anew, so `ws` from before the batch must not be used from
  // here on.
  ReferralWorkspace& again = *f.screen<ReferralWorkspace>();
  EXPECT_EQ(again.members().checked(), std::vector<std::string>{"Chen Mei"});
  ASSERT_EQ(again.partners().checked_partners().size(), 1u);
  EXPECT_EQ(again.partners().checked_partners()[0]["name"], "Lopez Ana");
}

// Sending brings Chrome forward: the window comes back for the outcome, which stays on the run's
// page when something failed or the batch broke off.
TEST_F(ReferralFixture, ABatchWithFailuresOrBrokenOffBringsTheWindowBack) {
  const bool broken_off[] = {false, true};
  for (const bool breaks : broken_off) {
    SCOPED_TRACE(breaks ? "broken off" : "an item failed");
    {
      auto lock = portal->lock();
      portal->batch_item = [](const std::string&, const json& item) {
        return portal::BatchItemResult{item, false, "找不到"};
      };
      // Takes away the throwing handler, so that batch_item decides the outcome of the round
      // unless `breaks` installs a handler that ends the whole batch with an exception.
      portal->batch = nullptr;
      if (breaks)
        portal->batch = [](const std::string&, const json&) -> portal::BatchResult {
          throw std::runtime_error("browser gone");
        };
    }
    ReferralWorkspace& ws = open();
    ws.members().set_checked("王小明", true);
    type("referralContentEdit", "A");
    f.root()->show();
    QTest::qWait(50);
    f.root()->showMinimized();
    // Without proof that the window really went down, the check that it came back could pass on a
    // window that never left.
    ASSERT_TRUE(wait_until([&] { return f.root()->isMinimized(); }));
    ws.cr_submit_batch();
    // This button appears on the run's page in both rounds, so it marks the end of the run whether
    // an item failed or the batch threw.
    ASSERT_TRUE(wait_until([&] { return f.named<QPushButton>("backToDashboardButton") != nullptr; }));
    EXPECT_TRUE(wait_until([&] { return !f.root()->isMinimized() && f.root()->isVisible(); }));
    f.pages().show_dashboard();
  }
}

TEST_F(ReferralFixture, TheWayBackTicksOnlyTheFailedPartnerEvenWhenTheMemberListIsFetchedAgain) {
  {
    auto lock = portal->lock();
    // Two names against three in the saved settings: a list of size 2 further down can only be the
    // fetched one.
    portal->chapter_members = {"王小明", "Chen Mei"};
    portal->batch_item = [](const std::string&, const json& item) {
      return portal::BatchItemResult{item, false, "找不到"};
    };
  }
  ReferralWorkspace& ws = open();
  ws.partners().set_partner_checked({"Lopez Ana", "Ana Travel", "信義分會"}, true);
  type("referralContentEdit", "A");
  ws.cr_submit_batch();
  ASSERT_TRUE(wait_until([&] { return f.named<QPushButton>("backToWorkspaceButton") != nullptr; }));
  // No saved list: the reopened workspace fetches one, which must not tick anybody else.
  f.settings().persist_create_referral({{"members_cache", json::array()}});
  f.named<QPushButton>("backToWorkspaceButton")->click();
  ASSERT_TRUE(wait_until([&] {
    auto* again = f.screen<ReferralWorkspace>();
    return again != nullptr && again->members().members().size() == 2;
  }));
  // Leaves time for any ticking that follows the arrival of the list; an immediate check would
  // miss names ticked a moment later.
  QTest::qWait(100);
  ReferralWorkspace& again = *f.screen<ReferralWorkspace>();
  EXPECT_TRUE(again.members().checked().empty());
  ASSERT_EQ(again.partners().checked_partners().size(), 1u);
  EXPECT_EQ(again.partners().checked_partners()[0]["name"], "Lopez Ana");
}

TEST_F(ReferralFixture, ABatchThatEndsWellSaysSoAndGoesHome) {
  ReferralWorkspace& ws = open();
  ws.members().set_checked("王小明", true);
  type("referralContentEdit", "A");
  ws.cr_submit_batch();
  // Without failures the run's page is not kept: the dashboard replaces it, in contrast to the
  // tests above that wait for a button to go back.
  ASSERT_TRUE(wait_until([&] { return f.pages().dashboard() != nullptr; }));
  EXPECT_EQ(f.boxes.back().title, "完成");
  EXPECT_EQ(f.boxes.back().message, "✓ 已成功送出 1 筆引薦\n\n按確定回主畫面。");
}

TEST_F(ReferralFixture, ClosingDuringABatchStopsItBeforeTheNextItem) {
  // Set before the submission, so the batch stops inside the portal and the close request is
  // certain to meet a running batch.
  portal->hold();
  ReferralWorkspace& ws = open();
  for (const char* member : {"王小明", "Chen Mei"}) ws.members().set_checked(member, true);
  type("referralContentEdit", "A");
  ws.cr_submit_batch();
  ASSERT_TRUE(wait_until([&] { return portal->waiting_inside() > 0; }));
  // The fixture answers Yes to the question about closing. The batch is still held at this point;
  // only the release below lets it go on and notice that it has to stop.
  EXPECT_TRUE(f.shell().runs().confirm_close(f.host()));
  portal->release();
  ASSERT_TRUE(wait_until([&] { return f.named<QPushButton>("backToWorkspaceButton") != nullptr; }));
  const std::string log = utf8(f.named<QPlainTextEdit>("logView")->toPlainText());
  EXPECT_NE(log.find("尚未執行：視窗已關閉"), std::string::npos) << log;
}

TEST_F(ReferralFixture, AnEditedPresetStaysWhileAnUntouchedOneFollowsTheLanguage) {
  ReferralWorkspace& ws = open();
  auto* box = f.named<QPlainTextEdit>("referralContentEdit");
  i18n::set_locale("en");
  // The preset is passed in its Chinese source text and must appear in the current language.
  ws.cr_apply_preset("電話引薦:已口頭推薦,請主動致電聯繫\n我已先跟對方提過你,方便的話盡快打給他。", "電話引薦");
  // rfind with position 0 matches only at the very beginning, so this is a "starts with" check.
  EXPECT_EQ(utf8(box->toPlainText()).rfind("Phone referral: introduced verbally", 0), 0u);
  auto* side = f.named<QTabWidget>("referralSideTabs");
  side->setCurrentIndex(2);  // the member went on to read the presets
  i18n::set_locale("fil");
  // `box` and `side` are used again after each refresh, so a refresh has to update these widgets
  // in place; rebuilding them would leave both pointers dangling.
  refresh_all_windows();
  EXPECT_EQ(utf8(box->toPlainText()).rfind("Referral sa telepono", 0), 0u);
  EXPECT_EQ(side->currentIndex(), 2) << "the switch moved the member to another side tab";
  // One added character is enough to make the text the member's own, so the next switch must leave
  // the Filipino wording alone.
  box->setPlainText(box->toPlainText() + QStringLiteral("!"));
  i18n::set_locale("zh_TW");
  refresh_all_windows();
  EXPECT_EQ(utf8(box->toPlainText()).rfind("Referral sa telepono", 0), 0u) << "an edited text changed";
}

TEST_F(ReferralFixture, TemplatesPageThroughTheButtonsAndSaveByLabel) {
  ReferralWorkspace& ws = open();
  auto* picker = f.named<PresetPicker>("presetPicker");
  EXPECT_EQ(picker->pages(), 2);  // ten presets and one template
  // Pages count from 0, so this is the second and last one. The final check expects it unchanged:
  // saving a template must not throw the member back to the first page.
  picker->set_page(1);
  type("referralContentEdit", "新的內容第一行\n第二行");
  ws.cr_save_oneshot_as_template();
  ws.cr_save_oneshot_as_template();  // the same label replaces, never repeats
  const ConfigMap templates = f.settings().create_referral()["templates"];
  ASSERT_EQ(templates.size(), 2u);
  // Index 0 is still the template from the settings; the new one is appended. Its label is the
  // first line of the content, its comments are the rest, and the phone comes from the default.
  EXPECT_EQ(templates[1]["label"], "新的內容第一行");
  EXPECT_EQ(templates[1]["comments"], "第二行");
  EXPECT_EQ(templates[1]["phone"], "0911 222 333");
  EXPECT_EQ(picker->page(), 1);
}

TEST_F(ReferralFixture, AStarMovesAMemberToTheFavouritesAndIsSaved) {
  open();
  f.named<QPushButton>("memberStar_張志明")->click();
  EXPECT_EQ(f.settings().create_referral()["favorites"], ConfigMap::parse(R"(["張志明"])"));
  // The button is looked up again instead of being kept, since the star may have moved the member
  // to a newly built row.
  ASSERT_TRUE(wait_until([&] { return f.named<QPushButton>("memberStar_張志明") != nullptr; }));
  EXPECT_EQ(f.named<QPushButton>("memberStar_張志明")->text(), QStringLiteral("★"));
}

// Reading the member list brings Chrome forward, so the window comes back when it is read,
// whether the list came or not.
TEST_F(ReferralFixture, FetchingTheMemberListBringsTheWindowBack) {
  const struct {
    const char* workspace;
    std::vector<std::string> members;
  } cases[] = {{"referral", {"王小明", "Chen Mei"}}, {"referral", {}},
               {"one_to_one", {"王小明"}}, {"one_to_one", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.workspace) + (c.members.empty() ? " without members" : ""));
    {
      auto lock = portal->lock();
      portal->chapter_members = c.members;
    }
    f.pages().open_workspace(c.workspace);
    // Opening a workspace may fetch the list by itself. That has to be over before the count below
    // is taken, or it would be mistaken for the fetch under test.
    ASSERT_TRUE(wait_until([&] { return !f.portal().busy(); }));
    const int fetches = portal->count("fetch_chapter_members");
    f.root()->show();
    QTest::qWait(50);
    f.root()->showMinimized();
    ASSERT_TRUE(wait_until([&] { return f.root()->isMinimized(); }));
    // Only the workspace on screen is found, so one of these two lines acts in each round.
    if (auto* referral = f.screen<ReferralWorkspace>()) referral->cr_fetch_members(false);
    if (auto* one_to_one = f.screen<OneToOneWorkspace>()) one_to_one->o2o_fetch_members();
    ASSERT_TRUE(wait_until([&] { return portal->count("fetch_chapter_members") > fetches; }));
    EXPECT_TRUE(wait_until([&] { return !f.root()->isMinimized() && f.root()->isVisible(); }));
  }
}

}  // namespace
}  // namespace kestrano::app
