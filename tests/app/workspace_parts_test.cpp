// The parts both task workspaces share: the member checklist, the cross-chapter partners and
// the stored records behind them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/cross_chapter_partners.h"
#include "app/member_checklist.h"
#include "app/workspace_records.h"
#include "app_support.h"

namespace kestrano::app {
namespace {

using testing::FakePortal;
using testing::ShellFixture;
using testing::wait_until;

// A name with spaces splits at the first run of them, and later runs shrink to one space: "Lin  Da
// Tong" gives "Lin" and "Da Tong". Without spaces, a name of several ideographs gives its first
// one as surname, while a single Latin word is all given name.
TEST(WorkspaceRecords, APartnerWithoutNamePartsGetsThemFromItsName) {
  const struct {
    const char* name;
    const char* last;
    const char* first;
  } cases[] = {
      {"Chen Mei", "Chen", "Mei"},
      {"Lin  Da  Tong", "Lin", "Da Tong"},
      {"張志明", "張", "志明"},
      {"張", "", "張"},  // one ideograph is a given name here
      {"Ana", "", "Ana"},
  };
  for (const auto& c : cases) {
    portal::CrossChapterResult result;
    result.name = c.name;
    const ConfigMap record = partner_record(result);
    EXPECT_EQ(record["last_name"], c.last) << c.name;
    EXPECT_EQ(record["first_name"], c.first) << c.name;
  }
  portal::CrossChapterResult given;
  given.name = "Chen Mei";
  // Splitting the name would give "Mei", so the result shows that a part already present wins.
  given.first_name = "Mei-Ling";
  EXPECT_EQ(partner_record(given)["first_name"], "Mei-Ling") << "the portal's own parts stay";
}

TEST(WorkspaceRecords, RecordsAreFoundByLabelAndPartnersByTheirKey) {
  // The first record has an empty label, so it is known by its referral_name instead.
  const ConfigMap templates = ConfigMap::parse(
      R"([{"label": "", "referral_name": "甲"}, {"label": "乙", "referral_name": "x"},
          {"label": "乙", "referral_name": "y"}])");
  const ConfigMap replaced =
      replace_or_append(templates, {{"label", "乙"}, {"referral_name", "新"}}, "乙", template_label);
  ASSERT_EQ(replaced.size(), 3u);
  EXPECT_EQ(replaced[1]["referral_name"], "新");  // the first of two equal labels
  EXPECT_EQ(replaced[2]["referral_name"], "y");
  // No record is labelled "丙", so the new one is appended and three become four.
  EXPECT_EQ(replace_or_append(templates, {{"referral_name", "丙"}}, "丙", template_label).size(), 4u);
  EXPECT_EQ(template_label(templates[0]), "甲");
  // A hand-edited list with one partner twice loads it once.
  const auto partners = unique_partners(ConfigMap::parse(
      R"([{"name": "A", "company": "c", "chapter": "x"}, {"name": "A", "company": "c", "chapter": "x",
          "row_id": "2"}, {"name": "A", "company": "c", "chapter": "y"}])"));
  // Name, company and chapter together tell partners apart. The second entry differs only in
  // row_id and is dropped; the third has another chapter and stays.
  EXPECT_EQ(partners.size(), 2u);
  // The location is trimmed before it is added, and one already listed is not added again.
  EXPECT_EQ(with_location(ConfigMap::parse(R"(["a"])"), " b "), ConfigMap::parse(R"(["a", "b"])"));
  EXPECT_EQ(with_location(ConfigMap::parse(R"(["a"])"), "a"), ConfigMap::parse(R"(["a"])"));
}

TEST(MemberChecklist, SearchHidesRowsButKeepsTicksAndSelectAllReachesHiddenOnes) {
  testing::qapp();
  MemberChecklist list;
  list.set_members({"王小明", "Chen Mei", "張志明", "chen hao"}, {"張志明"});
  // Favourites come first on screen and the others keep their given order. checked() below reports
  // in the given order instead.
  EXPECT_EQ(list.shown(), (std::vector<std::string>{"張志明", "王小明", "Chen Mei", "chen hao"}));
  list.set_checked("王小明", true);
  // The pointer is kept to compare after the search: filtering must hide rows, not replace their
  // widgets.
  QCheckBox* box = list.findChild<QCheckBox*>(QStringLiteral("memberCheck_Chen Mei"));
  ASSERT_NE(box, nullptr);
  // The search ignores case and surrounding spaces, so it matches both "Chen Mei" and "chen hao".
  list.set_search(" CHEN ");
  EXPECT_EQ(list.shown(), (std::vector<std::string>{"Chen Mei", "chen hao"}));
  EXPECT_EQ(list.findChild<QCheckBox*>(QStringLiteral("memberCheck_Chen Mei")), box)
      << "a keystroke rebuilt the rows";
  list.select_all();
  list.set_search("");
  EXPECT_EQ(list.checked(), (std::vector<std::string>{"王小明", "Chen Mei", "張志明", "chen hao"}));
  list.set_search("nobody");
  EXPECT_TRUE(list.shown().empty());
  // The list is never shown in this test, so isVisible() would be false for any child;
  // isVisibleTo() tells whether the label would appear along with its parent.
  EXPECT_TRUE(list.findChild<QLabel*>(QStringLiteral("memberNoMatch"))->isVisibleTo(&list));
  list.clear_all();
  EXPECT_TRUE(list.checked().empty());
}

TEST(MemberChecklist, AutomaticTicksAreTheFavouritesOrEveryone) {
  testing::qapp();
  MemberChecklist list;
  // "Z" is a favourite but not a member, so it gets no row and no tick.
  list.set_members({"A", "B", "C"}, {"C", "Z"});
  list.auto_select();
  EXPECT_EQ(list.checked(), std::vector<std::string>{"C"});
  list.set_members({"A", "B"}, {"Z"});  // ticks of names still listed stay
  // "C" was the only tick and is no longer a member, so its tick goes with it.
  EXPECT_TRUE(list.checked().empty());
  // None of the favourites is listed now, so everyone is ticked.
  list.auto_select();
  EXPECT_EQ(list.checked(), (std::vector<std::string>{"A", "B"}));
}

class PartnersFixture : public ::testing::Test {
 protected:
  // The saved partners go into the settings text, so the shell starts with them already stored. It
  // also takes the portal, which must therefore be declared before it.
  PartnersFixture()
      : f("login: {email: m@example.com}\nusers:\n  m@example.com:\n    create_referral:\n"
          "      cross_chapter_partners: " + std::string(saved) + "\n",
          portal) {
    f.sign_in(*portal);
  }
  CrossChapterPartners& tab(CrossChapterPartners::Mode mode) {
    // The new widget replaces the previous one, so a reference from an earlier call is dangling
    // afterwards.
    widget = std::make_unique<CrossChapterPartners>(f.host(), mode);
    return *widget;
  }
  std::vector<std::string> headers() {
    std::vector<std::string> out;
    // Chapter headings are recognised by their pin sign. Their order is that of the widget tree,
    // not of positions on the screen.
    for (QLabel* label : widget->findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("📍"))) out.push_back(utf8(label->text()));
    return out;
  }

  // Eight partners with their chapters interleaved: three each in 乙 and 甲, one in 丙 and one
  // without a chapter. N1 is stored last, yet its group is expected before 丙, so storage order
  // cannot explain the result.
  static constexpr const char* saved =
      R"([{name: B1, chapter: 乙分會}, {name: A1, chapter: 甲分會}, {name: C1, chapter: 丙分會},
          {name: A2, chapter: 甲分會}, {name: B2, chapter: 乙分會}, {name: A3, chapter: 甲分會},
          {name: B3, chapter: 乙分會}, {name: N1}])";
  std::shared_ptr<FakePortal> portal = std::make_shared<FakePortal>();
  ShellFixture f;
  // Declared after the shell so that it is destroyed first, while the host it was built on still
  // exists.
  std::unique_ptr<CrossChapterPartners> widget;
};

TEST_F(PartnersFixture, ChaptersAreGroupedLargestFirstThenByName) {
  tab(CrossChapterPartners::Mode::referral);
  // Ties go by the chapter's text: 乙 (U+4E59) before 甲 (U+7532), "(" before 丙.
  EXPECT_EQ(headers(), (std::vector<std::string>{"📍 乙分會(3 位)", "📍 甲分會(3 位)",
                                                 "📍 (未填分會)(1 位)", "📍 丙分會(1 位)"}));
}

TEST_F(PartnersFixture, AResultIsAddedOnceWhetherTwiceOrTickedTwice) {
  CrossChapterPartners& partners = tab(CrossChapterPartners::Mode::one_to_one);
  portal::CrossChapterResult ana;
  ana.name = "Lopez Ana";
  ana.company = "Ana Travel";
  ana.chapter = "信義分會";
  // The same person twice, as two rows of one search.
  f.host().state().cross_search.results = {ana, ana};
  partners.render_cross_search_results();
  partners.cr_cross_save_one(ana);
  partners.cr_cross_save_one(ana);
  EXPECT_EQ(f.boxes.back().title, "已存在");
  // Eight stored partners plus one: the second save only reports that she exists.
  EXPECT_EQ(partners.partners().size(), 9u);
  const ConfigMap stored = f.settings().create_referral()["cross_chapter_partners"];
  EXPECT_EQ(stored.size(), 9u);
  EXPECT_EQ(stored[8]["last_name"], "Lopez");  // filled from the name when the portal gave none

  portal::CrossChapterResult mei;
  mei.name = "Chen Mei";
  f.host().state().cross_search.results = {mei, mei};
  partners.render_cross_search_results();
  // The tick boxes exist only after rendering. They are found by the prefix of their names, which
  // covers both rows.
  for (QCheckBox* tick : widget->findChildren<QCheckBox*>())
    if (tick->objectName().startsWith(QStringLiteral("crossResultCheck_"))) tick->setChecked(true);
  partners.cr_cross_save_checked();
  EXPECT_EQ(partners.partners().size(), 10u);
  EXPECT_EQ(f.boxes.back().message, "新增 1 位外分會夥伴");
}

TEST_F(PartnersFixture, ASearchWithoutAnyCriterionOrWithoutABrowserSaysWhy) {
  // Undoes the fixture's sign-in. The missing field is still reported first, and the missing
  // browser only once a surname is entered.
  f.portal().sign_out();
  CrossChapterPartners& partners = tab(CrossChapterPartners::Mode::referral);
  partners.cr_cross_search();
  EXPECT_EQ(f.boxes.back().title, "缺欄位");
  widget->findChild<QLineEdit*>(QStringLiteral("crossLastNameEdit"))->setText(QStringLiteral("Chen"));
  partners.cr_cross_search();
  EXPECT_EQ(f.boxes.back().message, "尚未開瀏覽器連線。請回主畫面按「開連線 / 登入」。");
  EXPECT_EQ(portal->searches().size(), 0u);
}

TEST_F(PartnersFixture, ASearchRunsInTheReferralFormAndReturnRunsItToo) {
  {
    // The search reads these results from another thread, so they are set under the lock. The
    // inner block releases it before the search starts.
    auto lock = portal->lock();
    portal::CrossChapterResult mei;
    mei.name = "Chen Mei";
    mei.chapter = "大安分會";
    portal->cross_chapter_results = {mei};
  }
  tab(CrossChapterPartners::Mode::one_to_one);
  auto* surname = widget->findChild<QLineEdit*>(QStringLiteral("crossLastNameEdit"));
  surname->setText(QStringLiteral(" Chen "));
  emit surname->returnPressed();
  ASSERT_TRUE(wait_until([&] { return !portal->searches().empty(); }));
  EXPECT_EQ(portal->searches()[0].last_name, "Chen");
  // The tab is in one-to-one mode, yet the search goes through the referral form.
  EXPECT_EQ(portal->searches()[0].source, "referral");
  // The portal notes a search before its results reach the screen, so the button needs its own
  // wait.
  ASSERT_TRUE(wait_until([&] { return widget->findChild<QPushButton*>(QStringLiteral("crossAddButton_0")); }));
}

// Searching the portal brings Chrome forward: the window comes back for the answer, found or not.
TEST_F(PartnersFixture, ASearchBringsTheWindowBack) {
  const char* errors[] = {"", "browser gone"};
  for (const char* error : errors) {
    SCOPED_TRACE(*error ? "failed" : "found");
    {
      auto lock = portal->lock();
      portal->search_error = error;
    }
    tab(CrossChapterPartners::Mode::referral);
    f.root()->show();
    QTest::qWait(50);
    f.root()->showMinimized();
    ASSERT_TRUE(wait_until([&] { return f.root()->isMinimized(); }));
    // The fake portal keeps the searches of both passes, so the second one has to wait for a
    // further entry.
    const std::size_t before = portal->searches().size();
    widget->findChild<QLineEdit*>(QStringLiteral("crossLastNameEdit"))->setText("Chen");
    widget->cr_cross_search();
    // The window is judged only after the search has reached the portal, in the failing pass as
    // well.
    ASSERT_TRUE(wait_until([&] { return portal->searches().size() > before; }));
    EXPECT_TRUE(wait_until([&] { return !f.root()->isMinimized() && f.root()->isVisible(); }));
  }
}

}  // namespace
}  // namespace kestrano::app
