// The portal service on its own: the lane, the sign-ins, the idle close and shutdown, with the
// fake portal and a fake clock. No widget is made.
#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>

#include "app/background_work.h"
#include "app/portal_service.h"
#include "app/settings.h"
#include "app_support.h"
#include "core/clock.h"
#include "secrets/vault.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrano::app {
namespace {

using kestrano::testing::FakePortal;
using kestrano::testing::FakePortalClient;
using testing::wait_until;

// The same address as in the default YAML of Service.
constexpr const char* kEmail = "member@example.com";

// Runs a real PortalService on a fake portal, a fake clock and settings in a temporary folder. A
// test holds the fake to freeze a task inside the portal, looks at the service in that state, then
// releases it and waits for the callbacks.
struct Service {
  explicit Service(const std::string& yaml = "login:\n  email: member@example.com\n") {
    testing::qapp();
    kestrano::testing::write_text(dir.path() / "config.yaml", yaml);
    settings.load();
    portal.set_clock(clock);
    tasks.unhandled = [this](const TaskError& e) { unhandled.push_back(e.message); };
  }
  // Runs before any member is destroyed, so no worker is left using the fake or the settings. The
  // shutdown test has already called shut_down by then, so a second call must be harmless.
  ~Service() { portal.shut_down(); }

  // Adopts a ready client without going through sign_in. The caller's shared pointer keeps the
  // client alive, so is_closed can still be asked after the service has let go of it.
  std::shared_ptr<FakePortalClient> signed_in() {
    auto client = fake->make_client(settings.snapshot());
    portal.adopt(client);
    return client;
  }
  // A task that waits inside the held portal; `ended` turns true when it is done.
  bool start_held_task(std::atomic<bool>& ended) {
    // The hold comes before the run, or the task could pass through the portal before it is
    // stopped.
    fake->hold();
    portal.run([](portal::PortalClient& c) { return c.fetch_pending(); }, &portal,
               [&ended](std::vector<portal::TrackingRow>) { ended = true; });
    // A worker waiting inside proves that the task has really started and is not just queued.
    return wait_until([&] { return fake->waiting_inside() > 0; });
  }

  kestrano::testing::TempDir dir;
  const kestrano::testing::ScopedEnv home{"XDG_CONFIG_HOME", dir.path().c_str()};
  const kestrano::testing::ScopedEnv vault_on{"BNI_REMOTE_DISABLE_VAULT", nullptr};
  std::shared_ptr<FakePortal> fake = std::make_shared<FakePortal>();
  std::shared_ptr<core::FakeClock> clock = std::make_shared<core::FakeClock>();
  Settings settings{dir.path() / "config.yaml"};
  TaskRunner tasks;
  // Declared after settings, tasks and fake, which its initialiser uses, and so destroyed before
  // them.
  PortalService portal{settings, tasks, testing::fake_clients(fake)};
  std::vector<std::string> unhandled;
};

TEST(PortalService, TwoRequestsRunOneAtATimeInOrderOnTheSettingsOfTheirStart) {
  Service s;
  auto client = s.signed_in();
  // These differ from the address in the settings file, so the last checks can tell whose sign-in
  // the client kept.
  client->set_credentials("a@b.c", "pw");
  s.settings.store().config()["pace_scale"] = 0.5;
  s.fake->hold();
  std::vector<int> order;
  bool waited = false;
  s.portal.run([](portal::PortalClient& c) { return c.fetch_pending(); }, &s.portal,
               [&](std::vector<portal::TrackingRow>) { order.push_back(1); });
  EXPECT_TRUE(s.portal.busy());
  // The last callback reports that the task has to wait. It must be called inside run itself,
  // since waited is checked before the event loop turns.
  s.portal.run([](portal::PortalClient& c) { return c.fetch_palms_stats(6); }, &s.portal,
               [&](portal::PalmsFigures) { order.push_back(2); }, {}, [&] { waited = true; });
  EXPECT_TRUE(waited);
  ASSERT_TRUE(wait_until([&] { return s.fake->waiting_inside() > 0; }));
  // Time for the second task to start wrongly; the count inside the portal must stay at one.
  QTest::qWait(30);
  EXPECT_EQ(s.fake->waiting_inside(), 1) << "the second task must not start beside the first";
  s.fake->release();
  ASSERT_TRUE(wait_until([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(s.portal.busy());
  ConfigMap settings = client->settings();
  EXPECT_EQ(settings["pace_scale"], 0.5);
  // The session keeps its own sign-in whatever the shell's map holds.
  EXPECT_EQ(settings["login"]["email"], "a@b.c");
  EXPECT_EQ(settings["login"]["password"], "pw");
}

TEST(PortalService, ATaskAskedForDuringASignInWaitsAndRunsOnTheNewClient) {
  Service s;
  s.fake->hold();
  bool signed_in = false;
  s.portal.sign_in(kEmail, "pw", &s.portal, [&] { signed_in = true; },
                   [](const std::string& e) { FAIL() << e; });
  ASSERT_TRUE(wait_until([&] { return s.fake->waiting_inside() > 0; }));  // in open_session
  bool waited = false;
  std::string ran_on;
  // No client is signed in yet at this point. The failure callback fills ran_on too, so a failed
  // task ends the wait at once and shows its message.
  s.portal.run([](portal::PortalClient& c) { return c.fetch_pending(); }, &s.portal,
               [&](std::vector<portal::TrackingRow>) { ran_on = s.fake->email(); },
               [&](const TaskError& e) { ran_on = "failed: " + e.message; }, [&] { waited = true; });
  EXPECT_TRUE(waited);
  s.fake->release();
  ASSERT_TRUE(wait_until([&] { return !ran_on.empty(); }));
  EXPECT_TRUE(signed_in);
  EXPECT_EQ(ran_on, kEmail);
  // The settings are refreshed between opening the session and the waiting task.
  EXPECT_EQ(s.fake->calls(), (std::vector<std::string>{"set_credentials", "open_session",
                                                       "refresh_settings", "fetch_pending"}));
}

TEST(PortalService, TheIdleCloseNeverClosesUnderARunningTaskAndAReplacedClientClosesAfterIt) {
  Service s;
  secrets::store_bni_password(kEmail, "pw-saved");
  auto client = s.signed_in();
  // No real time passes, yet the idle check below meets a session unused for five hours and a task
  // still running.
  s.clock->advance(std::chrono::hours(5));
  std::atomic<bool> ended{false};
  ASSERT_TRUE(s.start_held_task(ended));
  s.portal.idle_check_pass();
  EXPECT_TRUE(s.portal.signed_in()) << "closed while a task runs";

  // The service counts as signed out at once, while the client itself is closed only when the
  // worker has finished with it.
  s.portal.auto_close_chrome("test");
  EXPECT_FALSE(s.portal.signed_in());
  QTest::qWait(30);
  EXPECT_FALSE(client->is_closed()) << "closed under the running worker";
  s.fake->release();
  ASSERT_TRUE(wait_until([&] { return ended && client->is_closed(); }));
  EXPECT_TRUE(wait_until([&] { return !s.portal.busy(); }));
}

TEST(PortalService, AClientReplacedWhileTheLaneIsIdleIsClosedAtOnce) {
  Service s;
  auto client = s.signed_in();
  s.portal.auto_close_chrome("test");
  // Checked without waiting: with no task running, the close must happen inside the call.
  EXPECT_TRUE(client->is_closed());
}

TEST(PortalService, ShutdownDropsTheQueuedTaskAndClosesAfterTheRunningOne) {
  Service s;
  auto client = s.signed_in();
  std::atomic<bool> first_done{false};
  ASSERT_TRUE(s.start_held_task(first_done));
  bool queued_ran = false;
  s.portal.run([](portal::PortalClient& c) { return c.fetch_palms_stats(6); }, &s.portal,
               [&](portal::PalmsFigures) { queued_ran = true; });
  // shut_down has to wait for the held task and keeps this thread busy, so the release must come
  // from another one. The 100 ms let the shutdown begin first.
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s.fake->release();
  });
  // EXPECT and not ASSERT: leaving the test before join would destroy a joinable thread, which
  // ends the whole program.
  EXPECT_TRUE(s.portal.shut_down());
  later.join();
  QTest::qWait(50);
  EXPECT_TRUE(first_done);
  EXPECT_FALSE(queued_ran);
  // The queued task never reached the portal, so it was dropped and not merely robbed of its
  // callback.
  EXPECT_EQ(s.fake->count("fetch_palms_stats"), 0);
  EXPECT_TRUE(client->is_closed());
  bool after = false;
  s.portal.run([](portal::PortalClient&) {}, &s.portal, [&] { after = true; });
  QTest::qWait(30);
  EXPECT_FALSE(after) << "a task started once shutdown had begun";
}

}  // namespace
}  // namespace kestrano::app
