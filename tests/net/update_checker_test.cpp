/*
 * Checks the update check from its parts up to a whole fetch: version comparison, the localized
 * summary, the file that remembers the last check, and fetch_version_info against a local TLS
 * server. VersionFetchTest serves whatever status_ and body_ hold when the request comes, counts
 * hits and captures the update log in log_. The text of a failed fetch is compared across the
 * returned error, last_error() and the log. last_error() outlives a single call, so a success has
 * to clear it.
 */
#include "net/update_checker.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <fstream>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "net/tls_test_server.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrano::net {
namespace {

using kestrano::testing::TempDir;
using kestrano::testing::TlsTestServer;
using kestrano::testing::write_text;
using namespace std::chrono_literals;

TEST(VersionCompare, NumberByNumberWithoutOverflow) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // A longer version beats its own prefix, empty pieces and leading zeros do not count, and
  // numbers beyond 64 bits still compare exactly. The empty string ranks below "0".
  std::vector<Case> cases = {
      {"1.0.70", "1.0.69", 1},
      {"1.1", "1.0.99", 1},
      {"1.0.69.1", "1.0.69", 1},
      {"1.0.69", "1.0.69", 0},
      {" 1.0.69 ", "1.0.69", 0},
      {"1..0.69.", "1.0.69", 0},
      {"01.000.069", "1.0.69", 0},
      {"1.0.x", "1.0.69", -1},   // a piece that is not a number reads as 0
      {"1.0.-1", "0", 0},
      {"", "0", -1},
      {"99999999999999999999999999.0", "99999999999999999999999998.9", 1},
      {"1.0.100000000000000000000", "1.0.99999999999999999999", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, so the table covers both directions.
    EXPECT_EQ(compare_versions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
  // One bad piece turns the whole version into the single number 0, which is why 1.0.-1 equals 0
  // in the table.
  EXPECT_EQ(version_tuple("1.0.x"), std::vector<std::string>{"0"});
  EXPECT_FALSE(is_newer_version("1.0.69", "1.0.69"));
  EXPECT_TRUE(is_newer_version("1.0.70", "1.0.69"));
}

TEST(VersionSummary, LocaleKeyFirstEvenWhenEmpty) {
  struct Case {
    const char* json;
    const char* locale;
    std::string expected;
  };
  // A key for the locale wins even when its text is empty, and zh_TW reads the plain summary key
  // without falling back to English. A summary that is not a string gives empty text.
  std::vector<Case> cases = {
      {R"({"summary":"中文","summary_en":"English"})", "en", "English"},
      {R"({"summary":"中文","summary_en":"English"})", "zh_TW", "中文"},
      {R"({"summary_en":"English"})", "zh_TW", ""},
      {R"({"summary":"中文","summary_fil":""})", "fil", ""},
      {R"({"summary":42})", "en", ""},
      {R"({})", "en", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(localized_summary(ConfigMap::parse(c.json), c.locale), c.expected) << c.json;
  std::string long_text;
  // 字 takes three bytes in UTF-8, so 2100 of them must be cut to 2000 characters, 6000 bytes;
  // counting bytes could split a character.
  for (int i = 0; i < 2100; ++i) long_text += "字";
  std::string cut = localized_summary(ConfigMap{{"summary", long_text}}, "zh_TW");
  EXPECT_EQ(cut.size(), 2000u * 3);
}

TEST(LastUpdateCheck, DueAfter24HoursOrWhenInTheFuture) {
  TempDir dir;
  const auto file = dir.path() / ".last_update_check";
  // Passing one fixed now to the calls keeps the ages exact while the test runs.
  const auto now = std::chrono::system_clock::now();
  EXPECT_TRUE(update_check_due(file, now));  // never checked
  struct Case {
    const char* name;
    std::string text;
    bool due;
  };
  // A date 72 hours ahead counts as due, otherwise a clock once set wrong would hold back checks
  // until that date. Unreadable text is due as well.
  std::vector<Case> cases = {
      {"23 h ago", format_local_time(now - 23h), false},
      {"just now", format_local_time(now), false},
      {"25 h ago", format_local_time(now - 25h), true},
      {"in the future", format_local_time(now + 72h), true},
      {"with fraction", format_local_time(now - 1h) + ".123456", false},
      {"garbage", "yesterday", true},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    write_text(file, c.text);
    EXPECT_EQ(update_check_due(file, now), c.due) << c.name;
  }
  record_update_check(file, now);
  EXPECT_FALSE(update_check_due(file, now));
  std::string text;
  ASSERT_TRUE(kestrano::read_file(file, text));
  // Ten characters of date, the T at index 10 and eight of time make 19, with no fraction.
  EXPECT_EQ(text.size(), 19u);
  EXPECT_EQ(text, format_local_time(now));
  EXPECT_EQ(text[10], 'T');
}

class VersionFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The true flag makes the sink flush after each message, so log_ can be read right after a
    // fetch.
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_, true);
    logging::get(logging::UPDATE)->sinks().push_back(sink_);
    auto& r = server_.router();
    r.Get("/tools/bni/kestrano/version.json",
          [this](const httplib::Request& req, httplib::Response& res) {
            ++hits_;
            user_agent_ = req.get_header_value("User-Agent");
            res.status = status_;
            res.set_content(body_, "application/json");
          });
    server_.start();
  }
  // The logger outlives the fixture; a sink left behind would write into a destroyed log_.
  void TearDown() override { std::erase(logging::get(logging::UPDATE)->sinks(), sink_); }

  HttpRequest request(const std::filesystem::path& ca) {
    HttpRequest r;
    r.url = server_.url("/tools/bni/kestrano/version.json");
    r.ca_bundle = ca;
    return r;
  }

  TempDir dir_;
  std::filesystem::path ca_file_ = dir_.path() / "ca.pem";
  TlsTestServer server_{ca_file_};
  std::atomic<int> hits_{0};
  int status_ = 200;
  std::string body_ = R"({"latest_version":"1.0.70","summary":"新功能"})";
  std::string user_agent_;
  std::ostringstream log_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

TEST_F(VersionFetchTest, SuccessClearsTheLastError) {
  status_ = 404;
  EXPECT_FALSE(fetch_version_info(request(ca_file_)).info);
  EXPECT_NE(last_error(), "");
  status_ = 200;
  VersionInfo v = fetch_version_info(request(ca_file_));
  ASSERT_TRUE(v.info);
  EXPECT_EQ(info_text(*v.info, "latest_version"), "1.0.70");
  EXPECT_EQ(v.error, "");
  EXPECT_EQ(last_error(), "");
  EXPECT_EQ(user_agent_, "Kestrano/1.0.69");
}

TEST_F(VersionFetchTest, FailuresGiveNoMapAndAReadableError) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* error_start;
  };
  // The last body is valid JSON of 70,002 bytes, so exceeding 65,536 is what must be reported;
  // without the limit it would fail as a non-object.
  std::vector<Case> cases = {
      {"404", 404, "<html>nope</html>", "HTTPError: HTTP 404"},
      {"bad JSON", 200, "{not json", "JSONDecodeError: "},
      {"not an object", 200, "[1,2]", "ValueError: "},
      {"over 64 KiB", 200, "\"" + std::string(70'000, 'a') + "\"", "ResponseTooLarge: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    status_ = c.status;
    body_ = c.body;
    VersionInfo v = fetch_version_info(request(ca_file_));
    EXPECT_FALSE(v.info);
    EXPECT_TRUE(v.error.starts_with(c.error_start)) << v.error;
    EXPECT_EQ(last_error(), v.error);
    EXPECT_NE(log_.str().find("check update failed (non-SSL): " + v.error), std::string::npos);
  }
}

TEST_F(VersionFetchTest, UntrustedCertificateIsOneFailedRequest) {
  TempDir other;
  TlsTestServer stranger(other.path() / "other-ca.pem");  // a CA the server was not issued by
  VersionInfo v = fetch_version_info(request(other.path() / "other-ca.pem"));
  EXPECT_FALSE(v.info);
  // The handshake fails before an HTTP request is sent, so the handler is not reached.
  EXPECT_EQ(hits_, 0);  // never answered without verification
  EXPECT_NE(log_.str().find("check update failed (certificate verification): "),
            std::string::npos)
      << log_.str();
}

TEST_F(VersionFetchTest, PlainHttpOnlyForLoopback) {
  HttpRequest r;
  r.url = "http://example.invalid/tools/bni/kestrano/version.json";
  VersionInfo v = fetch_version_info(r);
  EXPECT_FALSE(v.info);
  // ValueError marks the URL itself as refused; the .invalid name would otherwise end in a failed
  // lookup.
  EXPECT_TRUE(v.error.starts_with("ValueError: ")) << v.error;
}

TEST(VersionUrl, VendorBaseUrlAndFileName) {
  // Unset so that a value from the surrounding environment cannot replace the configured base URL.
  kestrano::testing::ScopedEnv unset("KESTRANO_VENDOR_BASE_URL", nullptr);
  ConfigMap config = {{"vendor", {{"base_url", "https://v.example/"}}}};
  EXPECT_EQ(version_url(config), "https://v.example/tools/bni/kestrano/version.json");
}

}  // namespace
}  // namespace kestrano::net
