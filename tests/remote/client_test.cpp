#include "remote/client.h"

#include <gtest/gtest.h>

#include <functional>

#include "net/https_client.h"
#include "remote/app_env.h"
#include "remote/errors.h"
#include "remote/relay_stub.h"
#include "remote/remote_test_env.h"
#include "remote/text.h"

namespace kestrano::remote {
namespace {

using testing::CannedAnswer;
using namespace std::chrono_literals;

class ClientTest : public testing::RemoteTest {
 protected:
  testing::RelayStub relay_{home_.path()};
};

TEST_F(ClientTest, PollSendsExactHeadersAndCompactBody) {
  std::string token = secret("tok-abc-123");
  relay_.answer("device/poll.php", {200, R"({"ok":true,"claimed":false,"poll_after_seconds":7})"});
  RemoteControlClient client(relay_.api_url() + "///", token);
  Json answer = client.poll();
  EXPECT_EQ(answer["poll_after_seconds"], 7);

  auto req = relay_.last("device/poll.php");
  EXPECT_EQ(req.headers["Accept"], "application/json");
  EXPECT_EQ(req.headers["Content-Type"], "application/json; charset=utf-8");
  EXPECT_EQ(req.headers["User-Agent"], "Kestrano-RemoteAgent/0.4.0");
  EXPECT_EQ(req.headers["Authorization"], "Bearer tok-abc-123");
  EXPECT_EQ(req.body, R"({"agent_version":"0.4.0","capabilities":["health_check","sync_workspace",)"
                      R"("fetch_pending","fetch_traffic","submit_thank_you","create_referral",)"
                      R"("create_one_to_one","update_schedules","operator_credentials"]})");
}

TEST_F(ClientTest, EnrollUsesOnlyTheExistingTokenAndOptionalRecovery) {
  relay_.answer("device/enroll.php", {200, R"({"device_id":"d1","device_token":"t"})"});
  RemoteControlClient client(relay_.api_url(), secret("own-token"));
  client.enroll("M-1", "桌機", "", "", "PUB", "KID");
  auto first = relay_.last("device/enroll.php");
  EXPECT_EQ(first.headers.count("Authorization"), 0u);
  EXPECT_EQ(
      first.body,
      R"({"machine_id":"M-1","device_name":"桌機","agent_version":"0.4.0","capabilities":)"
      R"(["health_check","sync_workspace","fetch_pending","fetch_traffic","submit_thank_you",)"
      R"("create_referral","create_one_to_one","update_schedules","operator_credentials"],)"
      R"("encryption_public_key":"PUB","encryption_key_id":"KID"})");
  client.enroll("M-1", "x", secret("old-token"), "ABCD-EFGH", "PUB", "KID");
  auto second = relay_.last("device/enroll.php");
  EXPECT_EQ(second.headers["Authorization"], "Bearer old-token");
  EXPECT_NE(second.body.find(R"("recovery_code":"ABCD-EFGH")"), std::string::npos);
  client.refresh_pairing();  // the client's own token is back
  EXPECT_EQ(relay_.last("device/refresh-pairing.php").headers["Authorization"], "Bearer own-token");
  EXPECT_EQ(relay_.last("device/refresh-pairing.php").body, "{}");
}

TEST_F(ClientTest, ReportCutsTheErrorMessageAndOmitsEmptyMembers) {
  RemoteControlClient client(relay_.api_url(), "t");
  std::string long_message;
  for (int i = 0; i < 1500; ++i) long_message += i % 2 ? "錯" : "e";
  client.report("job-1", "lease", "failed", 100, std::nullopt, "executor_error", long_message);
  Json body = Json::parse(relay_.last("device/report.php").body);
  EXPECT_EQ(text::utf8_length(body["error_message"].get<std::string>()), 1000u);
  EXPECT_TRUE(long_message.starts_with(body["error_message"].get<std::string>()));
  client.report("job-1", "lease", "succeeded", 100, Json{{"version", 1}});
  EXPECT_EQ(
      relay_.last("device/report.php").body,
      R"({"job_id":"job-1","lease_token":"lease","state":"succeeded","progress":100,"result":{"version":1}})");
}

std::string api_failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const RemoteAPIError& e) {
    return e.code() + "|" + e.what() + "|" + (e.status() ? std::to_string(*e.status()) : "-");
  } catch (const RemoteAgentError& e) {
    return std::string("agent|") + e.what();
  }
  return "no error";
}

TEST_F(ClientTest, ErrorMapping) {
  struct Case {
    const char* name;
    CannedAnswer answer;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"401 with JSON",
       {401, R"({"error":"unauthorized","message":"裝置憑證無效"})"},
       "unauthorized|裝置憑證無效|401"},
      {"502 with HTML", {502, "<html>Bad gateway</html>", "text/html"}, "http_error|HTTP 502|502"},
      {"409 without message",
       {409, R"({"error":"already_claimed"})"},
       "already_claimed|HTTP 409|409"},
      {"error body over 64 KiB",
       {500, R"({"error":"x","message":")" + std::string(70'000, 'm') + "\"}"},
       "http_error|HTTP 500|500"},
      {"not JSON",
       {200, "<html>ok</html>", "text/html"},
       "invalid_response|中控伺服器回應不是合法 JSON|-"},
      {"bad UTF-8", {200, "{\"a\":\"\xff\"}"}, "invalid_response|中控伺服器回應不是合法 JSON|-"},
      {"JSON array", {200, "[1,2]"}, "invalid_response|中控伺服器回應格式錯誤|-"},
      {"exactly 262144 bytes",
       {200, R"({"p":")" + std::string(262'144 - 8, 'p') + "\"}"},
       "no error"},
      {"262145 bytes",
       {200, R"({"p":")" + std::string(262'145 - 8, 'p') + "\"}"},
       "agent|伺服器回應過大"},
  };
  RemoteControlClient client(relay_.api_url(), "t");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    relay_.answer("device/poll.php", c.answer);
    EXPECT_EQ(api_failure([&] { client.poll(); }), c.expected);
  }
}

TEST_F(ClientTest, UnreachableRelayIsANetworkError) {
  RemoteControlClient client("https://127.0.0.1:1/api", "t");
  std::string result = api_failure([&] { client.poll(); });
  EXPECT_TRUE(result.starts_with("network_error|無法連線中控伺服器：")) << result;
  EXPECT_TRUE(result.ends_with("|-"));
}

TEST_F(ClientTest, UntrustedCertificateIsANetworkError) {
  kestrano::testing::ScopedEnv distrust("KESTRANO_CA_BUNDLE", "/nonexistent-ca.pem");
  RemoteControlClient client(relay_.api_url(), "t");
  EXPECT_TRUE(api_failure([&] { client.poll(); }).starts_with("network_error|"));
}

TEST_F(ClientTest, TimeoutIsClampedAndAReadTimeoutIsNotMapped) {
  EXPECT_EQ(RemoteControlClient(relay_.api_url(), "", 1).timeout_seconds(), 3);
  EXPECT_EQ(RemoteControlClient(relay_.api_url(), "", 600).timeout_seconds(), 60);
  EXPECT_EQ(RemoteControlClient(relay_.api_url()).timeout_seconds(), 15);
  relay_.answer("device/poll.php", {200, "{}", "application/json", 3500ms});
  RemoteControlClient client(relay_.api_url(), "t", 1);  // clamped to 3 s
  auto start = std::chrono::steady_clock::now();
  try {
    client.poll();
    FAIL() << "no timeout";
  } catch (const net::HttpError& e) {
    EXPECT_EQ(e.kind(), net::ErrorKind::timeout);
  }
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 2900ms);
  EXPECT_LT(waited, 3400ms);
}

TEST(ValidateApiUrl, SchemesHostsAndUserInfo) {
  struct Case {
    std::string raw, expected;
  };
  const std::string https_only = "遠端 API 必須使用 HTTPS（僅 localhost 開發可使用 HTTP）";
  const std::string malformed = "遠端 API URL 格式錯誤";
  std::vector<Case> cases = {
      {"https://relay.example/api/v1///", "https://relay.example/api/v1"},
      {"http://localhost:8080/api", "http://localhost:8080/api"},
      {"http://127.0.0.1/api/", "http://127.0.0.1/api"},
      {"http://[::1]:9000/api", "http://[::1]:9000/api"},
      {"http://relay.example/api", https_only},
      {"ftp://relay.example/api", https_only},
      {"relay.example/api", https_only},
      {"https://user:pw@relay.example/api", malformed},
      {"https://user@relay.example/api", malformed},
      {"https:///api", malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    try {
      EXPECT_EQ(validate_api_url(c.raw), c.expected);
    } catch (const RemoteAgentError& e) {
      EXPECT_EQ(e.what(), c.expected);
    }
  }
}

}  // namespace
}  // namespace kestrano::remote
