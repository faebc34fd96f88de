// The real window's thank-you workspace and traffic-light tab, driven through headless Chromium
// against the portal simulator: what reaches the portal is read back from the simulator's
// record log.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProgressBar>
#include <map>
#include <set>

#include "app/review_table.h"
#include "app/thank_you_workspace.h"
#include "app/traffic_light.h"
#include "browser_window.h"

namespace kestrano::app {
namespace {

using namespace browser_test;

json referral(const std::string& id, const std::string& name, const std::string& status,
              int days_ago, json tyfcb = nullptr) {
  json r = {{"tracking_id", id},    {"name", name},     {"from", "Chen Mei"},
            {"days_ago", days_ago}, {"status", status}, {"notes", ""}};
  if (!tyfcb.is_null()) r["tyfcb_amount"] = tyfcb;
  return r;
}

// Four pending rows (three not contacted, one with business but no amount) beside a done row
// and one in another status.
// Each test takes its own tracking ids (`base` + 1…6): the signed-in bot never presses a row's
// amount submit twice, and a reset portal would offer the same rows again.
json four_pending(int base) {
  auto id = [base](int n) { return std::to_string(base + n); };
  return {{"referrals",
           {referral(id(1), "窗簾 $1,100", "not_contacted", 2),
            referral(id(2), "燈具 $900", "not_contacted", 3),
            referral(id(3), "地毯清洗", "got_business", 4),
            referral(id(4), "油漆 $2,000", "not_contacted", 5),
            referral(id(5), "已完成 $700", "got_business", 6, 700),
            referral(id(6), "會計記帳", "contacted", 7)}}};
}

std::set<std::string> ids_of(const std::vector<json>& records) {
  std::set<std::string> ids;
  for (const json& r : records) ids.insert(r["tracking_id"].get<std::string>());
  return ids;
}

TEST_F(SignedInWindow, FullAutoSendsOneThankYouPerPendingRowAndASecondRunFindsNone) {
  ASSERT_NO_FATAL_FAILURE(w().fresh_start(four_pending(700)));
  ASSERT_NO_FATAL_FAILURE(w().open_thank_you());
  ASSERT_NO_FATAL_FAILURE(w().click("fullAutoButton"));
  ASSERT_TRUE(w().run_ended()) << w().state();

  const auto tyfcb = records_of(sim, "tyfcb");
  EXPECT_EQ(ids_of(tyfcb), (std::set<std::string>{"701", "702", "703", "704"})) << sim.records();
  EXPECT_EQ(tyfcb.size(), 4u);
  std::map<std::string, long long> amounts;
  for (const json& r : tyfcb) amounts[r["tracking_id"].get<std::string>()] = r["amount"].get<long long>();
  EXPECT_EQ(amounts["701"], 1100);
  EXPECT_EQ(amounts["702"], 900);
  EXPECT_EQ(amounts["704"], 2000);

  const std::string log = w().log_text();
  EXPECT_NE(log.find("共 4 筆待處理"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "  → ✓ "), 4) << log;
  EXPECT_NE(log.find("完成：成功 4 筆，失敗 0 筆"), std::string::npos) << log;
  EXPECT_EQ(w().progress_text(), "4 / 4");
  auto* bar = w().named<QProgressBar>("progressBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 4);
  // Each row in the program's log too.
  const std::string program_log = w().program_log();
  for (const char* name : {"窗簾 $1,100", "燈具 $900", "地毯清洗", "油漆 $2,000"})
    EXPECT_NE(program_log.find(std::string("✓ ") + name), std::string::npos) << name;
  EXPECT_TRUE(w().boxes().empty());

  // Nothing is left: the second run sends nothing.
  ASSERT_NO_FATAL_FAILURE(w().click("backToThankYouButton"));
  ASSERT_NO_FATAL_FAILURE(w().click("fullAutoButton"));
  ASSERT_TRUE(w().run_ended()) << w().state();
  EXPECT_NE(w().log_text().find("共 0 筆待處理"), std::string::npos) << w().log_text();
  EXPECT_EQ(records_of(sim, "tyfcb").size(), 4u);
}

// The review table by keyboard alone: arrows move, Space ticks, F2 or Enter opens a cell, typing
// and Return commit it (the editor commits after its own key press, so each key's events run
// before the next key).
TEST_F(SignedInWindow, ReviewedRunSendsExactlyTheTwoTickedRowsWithTheirEdits) {
  using testing::press;
  ASSERT_NO_FATAL_FAILURE(w().fresh_start(four_pending(720)));
  ASSERT_NO_FATAL_FAILURE(w().open_thank_you());
  ASSERT_NO_FATAL_FAILURE(w().click("semiAutoButton"));
  ReviewTableView* table = nullptr;
  ASSERT_TRUE(wait_until([&] { return (table = w().named<ReviewTableView>("reviewTable")); },
                         kRunTimeoutMs));
  QAbstractItemModel* model = table->model();
  ASSERT_EQ(model->rowCount(), 4);
  auto row_named = [&](const char* name) {
    for (int r = 0; r < model->rowCount(); ++r)
      if (model->index(r, kName).data().toString() == QString::fromUtf8(name)) return r;
    ADD_FAILURE() << name << " not listed";
    return 0;
  };
  const int lamp = row_named("燈具 $900");
  const int carpet = row_named("地毯清洗");
  ASSERT_NO_FATAL_FAILURE(w().click("selectNoneButton"));
  QApplication::setActiveWindow(table->window());
  ASSERT_TRUE(QTest::qWaitForWindowActive(table->window()));
  table->setFocus();
  // From the top-left cell down to the lamp row, over to its amount: tick it, type 800.
  press(Qt::Key_Home, Qt::ControlModifier);
  ASSERT_EQ(table->currentIndex(), model->index(0, kSelect));
  for (int r = 0; r < lamp; ++r) press(Qt::Key_Down);
  for (int c = kSelect; c < kAmount; ++c) press(Qt::Key_Right);
  press(Qt::Key_Space);
  press(Qt::Key_F2);
  press(Qt::Key_A, Qt::ControlModifier);
  testing::type_text(QStringLiteral("800"));
  press(Qt::Key_Return);
  EXPECT_EQ(model->index(lamp, kAmount).data().toString(), QStringLiteral("800"));

  // The carpet row: ticked, its business type moved from new to repeat in its drop-down.
  press(Qt::Key_Right);
  for (int r = lamp; r < carpet; ++r) press(Qt::Key_Down);
  for (int r = carpet; r < lamp; ++r) press(Qt::Key_Up);
  ASSERT_EQ(table->currentIndex(), model->index(carpet, kBusiness));
  press(Qt::Key_Space);
  press(Qt::Key_Return);
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  EXPECT_EQ(model->index(carpet, kBusiness).data(Qt::EditRole).toString(),
            QStringLiteral("repeat"));

  ASSERT_NO_FATAL_FAILURE(w().click("semiSubmitButton"));
  ASSERT_FALSE(w().boxes().empty());
  EXPECT_EQ(w().boxes()[0].title, "確認送出");
  EXPECT_NE(w().boxes()[0].message.find("即將送出 2 筆"), std::string::npos)
      << w().boxes()[0].message;
  ASSERT_TRUE(w().run_ended()) << w().state();

  const auto tyfcb = records_of(sim, "tyfcb");
  ASSERT_EQ(ids_of(tyfcb), (std::set<std::string>{"722", "723"})) << sim.records();
  ASSERT_EQ(tyfcb.size(), 2u);
  for (const json& r : tyfcb) {
    if (r["tracking_id"] == "722") {
      EXPECT_EQ(r["amount"], 800);
      EXPECT_EQ(r["business_type"], "N");
    } else {
      EXPECT_EQ(r["business_type"], "Y");
    }
  }
  EXPECT_EQ(ids_of(records_of(sim, "status")).count("721"), 0u);
  EXPECT_EQ(ids_of(records_of(sim, "status")).count("724"), 0u);
  EXPECT_NE(w().log_text().find("完成：成功 2 筆，失敗 0 筆"), std::string::npos) << w().log_text();
  EXPECT_EQ(w().progress_text(), "2 / 2");
}

TEST_F(SignedInWindow, ThePortalRefusingEverySubmitShowsCrossesWithItsMessage) {
  const std::string refusal = "系統暫停受理感謝函";
  ASSERT_NO_FATAL_FAILURE(
      w().fresh_start({{"referrals",
                        {referral("801", "窗簾 $1,100", "not_contacted", 2),
                         referral("802", "燈具 $900", "not_contacted", 3)}}}));
  sim.set_switches({{"reject_submit", refusal}});
  // Every amount form is refused: the forms that would follow never come.
  const testing::ScopedWaitLimit limit(w().shell().settings(), 2);
  ASSERT_NO_FATAL_FAILURE(w().open_thank_you());
  ASSERT_NO_FATAL_FAILURE(w().click("fullAutoButton"));
  ASSERT_TRUE(w().run_ended()) << w().state();

  const std::string log = w().log_text();
  EXPECT_TRUE(sim.records().empty()) << sim.records();
  EXPECT_EQ(count_of(log, "  → ✗ "), 2) << log;
  // Each reason carries the portal's message (twice when the retry met it again).
  EXPECT_EQ(count_of(log, "原因："), 2) << log;
  EXPECT_GE(count_of(log, refusal), 2) << log;
  for (std::size_t at = log.find("原因："); at != std::string::npos; at = log.find("原因：", at + 1))
    EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(refusal), std::string::npos) << log;
  EXPECT_EQ(log.find("✓"), std::string::npos) << log;
  EXPECT_NE(log.find("完成：成功 0 筆，失敗 2 筆"), std::string::npos) << log;
  const std::string program_log = w().program_log();
  EXPECT_EQ(count_of(program_log, "✗ 窗簾 $1,100"), 1) << program_log;
  EXPECT_EQ(program_log.find("✓ "), std::string::npos) << program_log;
}

TEST_F(SignedInWindow, ALanguageSwitchDuringARunKeepsItsLog) {
  ASSERT_NO_FATAL_FAILURE(w().fresh_start(four_pending(740)));
  ASSERT_NO_FATAL_FAILURE(w().open_thank_you());
  ASSERT_NO_FATAL_FAILURE(w().click("fullAutoButton"));
  ASSERT_TRUE(wait_until([&] { return w().log_text().find("[1/4]") != std::string::npos; },
                         kRunTimeoutMs))
      << w().log_text();
  QPlainTextEdit* log = w().named<QPlainTextEdit>("logView");
  const std::string before = w().log_text();

  auto* selector = w().named<QComboBox>("languageSwitcher");
  ASSERT_NE(selector, nullptr);
  const int english = selector->findText(QStringLiteral("English"));
  ASSERT_GE(english, 0);
  selector->setCurrentIndex(english);
  emit selector->textActivated(selector->itemText(english));
  ASSERT_EQ(i18n::get_locale(), "en");

  ASSERT_TRUE(w().run_ended()) << w().state();
  EXPECT_EQ(w().named<QPlainTextEdit>("logView"), log);
  const std::string after = w().log_text();
  // What was written stays as written; what follows is in English.
  EXPECT_EQ(after.rfind(before, 0), 0u) << after;
  EXPECT_NE(after.find("Finished: 4 succeeded, 0 failed"), std::string::npos) << after;
  EXPECT_EQ(w().progress_text(), "4 / 4");
  EXPECT_EQ(records_of(sim, "tyfcb").size(), 4u);
}

TEST_F(SignedInWindow, TrafficTabShowsThePortalsSixMonthFiguresAndTheirScore) {
  ASSERT_NO_FATAL_FAILURE(w().fresh_start(json::object()));
  auto* tabs = w().named<QTabWidget>("mainTabs");
  ASSERT_NE(tabs, nullptr);
  const int traffic = tabs->indexOf(w().named<QWidget>("trafficTab"));
  ASSERT_GE(traffic, 0);
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(traffic).center());
  ASSERT_EQ(tabs->currentIndex(), traffic);

  auto entry = [&](const std::string& key) {
    return w().named<QLineEdit>(("trafficEntry_" + key).c_str());
  };
  ASSERT_TRUE(wait_until([&] { return entry("referrals_given")->text() == "15"; }, kRunTimeoutMs))
      << text_source(w().named<QLabel>("trafficStatus"));
  // The default scenario's six-month figures, not the twelve-month ones.
  const std::map<std::string, QString> shown = {
      {"attendance_pct", "95.5"},  {"training_hours", "12"}, {"one_to_one_count", "18"},
      {"referrals_given", "15"},   {"visitors_count", "3"},  {"tyfcb_amount", "1234567"}};
  for (const auto& [key, text] : shown) EXPECT_EQ(entry(key)->text(), text) << key;
  EXPECT_EQ(entry("visitors_joined")->text(), "");

  // attendance 95.5% 5, training 12/26 a week 5, one-to-ones 18/26 10, referrals 15/26 10,
  // three visitors 15, no joined figure, NT$1,234,567 over 30 times the base 5.
  auto* total = w().named<QLabel>("trafficTotal");
  auto* light = w().named<LightDot>("trafficTotalLight");
  EXPECT_EQ(text_source(total), "50/100");
  EXPECT_EQ(light->light(), "yellow");

  // Typing re-scores: five visitors 25, 26 one-to-ones 20 make 70, green.
  for (const auto& [key, text] : {std::pair{"visitors_count", "5"}, std::pair{"one_to_one_count", "26"}}) {
    QLineEdit* field = entry(key);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
  }
  ASSERT_TRUE(wait_until([&] { return text_source(total) == "70/100"; })) << text_source(total);
  EXPECT_EQ(light->light(), "green");
}

// Closing the window ends the shell, so this one signs in on a window of its own.
class ClosingWindow : public ::testing::Test {
 protected:
  sim::SimServer& sim = world.sim();
};

TEST_F(ClosingWindow, ClosingDuringARunFinishesTheCurrentRowAndSendsNothingAfter) {
  Window w(sim);
  const std::string failed = w.sign_in();
  ASSERT_EQ(failed, "");
  json rows = json::array();
  for (int i = 0; i < 5; ++i)
    rows.push_back(referral(std::to_string(901 + i), "案件 " + std::to_string(i + 1) + " $1,000",
                            "not_contacted", 2 + i));
  ASSERT_NO_FATAL_FAILURE(w.fresh_start({{"referrals", rows}}));
  ASSERT_NO_FATAL_FAILURE(w.open_thank_you());
  ASSERT_NO_FATAL_FAILURE(w.click("fullAutoButton"));
  // The second row is under way.
  ASSERT_TRUE(wait_until([&] { return w.log_text().find("[2/5]") != std::string::npos; },
                         kRunTimeoutMs))
      << w.log_text();
  const int started = count_of(w.log_text(), "] 處理 ");

  w.root()->close();

  ASSERT_FALSE(w.boxes().empty());
  EXPECT_EQ(w.boxes()[0].title, "關閉程式");
  EXPECT_EQ(w.boxes()[0].kind, BoxKind::Question);
  // The shutdown waited for the row under way: it is recorded and logged, and the browser
  // was closed after it.
  EXPECT_FALSE(w.shell().portal().signed_in());
  const std::size_t at_close = records_of(sim, "tyfcb").size();
  EXPECT_EQ(at_close, static_cast<std::size_t>(started)) << sim.records();
  EXPECT_LT(at_close, 5u);
  const std::string program_log = w.program_log();
  for (std::size_t i = 1; i <= at_close; ++i)
    EXPECT_NE(program_log.find("✓ 案件 " + std::to_string(i) + " $1,000"), std::string::npos)
        << i << program_log;
  // Nothing more reaches the portal afterwards.
  wait_until([] { return false; }, 3000);
  EXPECT_EQ(records_of(sim, "tyfcb").size(), at_close);
}

}  // namespace
}  // namespace kestrano::app
