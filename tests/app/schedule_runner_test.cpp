// The schedule clock in the window, on a fake clock in UTC: what a due entry starts, when it
// waits for a busy portal, and what it tells the member when it cannot run.
#include <gtest/gtest.h>

#include <QTimer>

#include "app/background_mode.h"
#include "app/page_host.h"
#include "app/portal_service.h"
#include "app/schedule_runner.h"
#include "app/scheduled_workspaces.h"
#include "app/settings.h"
#include "app/tray_icon.h"
#include "automation/local_time.h"
#include "core/clock.h"
#include "remote/task_executor.h"
#include "secrets/vault.h"
#include "support/scoped_env.h"
#include "app_support.h"

namespace kestrano::app::testing {
namespace {

using automation::LocalDateTime;

// 2026-12-21 is a Monday.
constexpr LocalDateTime MONDAY_0800_05{2026, 12, 21, 8, 0, 5};

// An empty list gives an empty string, which is why an expected call such as "fill_one_to_one  "
// ends in two spaces.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

// Takes the place of the real workspaces and writes down each call in order, so comparing the
// whole vector checks which steps ran and also their sequence.
struct RecordingWorkspaces : ScheduledWorkspaces {
  std::vector<std::string> calls;
  bool fail_fill = false;
  void open_thank_you() override { calls.push_back("open_thank_you"); }
  void start_thank_you_full_auto() override { calls.push_back("start_full_auto"); }
  void open_referral() override { calls.push_back("open_referral"); }
  void fill_referral(const std::vector<std::string>& members,
                     const std::vector<automation::PartnerKey>& partners,
                     const std::string& tmpl) override {
    // Thrown before the call is recorded, so a failed fill leaves no trace in calls.
    if (fail_fill) throw std::runtime_error("畫面已關閉");
    // Partners are recorded by number, not by name. An empty template leaves a trailing space, as
    // in "fill_referral Amy,Ben +1 ".
    calls.push_back("fill_referral " + joined(members) + " +" + std::to_string(partners.size()) +
                    " " + tmpl);
  }
  void open_one_to_one() override { calls.push_back("open_one_to_one"); }
  void fill_one_to_one(const std::vector<std::string>& members, const std::string& topic) override {
    calls.push_back("fill_one_to_one " + joined(members) + " " + topic);
  }
  void submit_one_to_one() override { calls.push_back("submit_one_to_one"); }
};

class ScheduleRunnerTest : public ::testing::Test {
 protected:
  ScheduleRunnerTest() { use(f.shell().schedules()); }

  // Puts a runner on the fake clock, shortens its delays and swaps in the recording workspaces.
  // These settings belong to one runner, so a test that restarts the shell has to call this again
  // before it ticks.
  void use(ScheduleRunner& r) {
    r.set_time(clock, automation::utc_local);
    r.set_delay_scale(0.01);
    r.set_workspaces(ws);
  }
  ScheduleRunner& runner() { return f.shell().schedules(); }
  // The runner converts time with utc_local, so 08:00 here is 08:00 in an entry, whatever time
  // zone the machine is in.
  void at(const LocalDateTime& t) { clock->set_wall(automation::utc_instant(t)); }
  void write_list(const ConfigMap& list) {
    f.settings().store().update_file([&](ConfigMap& m) { m["automation"]["schedules"] = list; });
  }
  // Ticks, then lets the entry's own short delays run.
  std::vector<std::string> tick() {
    // The returned list holds everything recorded since the last clear(), not just what this tick
    // added. A size that stays at 2 after a second tick therefore means that nothing new started.
    runner().check_schedule_tick();
    settle();
    return ws.calls;
  }
  void settle(int ms = 150) {
    // The condition is never true, so this runs events for the full time. Tests use it to give an
    // unwanted call the chance to show up.
    wait_until([] { return false; }, ms);
  }

  // Members are built in this order: the variable is cleared and the fake portal exists before f
  // builds the shell that uses them.
  kestrano::testing::ScopedEnv vault_on{"BNI_REMOTE_DISABLE_VAULT", nullptr};
  std::shared_ptr<FakePortal> fake = std::make_shared<FakePortal>();
  ShellFixture f{"login:\n  email: member@example.com\n", fake};
  std::shared_ptr<core::FakeClock> clock = std::make_shared<core::FakeClock>();
  RecordingWorkspaces ws;
};

// Covers Monday to Friday, so it is due on Monday 21 December and again on Tuesday the 22nd.
const ConfigMap THANK_YOU_0800 = ConfigMap::parse(
    R"([{"enabled": true, "time": "08:00", "weekdays": [0, 1, 2, 3, 4], "task": "thank_you_full_auto"}])");

TEST_F(ScheduleRunnerTest, DueEntryRunsOnceInItsMinuteAndNotAgainAfterARestart) {
  f.sign_in(*fake);
  write_list(THANK_YOU_0800);
  at(MONDAY_0800_05);
  EXPECT_EQ(tick(), (std::vector<std::string>{"open_thank_you", "start_full_auto"}));
  at({2026, 12, 21, 8, 0, 35});
  EXPECT_EQ(tick().size(), 2u) << "the second tick of the minute fires nothing";

  // The new runner has no memory of what the old one fired, so the record that blocks a repeat
  // must outlast the program. The session is gone too, hence the second sign_in, while ws belongs
  // to the test and has to be cleared by hand.
  f.restart();
  use(runner());
  f.sign_in(*fake);
  ws.calls.clear();
  at({2026, 12, 21, 8, 0, 40});
  EXPECT_TRUE(tick().empty()) << "a program started again in the same minute";
  at({2026, 12, 22, 8, 0, 5});
  EXPECT_EQ(tick().size(), 2u) << "the next day fires again";
}

TEST_F(ScheduleRunnerTest, WithoutASessionOrSavedPasswordTheMemberIsToldAndNothingRuns) {
  // Neither sign_in nor a stored password comes before this, so the runner has no way to get a
  // session.
  write_list(THANK_YOU_0800);
  at(MONDAY_0800_05);
  EXPECT_TRUE(tick().empty());
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].title, "排程提醒");
  EXPECT_NE(f.boxes[0].message.find("沒有儲存帳號或密碼"), std::string::npos);
}

TEST_F(ScheduleRunnerTest, AFiringDuringARunningTaskWaitsForItThenStarts) {
  f.sign_in(*fake);
  // Makes the portal call below stay inside the fake until release(), which keeps the portal busy
  // for as long as the test needs.
  fake->hold();
  bool finished = false;
  f.portal().run([](portal::PortalClient& c) { return c.fetch_chapter_members("referral"); },
                 f.root(), [&finished](std::vector<std::string>) { finished = true; });
  // The tick must not come before the call is really inside the fake, or the portal could still
  // look free and the entry would start at once.
  ASSERT_TRUE(wait_until([&] { return fake->waiting_inside() == 1; }));
  write_list(THANK_YOU_0800);
  at(MONDAY_0800_05);
  EXPECT_TRUE(tick().empty()) << "never started over the running task";
  EXPECT_EQ(runner().held_count(), 1u);

  fake->release();
  // No further tick is made: the end of the running task is enough to start the held entry.
  ASSERT_TRUE(wait_until([&] { return finished && !ws.calls.empty(); }));
  settle();
  EXPECT_EQ(ws.calls, (std::vector<std::string>{"open_thank_you", "start_full_auto"}));
  EXPECT_EQ(runner().held_count(), 0u);
}

TEST_F(ScheduleRunnerTest, AFiringDuringASignInWaitsAndBothRunOneAfterTheOther) {
  // There is no sign_in in this test, so the first entry has to sign in with this saved password.
  secrets::store_bni_password("member@example.com", "pw-saved");
  fake->hold();  // the sign-in stays open until released
  write_list(ConfigMap::parse(R"([
    {"enabled": true, "time": "08:00", "weekdays": [0], "task": "thank_you_full_auto"},
    {"enabled": true, "time": "08:00", "weekdays": [0], "task": "one_to_one", "o2o_targets": ["Amy"], "o2o_topic_label": "咖啡"}])"));
  at(MONDAY_0800_05);
  EXPECT_TRUE(tick().empty());
  EXPECT_TRUE(f.portal().auto_sign_in_running());
  // The first entry belongs to the sign-in it started and is not counted as held, so two due
  // entries give 1.
  EXPECT_EQ(runner().held_count(), 1u) << "the second entry of the minute is held, not dropped";

  fake->release();
  ASSERT_TRUE(wait_until([&] { return ws.calls.size() >= 2; }));
  // Waiting for two calls would miss a third that came too early; this extra time lets it appear
  // before the comparison.
  settle();
  EXPECT_EQ(ws.calls, (std::vector<std::string>{"open_thank_you", "start_full_auto"}))
      << "the held one waits while the first has just started";
  // The held entry needs some time to pass since the last start. The fake clock stands still by
  // itself, so without this step release_held() would keep holding it.
  clock->advance(std::chrono::seconds(5));
  runner().release_held();
  settle();
  EXPECT_EQ(ws.calls, (std::vector<std::string>{"open_thank_you", "start_full_auto",
                                                "open_one_to_one", "fill_one_to_one Amy 咖啡",
                                                "submit_one_to_one"}));
}

TEST_F(ScheduleRunnerTest, AFailedSignInDropsWhatWaitedForItAndSaysWhy) {
  secrets::store_bni_password("member@example.com", "pw-saved");
  {
    // The fake's state is shared with the portal's work, so it is changed under its lock. The
    // block frees the lock before the tick starts a sign-in that needs it.
    auto lock = fake->lock();
    fake->opening = {false, "login_submit", "", "Chrome 無法啟動"};
  }
  write_list(ConfigMap::parse(R"([
    {"enabled": true, "time": "08:00", "weekdays": [0], "task": "thank_you_full_auto"},
    {"enabled": true, "time": "08:00", "weekdays": [0], "task": "create_referral", "cr_targets": ["Amy"]}])"));
  at(MONDAY_0800_05);
  tick();
  // The sign-in ends some time after tick() has returned, so the box is waited for.
  ASSERT_TRUE(wait_until([&] { return !f.boxes.empty(); }));
  EXPECT_EQ(f.boxes[0].title, "排程自動登入失敗");
  EXPECT_EQ(f.boxes[0].message, "自動登入失敗: Chrome 無法啟動");
  // The referral entry was waiting for the same sign-in. It is dropped with it instead of being
  // tried later without a session.
  EXPECT_EQ(runner().held_count(), 0u);
  settle();
  EXPECT_TRUE(ws.calls.empty());
}

TEST_F(ScheduleRunnerTest, ReferralAndOneToOneEntriesFillTheirWorkspaces) {
  f.sign_in(*fake);
  // The entries leave out enabled, weekdays and time, which the loop fills in. In the first, 2
  // members and 1 partner give the 3 in the message, and the missing template shows as (空). In the
  // second, no target is ticked, so the form is opened and filled but submit_one_to_one is not
  // called.
  struct Case {
    const char* entry;
    std::vector<std::string> calls;
    const char* box_title;
    const char* box_message;
  } cases[] = {
      {R"({"task": "create_referral", "cr_targets": ["Amy", "Ben"], "cr_cross_targets": [["Cy", "Co", "Ch"]]})",
       {"open_referral", "fill_referral Amy,Ben +1 "},
       "排程提醒",
       "已帶入 3 位對象 (其中 1 位外分會夥伴) 與範本「(空)」,請確認後按『批次送出』。"},
      {R"({"task": "one_to_one", "o2o_targets": []})",
       {"open_one_to_one", "fill_one_to_one  "},
       "排程提醒",
       "1-2-1 排程沒有勾選對象,已開啟畫面但不送出。請手動補上。"},
  };
  // Each case gets its own minute, 08:00 and then 08:01, so that the second is not taken for a
  // repeat within the first one's minute.
  int minute = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ws.calls.clear();
    f.boxes.clear();
    ConfigMap entry = ConfigMap::parse(c.entry);
    entry["enabled"] = true;
    entry["weekdays"] = {0};
    entry["time"] = "08:0" + std::to_string(minute);
    write_list(ConfigMap::array({entry}));
    at({2026, 12, 21, 8, minute, 5});
    // Leaves a gap after the previous case's start, so this one is not held back. Even added to
    // the 5 seconds above it ends at second 15, still inside the due minute.
    clock->advance(std::chrono::seconds(10));
    EXPECT_EQ(tick(), c.calls);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].title, c.box_title);
    EXPECT_EQ(f.boxes[0].message, c.box_message);
    ++minute;
  }
}

TEST_F(ScheduleRunnerTest, AFillThatFailsShowsWhyAndSendsNothing) {
  f.sign_in(*fake);
  // The workspace opens, then the fill throws. The runner must catch that and put the exception's
  // text after its own prefix in the box.
  ws.fail_fill = true;
  write_list(ConfigMap::parse(
      R"([{"enabled": true, "time": "08:00", "weekdays": [0], "task": "create_referral", "cr_targets": ["Amy"]}])"));
  at(MONDAY_0800_05);
  tick();
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].title, "排程帶入失敗");
  EXPECT_EQ(f.boxes[0].message, "引薦單對象/範本帶入失敗: 畫面已關閉");
}

TEST_F(ScheduleRunnerTest, FireNowPicksTheEarliestNextEntryTheEarlierOnATie) {
  f.sign_in(*fake);
  // The 07:00 entry is disabled and does not count. The other two share 09:00, so their order in
  // the list decides and the one-to-one entry wins.
  write_list(ConfigMap::parse(R"([
    {"enabled": false, "time": "07:00", "weekdays": [0], "task": "create_referral"},
    {"enabled": true, "time": "09:00", "weekdays": [0], "task": "one_to_one", "o2o_targets": ["Amy"]},
    {"enabled": true, "time": "09:00", "weekdays": [0], "task": "thank_you_full_auto"}])"));
  at(MONDAY_0800_05);
  runner().fire_now();
  settle();
  ASSERT_FALSE(ws.calls.empty());
  EXPECT_EQ(ws.calls[0], "open_one_to_one");

  // Two different reasons for having nothing to fire: no entry is enabled, or an enabled one names
  // a day outside 0 to 6, such as 9, and so has no next time.
  struct Case {
    const char* list;
    const char* message;
  } cases[] = {{R"([{"enabled": false, "weekdays": [0]}])", "目前沒有任何啟用中的排程"},
               {R"([{"enabled": true, "weekdays": [9]}])", "所有啟用排程都沒有有效星期"}};
  for (const Case& c : cases) {
    f.boxes.clear();
    write_list(ConfigMap::parse(c.list));
    runner().fire_now();
    // Checked without settling, so the box must already have been shown when fire_now() returns.
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].title, "無排程");
    EXPECT_EQ(f.boxes[0].message, c.message);
  }
}

TEST_F(ScheduleRunnerTest, AListSentFromThePhoneIsUsedByTheNextTick) {
  f.sign_in(*fake);
  int changes = 0;
  QObject::connect(&runner(), &ScheduleRunner::schedules_changed, [&changes] { ++changes; });
  at(MONDAY_0800_05);
  // A first tick with no schedules lets the runner see the old state, so the list that arrives
  // next is a real change for it.
  tick();
  {
    // The phone's handler writes the data folder's config.yaml.
    kestrano::testing::ScopedEnv home{"XDG_CONFIG_HOME",
                                      f.config_path().parent_path().parent_path().c_str()};
    remote::Json request = {{"schedules", THANK_YOU_0800}};
    // Writes the file without going through f.settings(), so the runner has to pick the change up
    // from disk. The handler finds the file through the variable set above, two folders up from
    // config.yaml, and the block restores it before the next tick.
    remote::update_schedules(request);
  }
  // Moves on 30 seconds, from second 5 to second 35, so the entry is still due in this minute.
  clock->advance(std::chrono::seconds(30));
  EXPECT_EQ(tick(), (std::vector<std::string>{"open_thank_you", "start_full_auto"}));
  EXPECT_GE(changes, 1) << "views redraw the list the phone replaced";
}

// A notification area that is always there.
struct ShownTray : TrayBackend {
  bool shown = false;
  // Lets ensure_tray_started() succeed on a machine without a notification area.
  bool available() const override { return true; }
  void set_icon(const QIcon&) override {}
  void set_tooltip(const QString&) override {}
  void set_menu(QMenu*) override {}
  // The callback is dropped, so nothing in the test can act through the icon.
  void show(std::function<void()>) override { shown = true; }
  void hide() override { shown = false; }
};

TEST_F(ScheduleRunnerTest, WithTheTrayIconClosingHidesTheWindowAndSchedulesKeepFiring) {
  f.sign_in(*fake);
  BackgroundMode::Parts parts;
  auto tray = std::make_unique<ShownTray>();
  // Taken before the unique_ptr is moved into parts; afterwards this pointer is the test's one way
  // to look at the backend, which the background mode then owns.
  ShownTray* shown = tray.get();
  parts.tray_backend = std::move(tray);
  // A null inhibitor keeps the test from touching the machine's own sleep settings.
  parts.make_inhibitor = [] { return std::unique_ptr<automation::SleepInhibitor>(); };
  f.shell().use_background(std::make_unique<BackgroundMode>(f.settings(), std::move(parts)));
  ASSERT_TRUE(f.shell().background().ensure_tray_started());
  EXPECT_TRUE(shown->shown);
  f.root()->show();
  f.root()->close();
  EXPECT_FALSE(f.root()->isVisible());
  EXPECT_TRUE(f.portal().signed_in()) << "hidden, not shut down";

  write_list(THANK_YOU_0800);
  at(MONDAY_0800_05);
  EXPECT_EQ(tick(), (std::vector<std::string>{"open_thank_you", "start_full_auto"}));

  // Without the icon closing ends the program again.
  f.shell().background().stop_tray();
  // The window was hidden by the first close, so it is shown again before the second.
  f.root()->show();
  f.root()->close();
  EXPECT_FALSE(f.portal().signed_in()) << "shut down, Chrome closed";
}

}  // namespace
}  // namespace kestrano::app::testing
