/*
 * Checks how one schedule entry moves between a settings map, its typed fields, an identity string
 * and a display line. Entries mostly start as YAML text in entry_from_yaml, so a value passes
 * through the real YAML reader before from_map sees it. The reading tests pin how bad values
 * degrade, the writing tests which keys entry_to_map emits and that its output reads back. The
 * entries are local to their tests; the summary tests also depend on the current locale, which
 * SourceLocaleTest stands behind.
 */
#include "automation/schedule_entry.h"

#include <gtest/gtest.h>

#include "core/yaml_io.h"
#include "locale_fixture.h"

namespace kestrano::automation {
namespace {

ScheduleEntry entry_from_yaml(const char* yaml) {
  return ScheduleEntry::from_map(yaml_parse(yaml));
}

struct TimeCase {
  const char* text;
  std::optional<TimeOfDay> expected;
};

// Fields are read as numbers, not as a fixed-width pattern: "008:05" and "8:5" both give 8:05,
// while hour 24 and minute 60 sit just past the range. Signs and surrounding spaces are refused
// although common integer parsers accept some of them, and "99999999999:00" holds an hour too
// large for a 32-bit int, which must be refused and not wrapped.
TEST(ParseScheduleTime, AcceptsOnlyTwoWholeNumbersAroundOneColon) {
  const TimeCase cases[] = {
      {"08:00", TimeOfDay{8, 0}},   {"8:5", TimeOfDay{8, 5}},    {"0:0", TimeOfDay{0, 0}},
      {"23:59", TimeOfDay{23, 59}}, {"008:05", TimeOfDay{8, 5}}, {"0800", std::nullopt},
      {"25:00", std::nullopt},      {"24:00", std::nullopt},     {"08:75", std::nullopt},
      {"08:60", std::nullopt},      {"-1:00", std::nullopt},     {"+8:00", std::nullopt},
      {" 8:00x", std::nullopt},     {" 8:00", std::nullopt},     {"8:00 ", std::nullopt},
      {"8:00:00", std::nullopt},    {"8:", std::nullopt},        {":30", std::nullopt},
      {"", std::nullopt},           {"a:b", std::nullopt},       {"99999999999:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_schedule_time(c.text), c.expected) << c.text;
}

TEST(ParseScheduleTime, FormatsWithTwoDigits) {
  EXPECT_EQ(format_schedule_time({7, 5}), "07:05");
  EXPECT_EQ(format_schedule_time({23, 59}), "23:59");
}

TEST(ScheduleEntry, AbsentKeysTakeTheirDefaults) {
  const ScheduleEntry e = ScheduleEntry::from_map(ConfigMap::object());
  EXPECT_FALSE(e.enabled);
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the comma
  // inside the braces.
  EXPECT_EQ(e.time, (TimeOfDay{8, 0}));
  // The default fills only the parsed time. The text stays empty, so an absent key can still be
  // told from a stored "08:00".
  EXPECT_EQ(e.time_text, "");
  EXPECT_TRUE(e.weekdays.empty());
  EXPECT_EQ(e.task, TASK_THANK_YOU);
  EXPECT_EQ(e.id, "");
}

TEST(ScheduleEntry, ReadsEveryKeyAndKeepsTheStoredMap) {
  const char* yaml = R"(enabled: true
time: "7:30"
weekdays: [4, 0, 2]
task: create_referral
o2o_targets: [Ana]
o2o_topic_label: Coffee
cr_targets: [Ben, Cy]
cr_cross_targets:
  - [Dee, Acme, North]
cr_template_label: Short
id: morning
note: kept
)";
  const ScheduleEntry e = entry_from_yaml(yaml);
  EXPECT_TRUE(e.enabled);
  EXPECT_EQ(e.time, (TimeOfDay{7, 30}));
  EXPECT_EQ(e.time_text, "7:30");
  // The stored list [4, 0, 2] comes back sorted.
  EXPECT_EQ(e.weekdays, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(e.task, TASK_REFERRAL);
  EXPECT_EQ(e.o2o_targets, std::vector<std::string>{"Ana"});
  EXPECT_EQ(e.o2o_topic_label, "Coffee");
  EXPECT_EQ(e.cr_targets, (std::vector<std::string>{"Ben", "Cy"}));
  EXPECT_EQ(e.cr_cross_targets, (std::vector<PartnerKey>{{"Dee", "Acme", "North"}}));
  EXPECT_EQ(e.cr_template_label, "Short");
  EXPECT_EQ(e.id, "morning");
  // raw is the map as read: it keeps the unknown key "note" and the unsorted weekday order that
  // the typed fields lose.
  EXPECT_EQ(e.raw, yaml_parse(yaml));
}

TEST(ScheduleEntry, WrongTypesReadAsAbsent) {
  // Each value has a YAML type other than the one its key needs: a quoted "yes" is text, 800 a
  // number. The results match those for absent keys, so time: 800 gives 8:00 and not an empty
  // time.
  const ScheduleEntry e = entry_from_yaml(R"(enabled: "yes"
time: 800
weekdays: "0,1"
task: 3
o2o_targets: Ana
o2o_topic_label: [x]
cr_targets: {a: 1}
cr_cross_targets: Dee
cr_template_label: 5
id: 12
)");
  EXPECT_FALSE(e.enabled);
  EXPECT_EQ(e.time, (TimeOfDay{8, 0}));
  EXPECT_EQ(e.time_text, "");
  EXPECT_TRUE(e.weekdays.empty());
  EXPECT_EQ(e.task, TASK_THANK_YOU);
  EXPECT_TRUE(e.o2o_targets.empty());
  EXPECT_EQ(e.o2o_topic_label, "");
  EXPECT_TRUE(e.cr_targets.empty());
  EXPECT_TRUE(e.cr_cross_targets.empty());
  EXPECT_EQ(e.cr_template_label, "");
  EXPECT_EQ(e.id, "");
}

TEST(ScheduleEntry, KeepsOnlyValidWeekdaysAndPartnerTriples) {
  // Weekdays must be whole numbers from 0 to 6. Here 8, -1 and 7 are out of range, 8.5 is a
  // fraction, "1" is text and true is a boolean; 6, 0, 2 and the second 0 remain, which sort and
  // merge to 0, 2, 6.
  const ScheduleEntry e = entry_from_yaml(R"(weekdays: [6, 0, 8, -1, 8.5, "1", true, 2, 0, 7]
o2o_targets: [Ana, 3, Ben]
cr_cross_targets:
  - [Dee, Acme, North]
  - [Eve, Acme]
  - [Fay, Acme, 3]
  - [Gus, Acme, South, extra]
  - Hal
  - [Ivy, Beta, West]
)");
  EXPECT_EQ(e.weekdays, (std::vector<int>{0, 2, 6}));
  EXPECT_EQ(e.o2o_targets, (std::vector<std::string>{"Ana", "Ben"}));
  // A partner is kept when it is a list of exactly three texts. Eve has two, Fay a number in third
  // place, Gus four, and Hal is no list; one bad item does not cost the good ones around it.
  EXPECT_EQ(e.cr_cross_targets,
            (std::vector<PartnerKey>{{"Dee", "Acme", "North"}, {"Ivy", "Beta", "West"}}));
}

TEST(ScheduleEntry, ATimeThatIsNotATimeNeverFires) {
  const ScheduleEntry e = entry_from_yaml("time: '25:00'\n");
  // Text was given, so the 8:00 default must not step in: an entry with a mistyped time would
  // otherwise run at an hour nobody chose.
  EXPECT_EQ(e.time, std::nullopt);
  EXPECT_EQ(e.time_text, "25:00");
}

TEST(EntryToMap, WritesTheEditorsKeysPerTaskAndNothingElse) {
  // The entry carries the fields of both batch tasks at once, so each case also shows that the
  // other task's keys, the id and the unknown note are left out.
  ScheduleEntry e = entry_from_yaml(R"(enabled: true
time: "7:5"
weekdays: [3, 1]
o2o_targets: [Ana]
o2o_topic_label: Coffee
cr_targets: [Ben]
cr_cross_targets: [[Dee, Acme, North]]
cr_template_label: Short
id: morning
note: old
)");
  struct Case {
    const char* task;
    const char* expected;
  };
  // The comparison is on dumped text, so key order counts as well as content. The time "7:5" is
  // written as "07:05" and the weekdays [3, 1] as [1,3].
  const Case cases[] = {
      {TASK_THANK_YOU,
       R"({"enabled":true,"time":"07:05","weekdays":[1,3],"task":"thank_you_full_auto"})"},
      {TASK_ONE_TO_ONE, R"({"enabled":true,"time":"07:05","weekdays":[1,3],"task":"one_to_one",)"
                        R"("o2o_targets":["Ana"],"o2o_topic_label":"Coffee"})"},
      {TASK_REFERRAL, R"({"enabled":true,"time":"07:05","weekdays":[1,3],"task":"create_referral",)"
                      R"("cr_targets":["Ben"],"cr_cross_targets":[["Dee","Acme","North"]],)"
                      R"("cr_template_label":"Short"})"},
  };
  for (const auto& c : cases) {
    e.task = c.task;
    EXPECT_EQ(entry_to_map(e).dump(), c.expected) << c.task;
  }
}

TEST(EntryToMap, ReadsBackAsTheSameEntry) {
  ScheduleEntry e;
  e.enabled = true;
  e.time = TimeOfDay{21, 0};
  e.weekdays = {5, 6};
  e.task = TASK_REFERRAL;
  e.cr_targets = {"Ben"};
  e.cr_cross_targets = {{"Dee", "Acme", "North"}};
  e.cr_template_label = "Short";
  // Going through YAML text also tests quoting: if "21:00" came back as anything but text,
  // from_map would treat it as absent and give 8:00.
  const ScheduleEntry back = ScheduleEntry::from_map(yaml_parse(yaml_emit(entry_to_map(e))));
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.time, (TimeOfDay{21, 0}));
  // time_text was never set on e, so this text can only come from formatting time.
  EXPECT_EQ(back.time_text, "21:00");
  EXPECT_EQ(back.weekdays, (std::vector<int>{5, 6}));
  EXPECT_EQ(back.cr_cross_targets, e.cr_cross_targets);
  EXPECT_EQ(back.cr_template_label, "Short");
}

TEST(EntryToMap, KeepsATimeThatDoesNotParse) {
  const ScheduleEntry e = entry_from_yaml("enabled: true\ntime: '25:00'\nweekdays: [0]\n");
  // The parsed time is empty here, so the writer has to fall back to time_text; otherwise saving
  // would lose what was typed.
  EXPECT_EQ(entry_to_map(e)["time"], "25:00");
}

TEST(EntryIdentity, IsTheIdWhenSet) {
  EXPECT_EQ(entry_identity(entry_from_yaml("id: morning\ntime: '08:00'\n")), "morning");
  // An empty id counts as no id, and the identity then comes from the content.
  EXPECT_NE(entry_identity(entry_from_yaml("id: ''\ntime: '08:00'\n")), "");
}

TEST(EntryIdentity, IgnoresEnabledAndKeyOrderButNotContent) {
  const std::string base =
      entry_identity(entry_from_yaml("enabled: true\ntime: '08:00'\nweekdays: [0, 1]\n"));
  // Two characters of "h:" plus sixteen hex digits. The digit check below starts at index 2 to
  // skip the prefix.
  EXPECT_EQ(base.size(), 18u);
  EXPECT_EQ(base.rfind("h:", 0), 0u);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef", 2), std::string::npos);
  EXPECT_EQ(entry_identity(entry_from_yaml("enabled: false\ntime: '08:00'\nweekdays: [0, 1]\n")),
            base);
  // Both differences at once: enabled is missing and the other keys are in reverse order.
  EXPECT_EQ(entry_identity(entry_from_yaml("weekdays: [0, 1]\ntime: '08:00'\n")), base);
  EXPECT_NE(entry_identity(entry_from_yaml("enabled: true\ntime: '08:01'\nweekdays: [0, 1]\n")),
            base);
  // from_map sorts both lists to 0, 1, yet the identities differ, so the identity follows the
  // stored map and not the parsed weekdays.
  EXPECT_NE(entry_identity(entry_from_yaml("enabled: true\ntime: '08:00'\nweekdays: [1, 0]\n")),
            base);
}

TEST(EntryIdentity, SurvivesInvalidUtf8InTheStoredMap) {
  // The byte C3 opens a two-byte UTF-8 sequence that never ends. The identity must still come out
  // in its 18-character form.
  ConfigMap raw = {{"time", "08:00"}, {"o2o_topic_label", std::string("caf\xC3", 4)}};
  EXPECT_EQ(entry_identity(ScheduleEntry::from_map(raw)).size(), 18u);
}

TEST(MigrateSchedules, PicksTheListOrTheOlderSingleEntry) {
  struct Case {
    const char* section;
    std::vector<std::string> times;  // of the entries found
  };
  // A "schedules" list wins even when empty, so deleting the last entry does not bring the older
  // one back. A "schedules" that is no list falls through to "schedule", which in turn yields
  // nothing when it is empty or not a map.
  const Case cases[] = {
      {"{}", {}},
      {"null", {}},
      {"[1, 2]", {}},
      {R"({"schedules": [{"time": "07:00"}, {"time": "09:00"}]})", {"07:00", "09:00"}},
      {R"({"schedules": [], "schedule": {"time": "07:00"}})", {}},
      {R"({"schedules": "x", "schedule": {"time": "07:00"}})", {"07:00"}},
      {R"({"schedule": {"time": "06:00"}})", {"06:00"}},
      {R"({"schedule": {}})", {}},
      {R"({"schedule": ["06:00"]})", {}},
      {R"({"machine_id": "m1"})", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> times;
    for (const auto& e : migrate_schedules(ConfigMap::parse(c.section)))
      times.push_back(e.time_text);
    EXPECT_EQ(times, c.times) << c.section;
  }
}

// TEST_F takes the suite name from the fixture class, so this gives the summary tests their own
// name over the shared fixture.
class SummarizeSchedule : public SourceLocaleTest {};

TEST_F(SummarizeSchedule, LinesPerTask) {
  struct Case {
    const char* yaml;
    const char* expected;
  };
  // The time is shown as stored, so "7:5" stays unpadded and "25:00" still appears; only an absent
  // one becomes dashes. The referral count adds both target lists, 2 + 1 = 3, and the
  // cross-chapter part disappears when there are none. An unknown task shows its raw name.
  const Case cases[] = {
      {"enabled: true\ntime: '08:00'\nweekdays: [0, 1, 2, 3, 4]\ntask: thank_you_full_auto\n",
       "08:00  一 二 三 四 五  感謝函（全自動）"},
      {"time: '7:5'\nweekdays: [6, 5]\n", "7:5  六 日  感謝函（全自動）"},
      {"weekdays: []\n", "--:--  無星期  感謝函（全自動）"},
      {"time: '25:00'\nweekdays: [9]\n", "25:00  無星期  感謝函（全自動）"},
      {"time: '09:00'\nweekdays: [0]\ntask: one_to_one\no2o_targets: [Ana, Ben]\n"
       "o2o_topic_label: Coffee\n",
       "09:00  一  一對一（批次跟進）(2 位 / 主題:Coffee)"},
      {"time: '09:00'\nweekdays: [0]\ntask: one_to_one\n",
       "09:00  一  一對一（批次跟進）(0 位 / 主題:預設)"},
      {"time: '09:00'\nweekdays: [2]\ntask: create_referral\ncr_targets: [Ana, Ben]\n"
       "cr_cross_targets: [[Dee, Acme, North]]\ncr_template_label: Short\n",
       "09:00  三  引薦單（批次開引薦）(3 位 / 外分會 1 / 範本:Short)"},
      {"time: '09:00'\nweekdays: [2]\ntask: create_referral\ncr_targets: [Ana]\n",
       "09:00  三  引薦單（批次開引薦）(1 位 / 範本:預設)"},
      {"time: '09:00'\nweekdays: [2]\ntask: water_plants\n", "09:00  三  water_plants"},
  };
  for (const auto& c : cases) EXPECT_EQ(summarize_schedule(entry_from_yaml(c.yaml)), c.expected);
}

TEST_F(SummarizeSchedule, FollowsTheCurrentLanguageButNotTheData) {
  i18n::set_locale("en");
  // Weekday 0 is Monday, so 0 and 4 read Mon and Fri. The task name is looked up with tr, which
  // keeps the test independent of its English wording.
  EXPECT_EQ(summarize_schedule(entry_from_yaml(
                "time: '09:00'\nweekdays: [0, 4]\ntask: one_to_one\no2o_targets: [Ana]\n")),
            "09:00  Mon Fri  " + i18n::tr("一對一（批次跟進）") + " (1 people / topic: Default)")
      << "a space before the bracket in English";
  // The label contains the very word the Chinese summary uses for a default. As stored data it
  // must come through untranslated.
  EXPECT_EQ(summarize_schedule(entry_from_yaml("time: '09:00'\ntask: create_referral\n"
                                               "cr_template_label: 預設範本\n")),
            "09:00  No weekdays  " + i18n::tr("引薦單（批次開引薦）") +
                " (0 people / template: 預設範本)");
}

}  // namespace
}  // namespace kestrano::automation
