/*
 * Checks the log line layout, the level filter and the configure-once rule by writing through
 * named loggers and reading back the file or the captured stderr. The logging state is shared by
 * the whole process, so the fixture resets it before and after each test; otherwise an earlier
 * test's configuration would make the next configure call return false.
 */
#include "core/logging.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/files.h"
#include "support/temp_dir.h"

using kestrano::testing::file_text;

namespace kestrano {
namespace {


class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override { logging::reset_for_tests(); }
  void TearDown() override { logging::reset_for_tests(); }
  testing::TempDir dir;
};

TEST_F(LoggingTest, LineFormatMatchesTheLogFile) {
  // An empty configuration gives the INFO level and orvale.log in the given folder.
  ASSERT_TRUE(logging::configure(nlohmann::ordered_json::object(), dir.path()));
  logging::get(logging::PORTAL)->info("訊息");
  logging::get(logging::REMOTE)->warn("careful");
  logging::get(logging::GUI)->error("bad");
  logging::get(logging::DRIVER)->critical("worse");
  logging::get(logging::TRAY)->debug("hidden at INFO");
  // The file is read with no explicit flush, so the lines must have reached it by the time the log
  // calls return.
  std::string text = file_text(dir.path() / "orvale.log");
  const std::string stamp = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3})";
  EXPECT_TRUE(std::regex_search(text, std::regex(stamp + " - orvale - INFO - 訊息\n"))) << text;
  EXPECT_TRUE(
      std::regex_search(text, std::regex(stamp + R"( - bni\.remote_agent - WARNING - careful\n)")));
  EXPECT_TRUE(std::regex_search(text, std::regex(stamp + " - gui_app - ERROR - bad\n")));
  EXPECT_TRUE(
      std::regex_search(text, std::regex(stamp + " - browser_driver - CRITICAL - worse\n")));
  EXPECT_EQ(text.find("hidden"), std::string::npos);
}

TEST_F(LoggingTest, FirstConfigurationWinsAndRelativeFileIsInDataFolder) {
  nlohmann::ordered_json config = {{"logging", {{"level", "debug"}, {"log_file", "logs/sub.log"}}}};
  ASSERT_TRUE(logging::configure(config, dir.path()));
  // The second call returns false and changes nothing: were ERROR applied, the debug line below
  // would be missing.
  EXPECT_FALSE(logging::configure({{"logging", {{"level", "ERROR"}}}}, dir.path()));
  logging::get(logging::UPDATE)->debug("shown at DEBUG");
  EXPECT_NE(file_text(dir.path() / "logs" / "sub.log").find("update_checker - DEBUG - shown at DEBUG"),
            std::string::npos);
}

TEST_F(LoggingTest, BeforeConfigurationOnlyWarningsReachStderr) {
  auto logger = logging::get("early");
  ::testing::internal::CaptureStderr();
  logger->info("quiet info");
  logger->warn("loud warning");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("quiet info"), std::string::npos);
  EXPECT_NE(err.find("early - WARNING - loud warning"), std::string::npos);

  // A logger made early follows the configuration made later.
  ASSERT_TRUE(logging::configure(nlohmann::ordered_json::object(), dir.path()));
  logger->info("now recorded");
  EXPECT_NE(file_text(dir.path() / "orvale.log").find("early - INFO - now recorded"),
            std::string::npos);
}

TEST_F(LoggingTest, UnknownLevelIsAnErrorNamingIt) {
  try {
    logging::configure({{"logging", {{"level", "VERBOSE"}}}}, dir.path());
    // Reached only when configure did not throw.
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("VERBOSE"), std::string::npos);
  }
  // The failed call must not count as the first configuration, or a corrected one would be
  // refused.
  EXPECT_FALSE(logging::is_configured());
}

TEST_F(LoggingTest, LengthOfCountsCharactersNotBytes) {
  // Two Chinese characters and three letters make 5, though they take 2*3 + 3 = 9 bytes in UTF-8.
  EXPECT_EQ(logging::length_of("密碼abc").chars, 5u);
  EXPECT_EQ(fmt::format("{}", logging::length_of("")), "0");
}

}  // namespace
}  // namespace kestrano
