/*
 * The tests drive the traffic-light tab with a fake portal and a fake clock. Showing the dashboard
 * after sign-in starts a first fetch by itself, so tests that press the refetch button wait for
 * that one to end first. Fetched and typed figures meet in the same entry fields, from which the
 * scores and the advice are worked out.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/traffic_light.h"
#include "app_support.h"
#include "core/clock.h"

namespace kestrano::app {
namespace {

using testing::FakePortal;
using testing::ShellFixture;
using testing::wait_until;

class TrafficTab : public ::testing::Test {
 protected:
  TrafficTab() : f("login: {email: m@example.com}\n", portal) {
    // Set before the dashboard is built, so that the first fetch is already timed by the fake
    // clock.
    f.portal().set_clock(clock);
    f.sign_in(*portal);
    f.pages().show_dashboard();
  }
  TrafficLightSection& section() { return *f.pages().traffic_light(); }
  int fetches() { return portal->count("fetch_palms_stats"); }
  void switch_to_traffic() {
    // Going to another tab first makes the second call a real change of tab, even when the traffic
    // tab is already open.
    f.pages().select_main_tab("home");
    f.pages().select_main_tab("traffic");
  }
  QLineEdit* entry(const std::string& key) {
    return f.named<QLineEdit>(("trafficEntry_" + key).c_str());
  }
  QString total() { return f.named<QLabel>("trafficTotal")->text(); }

  std::shared_ptr<FakePortal> portal = std::make_shared<FakePortal>();
  ShellFixture f;
  std::shared_ptr<core::FakeClock> clock = std::make_shared<core::FakeClock>();
};

TEST_F(TrafficTab, FetchesOnBuildThenAtMostOncePerMinuteAndNeverBesideAnotherTask) {
  ASSERT_NE(f.pages().traffic_light(), nullptr);
  EXPECT_EQ(f.named<QTabWidget>("mainTabs")->indexOf(f.pages().main_tab("traffic")), 1);
  ASSERT_TRUE(wait_until([&] { return fetches() == 1; }));
  switch_to_traffic();
  // Real time passes here but the fake clock stands still, so the tab still counts as fetched less
  // than a minute ago.
  QTest::qWait(300);
  EXPECT_EQ(fetches(), 1) << "within 60 s of the last fetch";

  clock->advance(std::chrono::seconds(61));
  switch_to_traffic();
  ASSERT_TRUE(wait_until([&] { return fetches() == 2; }));

  portal->hold();
  f.portal().run([](portal::PortalClient& c) { return c.fetch_pending(); }, f.root(),
                 [](std::vector<portal::TrackingRow>) {});
  clock->advance(std::chrono::seconds(61));
  // By the clock a fetch is due again, since 61 seconds have passed, so only the held task can be
  // what stops it.
  switch_to_traffic();
  QTest::qWait(300);
  portal->release();
  ASSERT_TRUE(wait_until([&] { return !f.portal().busy(); }));
  // Waits on after the lane is free: a fetch that had been queued instead of dropped would run now
  // and raise the count to 3.
  QTest::qWait(200);
  EXPECT_EQ(fetches(), 2) << "dropped while the lane was busy";
}

TEST_F(TrafficTab, FetchedFiguresFillTheirEntriesAndRescore) {
  // The first fetch must be over before the figures change, so that what fills the entries comes
  // from the button.
  ASSERT_TRUE(wait_until([&] { return fetches() == 1 && !f.portal().busy(); }));
  {
    auto held = portal->lock();
    portal->palms = {{"tyfcb_amount", 52000}, {"attendance_pct", 95.5}};
  }
  f.named<QPushButton>("palmsRefetchButton")->click();
  ASSERT_TRUE(wait_until([&] { return entry("tyfcb_amount")->text() == "52000"; }));
  EXPECT_EQ(entry("attendance_pct")->text(), QStringLiteral("95.5"));
  EXPECT_NE(f.named<QLabel>("trafficStatus")->text().indexOf("2"), -1);
  EXPECT_EQ(portal->calls().back(), "fetch_palms_stats 6");
}

TEST_F(TrafficTab, AFetchBringsTheWindowBackToTheFront) {
  ASSERT_TRUE(wait_until([&] { return fetches() == 1 && !f.portal().busy(); }));
  f.root()->show();
  QTest::qWait(50);
  f.root()->showMinimized();
  ASSERT_TRUE(wait_until([&] { return f.root()->isMinimized(); }));
  f.named<QPushButton>("palmsRefetchButton")->click();
  ASSERT_TRUE(wait_until([&] { return fetches() == 2; }));
  EXPECT_TRUE(wait_until([&] { return !f.root()->isMinimized() && f.root()->isVisible(); }));
}

TEST_F(TrafficTab, ScoresTheStartingFiguresAndAVersionChangeKeepsSharedOnes) {
  EXPECT_EQ(total(), QStringLiteral("10/100"));
  EXPECT_EQ(f.named<LightDot>("trafficTotalLight")->light(), "gray");
  refresh_all_windows();  // a language switch keeps the scores
  EXPECT_EQ(total(), QStringLiteral("10/100"));
  EXPECT_EQ(f.named<QLabel>("trafficScore_attendance_pct")->text(), QStringLiteral("10/10"));
  entry("training_hours")->setText("5");
  entry("tyfcb_amount")->setText("1,200");
  // Text that can't be read as a figure gets a dash in place of a score.
  entry("visitors_count")->setText("nan");
  section().tl_recalculate();
  EXPECT_EQ(f.named<QLabel>("trafficScore_visitors_count")->text(), QStringLiteral("—"));

  section().apply_scoring_version("taichung_2025", "someone@else.com");
  EXPECT_EQ(section().version(), "bni_2026") << "another member's answer is dropped";
  section().apply_scoring_version("taichung_2025", " M@example.com ");
  EXPECT_EQ(section().version(), "taichung_2025");
  EXPECT_EQ(entry("training_hours")->text(), QStringLiteral("5"));
  EXPECT_EQ(entry("tyfcb_amount")->text(), QStringLiteral("1,200"));
  // This version has no attendance entry, so the lookup finds nothing. Entries that both versions
  // share keep their text as typed, comma included.
  EXPECT_EQ(entry("attendance_pct"), nullptr);
  EXPECT_FALSE(f.named<QPushButton>("versionButton_taichung_2025")->isEnabled());
  EXPECT_TRUE(f.named<QPushButton>("versionButton_bni_2026")->isEnabled());
  EXPECT_EQ(f.settings().store().user_get("traffic_light").value("scoring_version", ""),
            "taichung_2025");
}

TEST_F(TrafficTab, StepButtonsWriteTheBumpedFigure) {
  f.named<QPushButton>("trafficStep_tyfcb_amount_plus")->click();
  EXPECT_EQ(entry("tyfcb_amount")->text(), QStringLiteral("26000"));
  entry("training_hours")->setText("2.5");
  f.named<QPushButton>("trafficStep_training_hours_plus")->click();
  EXPECT_EQ(entry("training_hours")->text(), QStringLiteral("3.5"));
}

// Looks only at the main block of Han characters, so dashes and full-width punctuation don't count
// as untranslated text.
bool has_han(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  return false;
}

TEST_F(TrafficTab, StandardsAndAdviceFollowALanguageSwitchBothWays) {
  entry("training_hours")->setText("5");
  entry("one_to_one_count")->setText("7");
  section().tl_recalculate();
  auto* list = f.named<QListWidget>("trafficStandardList");
  // A row other than the first is chosen, so that a list which loses its selection on a language
  // switch is noticed.
  list->setCurrentRow(2);
  auto texts = [&] {
    std::vector<QString> all;
    for (int i = 0; i < list->count(); ++i) all.push_back(list->item(i)->text());
    for (const char* name : {"trafficStandardTitle", "trafficStandardText", "trafficTotalAdvice",
                             "trafficAdvice_training_hours", "trafficAdvice_one_to_one_count",
                             "trafficAdvice_attendance_pct", "trafficAdvice_visitors_count",
                             "trafficAdviceTitle_visitors_joined"})
      all.push_back(f.named<QLabel>(name)->text());
    return all;
  };
  // Taken before any switch and compared again at the end, which shows that going to English and
  // back restores every text.
  const std::vector<QString> chinese = texts();

  f.host().choose_language("English");
  const std::vector<QString> english = texts();
  for (const QString& text : english) EXPECT_FALSE(has_han(text)) << text.toStdString();
  EXPECT_EQ(list->currentRow(), 2);

  f.host().choose_language("繁體中文");
  EXPECT_EQ(texts(), chinese);
}

}  // namespace
}  // namespace kestrano::app
