// The referral and one-to-one workspaces (dashboard cards 02 and 03) in the real window,
// through headless Chromium and the portal simulator, on the suite's one signed-in window:
// what reaches the portal is read back from the simulator's record log.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/calendar_popup.h"
#include "app/cross_chapter_partners.h"
#include "app/member_checklist.h"
#include "app/referral_workspace.h"
#include "browser_window.h"
#include "i18n/presets.h"

namespace kestrano::app {
namespace {

using namespace browser_test;

// The chapter as the portal lists it; the workspaces keep this order.
const std::vector<std::string> kMembers = {"Alice Wu", "王小明", "Chen Mei", "林佳琪 (Kiki)"};
const std::string kDefaultPhone = "0911 222 333";

// Two members of other chapters share a surname: a search by it lists both.
json other_chapters() {
  // The brace depth carries meaning: the JSON library reads a list of string-led pairs as an
  // object, so the extra pair of braces around each member keeps "members" an array of one. The
  // two ids differ so that a slip can be traced to the right Tsai.
  return json::array({{{"chapter", "松山分會 - Songshan"},
                       {"members",
                        {{{"id", "74101"},
                          {"name", "Tsai Ming"},
                          {"last_name", "Tsai"},
                          {"first_name", "Ming"},
                          {"company", "明記茶行"}}}}},
                      {{"chapter", "中山分會 - Zhongshan"},
                       {"members",
                        {{{"id", "75101"},
                          {"name", "Tsai Hua"},
                          {"last_name", "Tsai"},
                          {"first_name", "Hua"},
                          {"company", "華興印刷"}}}}}});
}

json chapter_scenario() {
  return {{"members", kMembers}, {"other_chapters", other_chapters()}};
}

// The member's saved referral section before a workspace opens.
void save_referral_section(Window& w, const std::vector<std::string>& cache,
                           const std::vector<std::string>& favorites,
                           ConfigMap partners = ConfigMap::array()) {
  // Has to run before a card is clicked, because the workspace takes its members, favourites and
  // partners from these settings when it opens. An empty cache is what makes the opening fetch the
  // list from the portal.
  w.shell().settings().persist_create_referral({{"members_cache", cache},
                                                {"favorites", favorites},
                                                {"cross_chapter_partners", std::move(partners)},
                                                {"defaults", {{"phone", kDefaultPhone}}}});
}

// Must match the object names that the workspace gives its check boxes, or the lookups find
// nothing.
std::string member_check(const std::string& name) {
  return "memberCheck_" + name;
}

// The members whose boxes are ticked on screen, in the chapter's order.
std::vector<std::string> ticked_on_screen(Window& w) {
  // Walking kMembers fixes the order whatever the order of the clicks. A box that does not exist
  // is skipped, so an empty result also fits a list that is not built yet; wait for the boxes
  // before relying on it.
  std::vector<std::string> out;
  for (const std::string& name : kMembers)
    if (auto* box = w.named<QCheckBox>(member_check(name)); box && box->isChecked())
      out.push_back(name);
  return out;
}

std::string plain_text(Window& w, const char* name) {
  if (auto* edit = w.named<QPlainTextEdit>(name)) return utf8(edit->toPlainText());
  return "";
}

// The first line of a content and the rest, trimmed, as a slip carries them.
std::pair<std::string, std::string> split_content(const std::string& content) {
  // Without a line break, cut is npos, substr takes the whole text and the second part is empty.
  // With "A\n b \nc" the result is "A" and "b \nc": only the outer blanks go, and later line
  // breaks stay.
  const auto cut = content.find('\n');
  auto trim = [](std::string s) { return utf8(qs(s).trimmed()); };
  return {trim(content.substr(0, cut)),
          cut == std::string::npos ? "" : trim(content.substr(cut + 1))};
}

// Chinese is committed by an input method, not typed key by key.
void commit_text(QWidget* field, const QString& text) {
  field->setFocus();
  QInputMethodEvent event;
  event.setCommitString(text);
  // sendEvent() delivers before it returns, so the event can live on the stack and the text is in
  // the field for the next step.
  QApplication::sendEvent(field, &event);
}

// True for either way a run can finish, the completion box or the buttons shown at the end, so it
// does not say that the items succeeded. Callers check the box, the records and the log for that.
bool ended(Window& w) {
  return wait_until(
      [&] { return w.has_box("完成") || w.named<QWidget>("runEndButtons") != nullptr; },
      kRunTimeoutMs);
}

TEST_F(SignedInWindow, ReferralCardOnAnEmptyMemberListFetchesItAndTicksTheFavouritesOrEveryone) {
  struct Case {
    const char* name;
    std::vector<std::string> favorites;
    std::vector<std::string> ticked;
  };
  // The favourites are saved in the reverse of the chapter's order, and the expected ticks show
  // that the chapter's order decides.
  const Case cases[] = {
      {"two favourites", {"林佳琪 (Kiki)", "王小明"}, {"王小明", "林佳琪 (Kiki)"}},
      {"no favourites", {}, kMembers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fatal assertion inside a helper returns only from that helper. This wrapper makes the test
    // stop too, so it does not run on against a window in the wrong state.
    ASSERT_NO_FATAL_FAILURE(w().fresh_start(chapter_scenario()));
    save_referral_section(w(), {}, c.favorites);
    ASSERT_NO_FATAL_FAILURE(w().click("openReferralButton"));
    // Waits for the last member's box, not the first, so that the comparisons below do not start
    // on a half-built list.
    ASSERT_TRUE(
        wait_until([&] { return w().named<QCheckBox>(member_check(kMembers.back())) != nullptr; },
                   kRunTimeoutMs))
        << text_source(w().named<QLabel>("referralStatus")) << "\n"
        << w().state();
    EXPECT_EQ(ticked_on_screen(w()), c.ticked);
    auto* workspace = w().named<ReferralWorkspace>("referralWorkspace");
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->members().members(), kMembers);
    // The screen and the widget's own state are compared separately, since a ticked box alone
    // would not prove what a send would use.
    EXPECT_EQ(workspace->members().checked(), c.ticked);
    EXPECT_EQ(utf8(w().named<QLabel>("referralStatus")->text()),
              "✓ 已抓到並儲存 4 位會員(已自動勾選)");
    // Kept for the next opening of either workspace.
    EXPECT_EQ(w().shell().settings().create_referral()["members_cache"], ConfigMap(kMembers));
    // Opening the card and fetching members only reads: the portal must not have recorded a slip.
    EXPECT_TRUE(sim.records().empty()) << sim.records();
  }
}

TEST_F(SignedInWindow, ASurnameSearchSavesAPartnerWhoIsSentWithTwoTickedMembers) {
  ASSERT_NO_FATAL_FAILURE(w().fresh_start(chapter_scenario()));
  save_referral_section(w(), kMembers, {});
  ASSERT_NO_FATAL_FAILURE(w().click("openReferralButton"));
  // No favourites: the opening ticks everyone; two are kept.
  ASSERT_TRUE(wait_until([&] { return ticked_on_screen(w()) == kMembers; })) << w().state();
  // Clearing is safe only after the wait above, because a later tick from the opening would bring
  // everyone back.
  ASSERT_NO_FATAL_FAILURE(w().click("memberClearButton"));
  // Ticked last member first, while the expected list has Alice first: the selection follows the
  // chapter and not the clicks.
  ASSERT_NO_FATAL_FAILURE(w().click(member_check("林佳琪 (Kiki)")));
  ASSERT_NO_FATAL_FAILURE(w().click(member_check("Alice Wu")));
  ASSERT_EQ(ticked_on_screen(w()), (std::vector<std::string>{"Alice Wu", "林佳琪 (Kiki)"}));

  // The surname alone, run by Return in its field.
  ASSERT_NO_FATAL_FAILURE(w().show_tab("referralTabs", "crossReferralTab"));
  auto* surname = w().named<QLineEdit>("crossLastNameEdit");
  ASSERT_NE(surname, nullptr);
  Window::type_into(surname, "Tsai");
  QTest::keyClick(surname, Qt::Key_Return);
  // Result rows count from 0, so button 1 belongs to the second hit. Its arrival means that both
  // Tsais are listed, and the missing button 2 below means that there is no third.
  ASSERT_TRUE(wait_until([&] { return w().named<QPushButton>("crossAddButton_1") != nullptr; },
                         kRunTimeoutMs))
      << w().state();
  EXPECT_EQ(w().named<QPushButton>("crossAddButton_2"), nullptr);
  // The order of the hits is not assumed: the row is found by the name on its check box, and -1
  // remains if neither fits.
  int hua = -1;
  for (int row = 0; row < 2; ++row) {
    auto* result = w().named<QCheckBox>("crossResultCheck_" + std::to_string(row));
    ASSERT_NE(result, nullptr) << row;
    if (result->accessibleName() == "Tsai Hua") hua = row;
  }
  ASSERT_GE(hua, 0) << "Tsai Hua not among the results";
  ASSERT_NO_FATAL_FAILURE(w().click("crossAddButton_" + std::to_string(hua)));
  ASSERT_TRUE(w().has_box("✓ 加入成功")) << w().state();
  EXPECT_NE(w().box_message("✓ 加入成功").find("中山分會 - Zhongshan"), std::string::npos);
  // Read back from the settings, to show that the partner was saved with all five fields and not
  // merely added to the page.
  const ConfigMap saved = w().shell().settings().create_referral()["cross_chapter_partners"];
  ASSERT_EQ(saved.size(), 1u) << saved;
  for (const auto& [key, value] :
       std::map<std::string, std::string>{{"name", "Tsai Hua"},
                                          {"last_name", "Tsai"},
                                          {"first_name", "Hua"},
                                          {"company", "華興印刷"},
                                          {"chapter", "中山分會 - Zhongshan"}})
    EXPECT_EQ(saved[0].value(key, ""), value) << key;
  // A partner's box is named by name and chapter joined with "|", so people of the same name in
  // two chapters stay apart.
  ASSERT_NO_FATAL_FAILURE(w().click("partnerCheck_Tsai Hua|中山分會 - Zhongshan"));

  // A preset as the content, sent from the first tab.
  ASSERT_NO_FATAL_FAILURE(w().show_tab("referralTabs", 0));
  ASSERT_NO_FATAL_FAILURE(w().show_tab("referralSideTabs", "referralPresetsGroup"));
  ASSERT_NO_FATAL_FAILURE(w().click("presetButton_1"));
  const std::string content = plain_text(w(), "referralContentEdit");
  // Button and preset share one index counted from 0, so button 1 must fill in the second preset's
  // Chinese text.
  EXPECT_EQ(content, i18n::referral_presets()[1].zh_TW.content());
  const auto [name_line, comments] = split_content(content);
  // Drops the box left from adding the partner, so that boxes()[0] below is the question asked
  // before sending.
  w().clear_boxes();
  ASSERT_NO_FATAL_FAILURE(w().click("referralSendButton"));
  ASSERT_TRUE(ended(w())) << w().state();

  ASSERT_FALSE(w().boxes().empty());
  EXPECT_EQ(w().boxes()[0].title, "確認批次送出");
  const std::string& question = w().boxes()[0].message;
  // The total must agree with its parts: 2 chapter members and 1 partner make 3.
  for (const char* part : {"共 3 位", "分會內(2):", "  • Alice Wu", "  • 林佳琪 (Kiki)",
                           "外分會夥伴(1):", "  • Tsai Hua (中山分會 - Zhongshan)"})
    EXPECT_NE(question.find(part), std::string::npos) << part << "\n" << question;

  const auto sent = records_of(sim, "referral");
  ASSERT_EQ(sent.size(), 3u) << sim.records().dump(1) << "\n" << w().state();
  // Chapter members go first in the chapter's order, and the partner from outside comes last.
  EXPECT_EQ(sent[0]["to_member"], "Alice Wu");
  EXPECT_EQ(sent[1]["to_member"], "林佳琪 (Kiki)");
  EXPECT_EQ(sent[2]["to_member"], "Tsai Hua");
  // The id tells the chosen Tsai from the other one, 74101, whom the same surname search also
  // listed.
  EXPECT_EQ(sent[2]["to_member_id"], "75101");
  EXPECT_EQ(sent[2]["to_chapter"], "中山分會 - Zhongshan");
  for (const json& slip : sent) {
    EXPECT_EQ(slip["referral_name"], name_line) << slip;
    EXPECT_EQ(slip["comments"], comments) << slip;
    EXPECT_EQ(slip["phone"], kDefaultPhone) << slip;
    // These values are expected on the partner's slip as well, although she belongs to another
    // chapter.
    EXPECT_EQ(slip["referral_type"], "INSIDE") << slip;
    EXPECT_EQ(slip["card_given"], true) << slip;
    EXPECT_EQ(slip["call_required"], true) << slip;
  }

  // All went through: the page says so per item, then the dashboard comes back.
  ASSERT_TRUE(w().has_box("完成")) << w().state();
  EXPECT_EQ(w().box_message("完成"), "✓ 已成功送出 3 筆引薦\n\n按確定回主畫面。");
  // The text is taken as it stood when the box came up, because the run page then gives way to the
  // dashboard.
  const std::string log = w().log_at_box("完成");
  for (const char* line : {"[1/3] ✓ Alice Wu", "[2/3] ✓ 林佳琪 (Kiki)", "[3/3] ✓ Tsai Hua"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("✗"), std::string::npos) << log;
  EXPECT_NE(log.find("完成:成功 3 筆,失敗 0 筆"), std::string::npos) << log;
  EXPECT_TRUE(wait_until([&] { return w().shell().pages().dashboard() != nullptr; }));
}

TEST_F(SignedInWindow, OneToOneCardRecordsEveryTickedMemberOnEachCalendarDateInOrder) {
  ASSERT_NO_FATAL_FAILURE(w().fresh_start(chapter_scenario()));
  save_referral_section(w(), kMembers, {});
  ASSERT_NO_FATAL_FAILURE(w().click("openOneToOneButton"));
  ASSERT_TRUE(wait_until([&] { return w().named<QCheckBox>(member_check("王小明")) != nullptr; }));
  // Past the opening: nobody is ticked by it.
  wait_until([] { return false; }, 400);
  EXPECT_TRUE(ticked_on_screen(w()).empty());
  ASSERT_NO_FATAL_FAILURE(w().click(member_check("林佳琪 (Kiki)")));
  ASSERT_NO_FATAL_FAILURE(w().click(member_check("王小明")));

  // Two days from the calendar by keyboard: today, then the day before.
  ASSERT_NO_FATAL_FAILURE(w().show_tab("oneToOneSideTabs", "dateGroup"));
  ASSERT_NO_FATAL_FAILURE(w().click("dateFieldButton"));
  CalendarPopup* calendar = nullptr;
  // The condition also stores the popup it finds, so calendar is set once the wait succeeds. Being
  // found is not enough: the popup has to be visible before it can take keys.
  ASSERT_TRUE(wait_until([&] {
    calendar = w().root()->findChild<CalendarPopup*>(QStringLiteral("calendarPopup"));
    return calendar && calendar->isVisible();
  }));
  // Taken from the popup and not from the clock, so the expected dates agree with the calendar
  // even if midnight passes during the test.
  const QDate today = calendar->today();
  const QDate yesterday = today.addDays(-1);
  // The focused day is looked up for each key, because an arrow key moves the focus to another day
  // widget. The lambda returns nothing, as a fatal assertion requires.
  auto key_on_focused_day = [&](Qt::Key key) {
    QWidget* day = calendar->focusWidget();
    ASSERT_NE(day, nullptr);
    QTest::keyClick(day, key);
  };
  // Space picks today, Left moves the focus back one day and Space picks that one too. On the
  // first of a month, the Left step has to cross into the month before.
  ASSERT_NO_FATAL_FAILURE(key_on_focused_day(Qt::Key_Space));
  ASSERT_NO_FATAL_FAILURE(key_on_focused_day(Qt::Key_Left));
  ASSERT_NO_FATAL_FAILURE(key_on_focused_day(Qt::Key_Space));
  auto* done = w().named<QPushButton>("calendarDone", calendar);
  ASSERT_NE(done, nullptr);
  done->setFocus();
  QTest::keyClick(done, Qt::Key_Space);
  // Yesterday comes first although today was picked first: the field lists the dates in calendar
  // order, joined by the Chinese comma.
  const std::string dates =
      utf8(yesterday.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("、") +
           today.toString(QStringLiteral("dd/MM/yyyy")));
  ASSERT_EQ(utf8(w().named<QLineEdit>("dateFieldEdit")->text()), dates);

  // The first activity topic filled the location and the outline at the opening.
  const std::string location = utf8(w().named<QComboBox>("locationCombo")->currentText());
  // Trimmed because it is compared below with the topic on the record, which carries no outer
  // blanks.
  const std::string outline = utf8(qs(plain_text(w(), "outlineEdit")).trimmed());
  ASSERT_FALSE(location.empty());
  ASSERT_FALSE(outline.empty());
  w().clear_boxes();
  ASSERT_NO_FATAL_FAILURE(w().click("oneToOneSendButton"));
  ASSERT_TRUE(ended(w())) << w().state();

  ASSERT_FALSE(w().boxes().empty());
  EXPECT_EQ(w().boxes()[0].title, "確認批次送出");
  const std::string& question = w().boxes()[0].message;
  // The literals are wrapped in std::string because a braced list in a range-for needs one common
  // type, and the last item is already a string.
  for (const std::string& part : {std::string("2 位 × 2 個日期 = 4 筆"), std::string("  • 王小明"),
                                  std::string("  • 林佳琪 (Kiki)"), "日期(2): " + dates})
    EXPECT_NE(question.find(part), std::string::npos) << part << "\n" << question;

  // People outside, dates inside; members in the chapter's order, not the order ticked.
  const std::string first = utf8(yesterday.toString(Qt::ISODate));
  const std::string second = utf8(today.toString(Qt::ISODate));
  // With 2 people and 2 dates the four records run: first person yesterday, first person today,
  // second person yesterday, second person today.
  const std::pair<std::string, std::string> order[] = {
      {"王小明", first}, {"王小明", second}, {"林佳琪 (Kiki)", first}, {"林佳琪 (Kiki)", second}};
  const auto sent = records_of(sim, "one_to_one");
  // Must be fatal: the loop below indexes four records.
  ASSERT_EQ(sent.size(), 4u) << sim.records().dump(1);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i]["met_member"], order[i].first) << i;
    EXPECT_EQ(sent[i]["date"], order[i].second) << i;
    EXPECT_EQ(sent[i]["location"], location) << i;
    EXPECT_EQ(sent[i]["topic"], outline) << i;
    EXPECT_EQ(sent[i]["inviter"], "王大明 (David Wang)") << i;
  }
  ASSERT_TRUE(w().has_box("完成")) << w().state();
  const std::string log = w().log_at_box("完成");
  for (const char* line :
       {"[1/4] ✓ 王小明", "[2/4] ✓ 王小明", "[3/4] ✓ 林佳琪 (Kiki)", "[4/4] ✓ 林佳琪 (Kiki)"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_NE(log.find("完成:成功 4 筆,失敗 0 筆"), std::string::npos) << log;
}

TEST_F(SignedInWindow, APartnerTheSearchCannotFindFailsAloneAndIsAllThatIsTickedOnTheWayBack) {
  const std::string ghost = "Ghost Partner|幽靈分會 - Nowhere";
  ASSERT_NO_FATAL_FAILURE(w().fresh_start(chapter_scenario()));
  // Saves a partner whom the simulator's other chapters do not contain, so the lookup during the
  // run has to fail while the chapter members can still be sent.
  save_referral_section(w(), kMembers, {"Chen Mei", "王小明"},
                        ConfigMap::parse(R"([{"name": "Ghost Partner", "last_name": "Ghost",
                          "first_name": "Partner", "company": "無此公司", "chapter": "幽靈分會 - Nowhere"}])"));
  // Both searches for the partner (the names, then swapped) wait for a grid that never fills.
  const testing::ScopedWaitLimit limit(w().shell().settings(), 3);
  ASSERT_NO_FATAL_FAILURE(w().click("openReferralButton"));
  // The two favourites were saved as Chen Mei, 王小明 and are expected back in the chapter's order.
  ASSERT_TRUE(wait_until([&] {
    return ticked_on_screen(w()) == std::vector<std::string>{"王小明", "Chen Mei"};
  })) << w().state();
  auto* content = w().named<QPlainTextEdit>("referralContentEdit");
  ASSERT_NE(content, nullptr);
  commit_text(content, QStringLiteral("辦公室裝修 三十坪"));
  // Return puts in the line break that divides the content: the first line becomes the referral's
  // name and the second its comments.
  QTest::keyClick(content, Qt::Key_Return);
  commit_text(content, QStringLiteral("下週可看現場"));
  ASSERT_NO_FATAL_FAILURE(w().show_tab("referralTabs", "crossReferralTab"));
  ASSERT_NO_FATAL_FAILURE(w().click("partnerCheck_" + ghost));
  w().clear_boxes();
  // The partners tab's own send button sends the members ticked on the first tab too.
  ASSERT_NO_FATAL_FAILURE(w().click("crossSendButton"));
  ASSERT_TRUE(w().run_ended()) << w().state();

  ASSERT_FALSE(w().boxes().empty());
  const std::string& question = w().boxes()[0].message;
  for (const char* part :
       {"共 3 位", "  • 王小明", "  • Chen Mei", "  • Ghost Partner (幽靈分會 - Nowhere)"})
    EXPECT_NE(question.find(part), std::string::npos) << part << "\n" << question;
  // The completion box belongs to a run without failures. With one failed item the run page stays,
  // which is why its log can still be read directly below.
  EXPECT_FALSE(w().has_box("完成"));
  const auto sent = records_of(sim, "referral");
  // The failed search must leave no record behind, and the two members sent before it keep theirs.
  ASSERT_EQ(sent.size(), 2u) << sim.records().dump(1);
  EXPECT_EQ(sent[0]["to_member"], "王小明");
  EXPECT_EQ(sent[1]["to_member"], "Chen Mei");
  for (const json& slip : sent) {
    EXPECT_EQ(slip["referral_name"], "辦公室裝修 三十坪");
    EXPECT_EQ(slip["comments"], "下週可看現場");
  }
  const std::string log = w().log_text();
  for (const char* line :
       {"[1/3] ✓ 王小明", "[2/3] ✓ Chen Mei", "[3/3] ✗ Ghost Partner\n     原因:跨分會搜尋查無結果",
        "完成:成功 2 筆,失敗 1 筆"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  ASSERT_NO_FATAL_FAILURE(w().click("backToWorkspaceButton"));
  ReferralWorkspace* again = nullptr;
  // The condition assigns the pointer and tests it in one step, so a successful wait leaves again
  // pointing at the reopened workspace.
  ASSERT_TRUE(
      wait_until([&] { return (again = w().named<ReferralWorkspace>("referralWorkspace")); }));
  // Past the opening's own ticking, which the favourites would otherwise get.
  wait_until([] { return false; }, 400);
  // The members already sent come back unticked, favourites or not, so that sending again would
  // not record them twice. Only the failed partner stays selected.
  EXPECT_TRUE(ticked_on_screen(w()).empty()) << ::testing::PrintToString(ticked_on_screen(w()));
  auto* partner = w().named<QCheckBox>("partnerCheck_" + ghost);
  ASSERT_NE(partner, nullptr);
  EXPECT_TRUE(partner->isChecked());
  // Fatal, because the next line reads element 0.
  ASSERT_EQ(again->partners().checked_partners().size(), 1u);
  EXPECT_EQ(again->partners().checked_partners()[0]["name"], "Ghost Partner");
}

}  // namespace
}  // namespace kestrano::app
