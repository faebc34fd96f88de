// A driver's browser ends with the driver, also when its session was never closed: a program
// that quits in the middle of a job leaves no Chrome behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "webdriver/chrome.h"
#include "webdriver/chrome_fixture.h"
#include "webdriver/chrome_service.h"
#include "webdriver/driver_processes.h"
#include "webdriver/errors.h"
#include "webdriver/process.h"
#include "webdriver/process_signals.h"

namespace kestrano::webdriver {
namespace {

TEST(DriverLifetime, StoppingTheDriverOfAnOpenSessionEndsItsBrowser) {
  testing::TempDir profile;
  ChromeDriverService service(find_on_path("chromedriver"));
  const pid_t group = service.pid();
  Session session(service.url(),
                  testing::test_chrome_options(profile.path().string()).to_capabilities());
  session.navigate("data:text/html,<p>open</p>");
  ASSERT_GT(testing::live_processes_in_group(group).size(), 1u) << "the browser joins the group";
  service.stop();
  EXPECT_TRUE(testing::wait_group_gone(group).empty());
}

// Runs in a process of its own (a death test), so the drivers it ends are only its own.
TEST(DriverLifetime, EndingTheProgramsDriversEndsTheirBrowsersWhileTheirOwnerStillHoldsThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ChromeOptions options = testing::test_chrome_options("");
        options.args.pop_back();  // ChromeDriver's own profile, in the driver's temporary folder
        auto session = start_chrome(find_on_path("chromedriver"), options);
        session->navigate("data:text/html,<p>busy</p>");
        const auto drivers = running_driver_processes();
        if (drivers.size() != 1) {
          std::fprintf(stderr, "drivers found: %zu\n", drivers.size());
          std::_Exit(2);
        }
        if (testing::live_processes_in_group(drivers[0]).size() < 2) std::_Exit(3);
        if (end_driver_processes(2.0) != 1) std::_Exit(4);
        if (!testing::wait_group_gone(drivers[0]).empty()) std::_Exit(5);
        if (session->profile_dir().empty() || std::filesystem::exists(session->profile_dir()))
          std::_Exit(7);
        // The owner's own close afterwards fails plainly instead of hanging.
        try {
          session->quit();
        } catch (const std::exception&) {
        }
        std::_Exit(running_driver_processes().empty() ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrano::webdriver
