// The schedule list and its editor in the window: saving rules, paging, deleting, details, and
// a list the phone replaced while it was on screen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/localized_combobox.h"
#include "app/schedule_editor.h"
#include "app/schedule_page.h"
#include "app/schedule_runner.h"
#include "app/settings.h"
#include "app_support.h"
#include "automation/schedule_store.h"
#include "core/yaml_io.h"

namespace kestrano::app::testing {
namespace {

using automation::ScheduleEntry;

// No schedules key is set, so each test starts with an empty list. The login address matches the
// key under users, where the members, templates and partners offered by the editor are kept. Ana
// has a company and a chapter while Bo has neither, and machine_id is there to show that saving
// schedules leaves its neighbours alone.
const char* kSettings = R"(login: {email: member@example.com}
users:
  member@example.com:
    create_referral:
      members_cache: [Amy, Ben, Cy]
      templates:
      - {label: 保險}
      cross_chapter_partners:
      - {name: Ana, company: Ana Travel, chapter: 信義分會}
      - {name: Bo, company: '', chapter: ''}
    one2one:
      topics:
      - {label: 產業認識}
automation: {machine_id: m-1}
)";

class SchedulePageTest : public ::testing::Test {
 protected:
  // f is declared last but is built before this body runs. The schedule page is a sub-tab of the
  // automation tab, so the main tab is selected first.
  SchedulePageTest() {
    f.host().state().wizard_offered = true;
    f.pages().show_dashboard();
    f.pages().select_main_tab("automation");
    auto* sub = f.named<QTabWidget>("automationTabs");
    sub->setCurrentWidget(f.named<SchedulePage>("schedulePage"));
  }
  SchedulePage& page() { return *f.named<SchedulePage>("schedulePage"); }
  // Null while no editor is open, which is how the tests tell an open editor from a closed one.
  ScheduleEditor* editor() { return page().editor(); }
  template <typename T>
  T* in_editor(const char* name) {
    // Gives null instead of searching the whole window when no editor is open, so callers that
    // dereference the result need open_new() or open_schedule_editor() first.
    return editor() ? f.named<T>(name, editor()) : nullptr;
  }
  std::vector<ScheduleEntry> saved() {
    // Parses the file on disk again instead of asking Settings, so an expectation on the result
    // proves that the write reached the file.
    return automation::migrate_schedules(yaml_parse(file_text(f.config_path()))["automation"]);
  }
  ConfigMap file() { return yaml_parse(file_text(f.config_path())); }
  void write_list(const ConfigMap& list) {
    // Replaces the whole list without redrawing the page. A test that wants to see the new list
    // calls render_schedule_list() afterwards; one that wants a stale page leaves that out.
    f.settings().store().update_file([&](ConfigMap& m) { m["automation"]["schedules"] = list; });
  }
  std::string status() { return utf8(f.named<QLabel>("scheduleListStatus")->text()); }
  std::vector<std::string> summaries() {
    std::vector<std::string> out;
    // Row labels are matched by the start of their name. isVisibleTo(root) asks whether a label
    // would show if the window did, so this also works while the window itself is hidden.
    for (QLabel* l : f.root()->findChildren<QLabel*>())
      if (l->objectName().startsWith(QStringLiteral("scheduleSummary")) && l->isVisibleTo(f.root()))
        out.push_back(utf8(l->text()));
    return out;
  }
  void open_new() {
    f.named<QPushButton>("addScheduleButton")->click();
    // A fatal failure here ends this helper but not the test that called it.
    ASSERT_NE(editor(), nullptr);
  }
  void set_time(const char* text) { in_editor<QLineEdit>("scheduleTimeEdit")->setText(QString::fromUtf8(text)); }
  void save() { in_editor<QPushButton>("scheduleSaveButton")->click(); }

  ShellFixture f{kSettings};
};

TEST_F(SchedulePageTest, ANewEntrySavedUnchangedIsTheWeekdayThankYouRun) {
  EXPECT_EQ(status(), "尚無排程");
  open_new();
  save();
  EXPECT_EQ(editor(), nullptr) << "the editor closes once written";
  ASSERT_EQ(saved().size(), 1u);
  // The whole object is compared, so an extra key would fail as well as a missing one. Weekdays
  // count from 0 for Monday, so 0 to 4 are the days 一 to 五 in the summary below.
  EXPECT_EQ(saved()[0].raw, ConfigMap::parse(
      R"({"enabled": true, "time": "08:00", "weekdays": [0,1,2,3,4], "task": "thank_you_full_auto"})"));
  EXPECT_EQ(file()["automation"]["machine_id"], "m-1") << "the section's other keys stay";
  EXPECT_EQ(summaries(), std::vector<std::string>{"08:00  一 二 三 四 五  感謝函（全自動）"});
  // Dereferenced unchecked, which holds because the entry just saved is enabled and has days. The
  // expected text comes from the runner's own answer, so the test passes at whatever time of day
  // it runs.
  const std::string next = automation::format_local_minute(*f.shell().schedules().next_fire_time());
  EXPECT_EQ(status(), "共 1 筆,啟用 1 筆。下次執行:" + next);
  EXPECT_TRUE(f.shell().schedules().loop_started());
  f.pages().select_main_tab("home");
  EXPECT_EQ(utf8(f.named<QLabel>("scheduleStatus")->text()), next);
}

TEST_F(SchedulePageTest, TheEditorRefusesBadTimesAndEnabledEntriesWithoutADay) {
  // Short times are padded ("7:5" becomes 07:05) and surrounding spaces dropped. 24:00 and 07:60
  // each lie one past the range, and 0700 has no colon. The last two rows differ in the enabled
  // flag: a missing day is refused for an enabled entry and accepted for a disabled one.
  struct Case {
    const char* time;
    bool enabled;
    bool no_days;
    const char* refusal;  // null: saved
    const char* stored;
  } cases[] = {
      {"7:5", true, false, nullptr, "07:05"},
      {" 23:59 ", true, false, nullptr, "23:59"},
      {"24:00", true, false, "時間格式錯誤", nullptr},
      {"07:60", true, false, "時間格式錯誤", nullptr},
      {"0700", true, false, "時間格式錯誤", nullptr},
      {"08:00", true, true, "提醒", nullptr},
      {"08:00", false, true, nullptr, "08:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // Emptied each round so that the size check below counts just this round's entry.
    write_list(ConfigMap::array());
    f.boxes.clear();
    open_new();
    set_time(c.time);
    in_editor<QCheckBox>("scheduleEnabledCheck")->setChecked(c.enabled);
    // A new entry starts with Monday to Friday ticked, so the boxes must be cleared one by one.
    if (c.no_days)
      for (int d = 0; d < 7; ++d)
        in_editor<QCheckBox>(("weekdayCheck" + std::to_string(d)).c_str())->setChecked(false);
    save();
    if (c.refusal) {
      ASSERT_EQ(f.boxes.size(), 1u);
      EXPECT_EQ(f.boxes[0].title, c.refusal);
      EXPECT_NE(editor(), nullptr) << "the editor stays open";
      EXPECT_TRUE(saved().empty());
      editor()->reject();
      // The editor may go away only once events have run, and the next round needs page().editor()
      // to be the new one.
      wait_until([this] { return editor() == nullptr; });
    } else {
      EXPECT_TRUE(f.boxes.empty());
      ASSERT_EQ(saved().size(), 1u);
      EXPECT_EQ(saved()[0].raw["time"], c.stored);
    }
  }
}

TEST_F(SchedulePageTest, ReferralRecipientsAreSavedAndDroppedWhenTheTaskChanges) {
  // "Gone" is not in members_cache and "note" is a key the editor does not handle; both must have
  // disappeared after the save.
  write_list(ConfigMap::parse(R"([{"enabled": true, "time": "09:00", "weekdays": [0],
      "task": "create_referral", "cr_targets": ["Ben", "Gone"], "cr_template_label": "保險",
      "note": "kept by no one"}])"));
  page().render_schedule_list();
  page().open_schedule_editor(0);
  ASSERT_NE(editor(), nullptr);
  auto* count = in_editor<QLabel>("scheduleTargetCount");
  EXPECT_EQ(utf8(count->text()), "對象(1 已勾):") << "a name no longer in the list has no box";
  const QList<QCheckBox*> boxes = editor()->findChildren<QCheckBox*>();
  // Partners have no object name to look up here, so the box is found by its text, the name and
  // company joined by a slash.
  for (QCheckBox* box : boxes)
    if (box->text() == QStringLiteral("Ana / Ana Travel")) box->setChecked(true);
  // One member and one partner make 2, and the label splits the total once a partner is ticked.
  EXPECT_EQ(utf8(count->text()), "對象(2 已勾 / 分會內 1 + 外分會 1):");
  save();
  ASSERT_EQ(saved().size(), 1u);
  // A partner is stored as name, company and chapter, in that order.
  EXPECT_EQ(saved()[0].raw, ConfigMap::parse(R"({"enabled": true, "time": "09:00", "weekdays": [0],
      "task": "create_referral", "cr_targets": ["Ben"],
      "cr_cross_targets": [["Ana", "Ana Travel", "信義分會"]], "cr_template_label": "保險"})"));

  page().open_schedule_editor(0);
  in_editor<LocalizedCombobox>("scheduleTaskCombo")->set("感謝函（全自動）");
  // Called by hand so that the task change is handled whether or not set() reports it.
  in_editor<LocalizedCombobox>("scheduleTaskCombo")->on_change("感謝函（全自動）");
  save();
  // All the cr_ keys are gone, while the time, the day and the enabled flag survive the change of
  // task.
  EXPECT_EQ(saved()[0].raw, ConfigMap::parse(
      R"({"enabled": true, "time": "09:00", "weekdays": [0], "task": "thank_you_full_auto"})"));
}

TEST_F(SchedulePageTest, SevenEntriesPageByThreeAndDeletingTheLastOneStepsBack) {
  ConfigMap list = ConfigMap::array();
  // Seven entries from 00:00 to 06:00 fill pages of 3, 3 and 1. They carry no task, and the delete
  // question below shows that such an entry counts as the thank-you run.
  for (int i = 0; i < 7; ++i)
    list.push_back({{"enabled", false}, {"time", "0" + std::to_string(i) + ":00"}, {"weekdays", {0}}});
  write_list(list);
  page().render_schedule_list();
  EXPECT_EQ(summaries().size(), 3u);
  EXPECT_EQ(utf8(f.named<QLabel>("schedulePageLabel")->text()), "1 / 3");
  EXPECT_FALSE(f.named<QPushButton>("schedulePrevButton")->isEnabled());
  f.named<QPushButton>("scheduleNextButton")->click();
  f.named<QPushButton>("scheduleNextButton")->click();
  EXPECT_EQ(utf8(f.named<QLabel>("schedulePageLabel")->text()), "3 / 3");
  EXPECT_FALSE(f.named<QPushButton>("scheduleNextButton")->isEnabled());
  ASSERT_EQ(summaries().size(), 1u);
  // Set before the click, because the fixture answers the box in place of a user.
  f.answer = BoxAnswer::Yes;
  // The 6 is the entry's index in the whole list, not its row on page 3.
  f.named<QPushButton>("scheduleDeleteButton6")->click();
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].message, "刪除排程「06:00  一  感謝函（全自動）」?");
  EXPECT_EQ(saved().size(), 6u);
  // Six entries fill exactly two pages, so page 3 no longer exists and the view moves to page 2.
  EXPECT_EQ(utf8(f.named<QLabel>("schedulePageLabel")->text()), "2 / 2");
  EXPECT_EQ(status(), "共 6 筆排程,皆未啟用");
}

// Each action aims at index 0, which exists in the old list and in the new one. A range check
// would therefore let it through; the page has to notice that the entry itself is a different one.
TEST_F(SchedulePageTest, AListReplacedByThePhoneIsNotChangedByAStaleClick) {
  struct Case {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"toggle", [this] { page().toggle_schedule_enabled(0, true); }},
      {"delete", [this] { page().delete_schedule(0); }},
      {"edit", [this] { page().open_schedule_editor(0); }},
  };
  // With Yes as the answer, a delete question cannot be what stops the deletion.
  f.answer = BoxAnswer::Yes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_list(ConfigMap::parse(R"([{"enabled": false, "time": "08:00", "weekdays": [0]},
                                    {"enabled": false, "time": "09:00", "weekdays": [0]}])"));
    page().render_schedule_list();
    // Meanwhile, from the phone.
    write_list(ConfigMap::parse(R"([{"enabled": false, "time": "07:00", "weekdays": [2]}])"));
    f.boxes.clear();
    c.act();
    ASSERT_FALSE(f.boxes.empty());
    // The last box is checked because an action may have asked its own question first.
    EXPECT_EQ(f.boxes.back().message, "排程清單已更新（可能由手機變更），請再確認一次。");
    EXPECT_EQ(saved()[0].raw["time"], "07:00") << "nothing written";
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(summaries(), std::vector<std::string>{"07:00  三  感謝函（全自動）"}) << "redrawn";
  }
}

TEST_F(SchedulePageTest, TheDetailWindowShowsWhatIsMissingInRed) {
  // The entry has no cr_template_label, which is what the "not set" text below stands for.
  write_list(ConfigMap::parse(R"([{"enabled": true, "time": "08:00", "weekdays": [0, 2],
      "task": "create_referral", "cr_targets": ["Amy", "Ben"]}])"));
  page().render_schedule_list();
  f.named<QPushButton>("scheduleDetailButton0")->click();
  QWidget* window = nullptr;
  // The detail window is looked for among the top-level widgets, and the visibility check skips
  // one that was closed earlier but still exists.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("scheduleDetailWindow") && w->isVisible()) window = w;
  ASSERT_NE(window, nullptr);
  std::vector<std::string> texts;
  for (QLabel* l : window->findChildren<QLabel*>()) texts.push_back(utf8(l->text()));
  // Compares whole label texts, so a longer label that merely contains the text does not count.
  auto has = [&texts](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  EXPECT_TRUE(has("08:00  一三"));
  EXPECT_TRUE(has("(尚未設定)"));
  EXPECT_TRUE(has("對象(2 位):"));
  EXPECT_TRUE(has("Amy、Ben"));
  EXPECT_TRUE(has("下次執行:"));
  window->close();
}

}  // namespace
}  // namespace kestrano::app::testing
