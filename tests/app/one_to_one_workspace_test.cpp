// The one-to-one workspace on the fake portal: the items of each person and date, the topic
// choice and its language, the remembered locations and the checks before sending.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "app/cross_chapter_partners.h"
#include "app/date_field.h"
#include "app/localized_combobox.h"
#include "app/member_checklist.h"
#include "app/one_to_one_workspace.h"
#include "app_support.h"
#include "i18n/translator.h"

namespace kestrano::app {
namespace {

using nlohmann::json;
using testing::FakePortal;
using testing::ShellFixture;
using testing::wait_until;

// The tests rely on these entries. 產業認識 shares its name with a preset, so its own location and
// text must show instead; Lopez Ana is the one partner from another chapter; 我家客廳 is the one
// remembered location, so a newly typed one must come after it.
const char* kSettings = R"(login: {email: m@example.com}
users:
  m@example.com:
    create_referral:
      members_cache: [王小明, Chen Mei, 張志明]
      cross_chapter_partners:
      - {name: Lopez Ana, first_name: Lopez, last_name: Ana, company: Ana Travel, chapter: 信義分會}
    one2one:
      topics:
      - {label: 產業認識, location: 我家客廳, topic: 我的版本, tips: 我的提示}
      locations: [我家客廳]
)";

class OneToOneFixture : public ::testing::Test {
 protected:
  // The Yes lets o2o_submit_batch get past its question and send without a user.
  OneToOneFixture() : f(kSettings, portal) {
    f.sign_in(*portal);
    f.answer = BoxAnswer::Yes;
  }
  // The reference holds only until a submit puts the run page in place of the workspace, so a test
  // that opens it again needs the new one.
  OneToOneWorkspace& open() {
    f.pages().open_workspace("one_to_one");
    return *f.screen<OneToOneWorkspace>();
  }
  // Gives the items of the latest batch. If none arrives within two seconds it returns an empty
  // array, so the caller's size check fails instead of back() being called on an empty list.
  json sent_items() {
    if (!wait_until([&] { return !portal->batches().empty(); }, 2000)) return json::array();
    return portal->batches().back().items;
  }
  std::string location() { return utf8(f.named<QComboBox>("locationCombo")->currentText()); }
  std::string outline() { return utf8(f.named<QPlainTextEdit>("outlineEdit")->toPlainText()); }

  // Declared before f, whose constructor takes it: members are built in the order of their
  // declaration.
  std::shared_ptr<FakePortal> portal = std::make_shared<FakePortal>();
  ShellFixture f;
};

TEST_F(OneToOneFixture, EveryPersonOnEveryDateInOrderWithTheCountInTheQuestion) {
  OneToOneWorkspace& ws = open();
  EXPECT_TRUE(ws.members().checked().empty()) << "nobody is ticked at first";
  ws.members().set_checked("王小明", true);
  ws.members().set_checked("張志明", true);
  ws.partners().set_partner_checked({"Lopez Ana", "Ana Travel", "信義分會"}, true);
  // The later date stands first on purpose: the items must keep the typed order, not a sorted one.
  ws.set_dates("02/03/2026、01/03/2026");
  ws.o2o_submit_batch();
  ASSERT_FALSE(f.boxes.empty());
  EXPECT_NE(f.boxes.front().message.find("3 位 × 2 個日期 = 6 筆"), std::string::npos)
      << f.boxes.front().message;
  const json items = sent_items();
  ASSERT_EQ(items.size(), 6u);
  // People form the outer loop and dates the inner one, with members before partners. Lopez Ana is
  // third, so her items start at 2 × 2 = 4, the index checked for the chapter fields below.
  const std::pair<const char*, const char*> order[] = {
      {"王小明", "02/03/2026"}, {"王小明", "01/03/2026"}, {"張志明", "02/03/2026"},
      {"張志明", "01/03/2026"}, {"Lopez Ana", "02/03/2026"}, {"Lopez Ana", "01/03/2026"}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i]["to_member"], order[i].first) << i;
    EXPECT_EQ(items[i]["date"], order[i].second) << i;
  }
  // The saved topic of that name wins over the built-in one.
  EXPECT_EQ(items[0]["location"], "我家客廳");
  EXPECT_EQ(items[0]["topic"], "我的版本");
  EXPECT_EQ(items[4]["is_cross_chapter"], true);
  EXPECT_EQ(items[4]["cc_chapter"], "信義分會");
}

TEST_F(OneToOneFixture, OnlyPartnersWithEmptyFieldsTakeTheDefaultsAndWriteThemBack) {
  OneToOneWorkspace& ws = open();
  ws.partners().set_meeting_details("", "");
  ws.partners().set_partner_checked({"Lopez Ana", "Ana Travel", "信義分會"}, true);
  // An empty outline is no obstacle here because no member is ticked; with a member ticked it is
  // refused, as the next test shows.
  f.named<QPlainTextEdit>("outlineEdit")->clear();
  // A QPointer turns null when its widget is deleted, so a workspace replaced too early fails the
  // check below instead of leaving a dangling pointer.
  const QPointer<QComboBox> location_field = f.named<QComboBox>("crossLocationCombo");
  ws.o2o_submit_batch();
  // The run page replaces the workspace once the event loop turns; the field is read before.
  ASSERT_TRUE(location_field);
  EXPECT_EQ(utf8(location_field->currentText()), "雙方約定地點");
  const json items = sent_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["location"], "雙方約定地點");
  EXPECT_EQ(items[0]["topic"], "交流彼此業務、合作機會與引薦需求");
  // Without dates a person still gets one item, with an empty date.
  EXPECT_EQ(items[0]["date"], "");
}

TEST_F(OneToOneFixture, RefusalsComeBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    bool ticked;
    std::string outline, dates;
    std::string title;
  };
  // Each row breaks a single rule, so its box can come from no other check. April has 30 days,
  // which makes the 31st impossible.
  const Case cases[] = {
      {"nobody ticked", false, "大綱", "", "提醒"},
      {"no outline", true, "", "", "提醒"},
      {"an impossible date", true, "大綱", "31/04/2026", "日期錯誤"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.boxes.clear();
    OneToOneWorkspace& ws = open();
    if (c.ticked) ws.members().set_checked("王小明", true);
    f.named<QPlainTextEdit>("outlineEdit")->setPlainText(QString::fromStdString(c.outline));
    ws.set_dates(c.dates);
    ws.o2o_submit_batch();
    // Exactly one box means the refusal was not followed by the sending question, which the
    // fixture would have answered with Yes.
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].title, c.title);
  }
  // Gives a send started by mistake time to reach the portal; an immediate check could pass too
  // early.
  QTest::qWait(30);
  EXPECT_TRUE(portal->batches().empty());
}

TEST_F(OneToOneFixture, TheSavedTopicShadowsItsPresetAndAPresetFollowsTheLanguageUntilEdited) {
  OneToOneWorkspace& ws = open();
  auto* choice = f.named<LocalizedCombobox>("topicChoiceCombo");
  const auto& values = choice->values();
  EXPECT_EQ(std::count(values.begin(), values.end(), "產業認識"), 1);
  EXPECT_EQ(values.front(), "產業認識");
  i18n::set_locale("en");
  // The topic is chosen by its Chinese source text even while the screen shows English.
  ws.set_topic_choice("深度認識");
  EXPECT_EQ(location(), "Quiet café");
  // Only the location is edited, so the outline and tips must still follow the switch to Filipino.
  f.named<QComboBox>("locationCombo")->setEditText(QStringLiteral("Our office"));
  i18n::set_locale("fil");
  refresh_all_windows();
  EXPECT_EQ(location(), "Our office") << "an edited location changed";
  EXPECT_EQ(outline().rfind("Ibahagi ang kuwento", 0), 0u) << outline();
  EXPECT_NE(utf8(f.named<QLabel>("tipsLabel")->text()).find("Bakit ka nagsimula"), std::string::npos);
  // The locale is shared by the whole process, and other tests compare Chinese texts.
  i18n::set_locale("zh_TW");
  refresh_all_windows();
}

TEST_F(OneToOneFixture, ALocationTypedForASubmitIsOfferedNextTime) {
  OneToOneWorkspace& ws = open();
  ws.members().set_checked("王小明", true);
  f.named<QComboBox>("locationCombo")->setEditText(QStringLiteral("新開的咖啡店"));
  ws.o2o_submit_batch();
  ASSERT_EQ(sent_items().size(), 1u);
  ASSERT_TRUE(wait_until([&] { return !f.portal().busy(); }));
  // The new location is appended and the old one stays first.
  EXPECT_EQ(f.settings().one2one()["locations"], ConfigMap::parse(R"(["我家客廳", "新開的咖啡店"])"));
  open();
  EXPECT_GE(f.named<QComboBox>("locationCombo")->findText(QStringLiteral("新開的咖啡店")), 0);
}

}  // namespace
}  // namespace kestrano::app
