// The signed scoring-version request against a local HTTPS server with a throw-away CA.
#include "scoring/scoring_version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "net/tls_test_server.h"
#include "scoring/signed_request.h"

namespace kestrano::scoring {
namespace {

using namespace std::chrono_literals;
using kestrano::testing::ScopedEnv;
using kestrano::testing::TempDir;

constexpr const char* kKey = "test-signing-key";

// The fixture runs a local HTTPS server that records the last request and replies with answer_,
// status_ and delay_. Tests change those members before calling, then check both the returned
// version and what arrived at the server.
class ScoringVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.router().Post(SCORING_VERSION_PATH,
                          [this](const httplib::Request& req, httplib::Response& res) {
                            {
                              // The handler runs on a server thread, so the recorded strings are
                              // guarded. The inner block releases the lock before the delay, so a
                              // slow reply does not hold up a test that reads them.
                              std::lock_guard lock(mu_);
                              body_ = req.body;
                              sig_ = req.get_header_value("X-Sig");
                              content_type_ = req.get_header_value("Content-Type");
                            }
                            ++hits_;
                            if (delay_ > 0ms) std::this_thread::sleep_for(delay_);
                            res.status = status_;
                            res.set_content(answer_, "application/json");
                          });
    server_.start();
    // The address is taken from the server after start(), and the signing key is the one the tests
    // use to recompute the signature.
    settings_ = {server_.url(""), kKey, 3000ms};
  }

  // Without a version argument the call is a question: any failure gives back the fallback and
  // nothing is thrown.
  std::string ask(const std::string& fallback = "bni_2026") {
    return fetch_scoring_version(settings_, "Member@Example.com", "ABCD-EF01-2345-6789", fallback);
  }
  // With a version argument the call asks for that version to be stored, and a failure throws
  // ScoringVersionError instead of quietly using the fallback.
  std::string request(const std::string& version) {
    return fetch_scoring_version(settings_, "Member@Example.com", "ABCD-EF01-2345-6789", "bni_2026",
                                 version);
  }
  std::string thrown_by(const std::string& version) {
    try {
      request(version);
    } catch (const ScoringVersionError& e) {
      return e.what();
    }
    return "(no error)";
  }

  // The directory is declared first because the two environment settings and the server take their
  // paths from it while they are being built.
  TempDir dir_;
  ScopedEnv xdg_{"XDG_CONFIG_HOME", dir_.path().c_str()};
  ScopedEnv ca_{"KESTRANO_CA_BUNDLE", (dir_.path() / "ca.pem").c_str()};
  testing::TlsTestServer server_{dir_.path() / "ca.pem"};
  VendorSettings settings_;
  std::mutex mu_;
  std::string body_, sig_, content_type_;
  std::atomic<int> hits_{0};
  std::string answer_ = R"({"ok": true, "scoring_version": "taichung_2025"})";
  int status_ = 200;
  std::chrono::milliseconds delay_{0};
};

TEST(HmacSha256, KnownVector) {
  // RFC 4231, test case 2.
  EXPECT_EQ(hmac_sha256_hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST_F(ScoringVersionTest, AskSendsSignedBodyAndReturnsStoredVersion) {
  EXPECT_EQ(ask(), "taichung_2025");
  std::lock_guard lock(mu_);
  // The body is compact, with the keys in a fixed order and the address exactly as passed in,
  // capitals included. A question carries no version key.
  EXPECT_EQ(body_, R"({"bni_email":"Member@Example.com","machine_id":"ABCD-EF01-2345-6789"})");
  // The signature is recomputed over the bytes that arrived, so changing the body after signing it
  // would fail here.
  EXPECT_EQ(sig_, hmac_sha256_hex(kKey, body_));
  EXPECT_EQ(content_type_, "application/json");
}

TEST_F(ScoringVersionTest, RequestCarriesVersionAndNonAsciiAsIs) {
  answer_ = R"({"ok": true, "scoring_version": "bni_2026"})";
  EXPECT_EQ(fetch_scoring_version(settings_, "王@例.tw", "M", "x", "bni_2026"), "bni_2026");
  std::lock_guard lock(mu_);
  EXPECT_EQ(body_, R"({"bni_email":"王@例.tw","machine_id":"M","version":"bni_2026"})");
  EXPECT_EQ(sig_, hmac_sha256_hex(kKey, body_));
}

TEST_F(ScoringVersionTest, AnswersWithoutAValidVersion) {
  struct Case {
    int status;
    const char* answer;
    const char* ask_result;
    const char* request_error;
  };
  // Expected when no usable JSON came back: broken or empty text, or a status of 500 even with a
  // good body.
  const char* kNetwork = "計分版本未能保存，請確認已登入自己的 BNI 帳號後再試。";
  // Expected when the JSON parses but does not confirm a known version. ok must be the boolean
  // true, so 1 is refused.
  const char* kNoVersion = "計分版本未能保存，請稍後再試。";
  const Case cases[] = {
      {200, R"({"ok": false, "scoring_version": "taichung_2025"})", "bni_2026", kNoVersion},
      {200, R"({"ok": 1, "scoring_version": "taichung_2025"})", "bni_2026", kNoVersion},
      {200, R"({"ok": true, "scoring_version": "bni_2025"})", "bni_2026", kNoVersion},
      {200, R"({"ok": true})", "bni_2026", kNoVersion},
      {200, R"(["ok"])", "bni_2026", kNoVersion},
      {200, R"({"ok": tr)", "bni_2026", kNetwork},
      {500, R"({"ok": true, "scoring_version": "taichung_2025"})", "bni_2026", kNetwork},
      {200, "", "bni_2026", kNetwork},
  };
  for (const auto& c : cases) {
    status_ = c.status;
    answer_ = c.answer;
    // The fallback is normalised as well, so an unknown name comes back as bni_2026.
    EXPECT_EQ(ask("unknown"), c.ask_result) << c.answer;
    EXPECT_EQ(thrown_by("taichung_2025"), c.request_error) << c.answer;
  }
}

TEST_F(ScoringVersionTest, OversizedAnswerIsRefused) {
  // The padded answer is valid JSON with an acceptable version, so its size is the one reason to
  // refuse it.
  answer_ = R"({"ok": true, "scoring_version": "taichung_2025", "pad": ")" +
            std::string(5000, 'x') + "\"}";
  EXPECT_EQ(ask("taichung_2025"), "taichung_2025");  // the fallback, not the answer
  // Here the fallback differs from the version in the answer, which shows that the answer was
  // discarded.
  EXPECT_EQ(ask(), "bni_2026");
}

TEST_F(ScoringVersionTest, TimeoutKeepsFallbackOrFailsTheRequest) {
  delay_ = 1500ms;
  settings_.timeout = 300ms;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask("taichung_2025"), "taichung_2025");
  // The limit lies between the 300 ms timeout and the 1500 ms delay, so the check passes only if
  // the client gave up instead of waiting for the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);
  EXPECT_EQ(thrown_by("bni_2026"), "計分版本未能保存，請確認已登入自己的 BNI 帳號後再試。");
}

TEST_F(ScoringVersionTest, UntrustedCertificateIsRefusedBeforeSending) {
  testing::TestPki other;
  testing::TestPki::write_pem(dir_.path() / "other-ca.pem", other.ca.get());
  // This inner setting replaces the fixture's CA for the rest of the test. The server still
  // presents a certificate from the first CA, so the handshake fails.
  ScopedEnv wrong_ca("KESTRANO_CA_BUNDLE", (dir_.path() / "other-ca.pem").c_str());
  EXPECT_EQ(ask(), "bni_2026");
  EXPECT_EQ(thrown_by("taichung_2025"), "計分版本未能保存，請確認已登入自己的 BNI 帳號後再試。");
  // The route was never reached, so the signed body with the address and machine id was not
  // delivered.
  EXPECT_EQ(hits_, 0);
}

TEST_F(ScoringVersionTest, NoRequestWithoutSignInOrVendorSettings) {
  EXPECT_EQ(fetch_scoring_version(settings_, "a@b.c", "", "taichung_2025"), "taichung_2025");
  // With no address there is no request, but the fallback is still normalised, from junk to
  // bni_2026.
  EXPECT_EQ(fetch_scoring_version(settings_, "", "M", "junk"), "bni_2026");
  for (const char* email : {"", "a@b.c"}) {
    // Each pass leaves out one of the two: first the address is empty and the machine is M, then
    // the address is set and the machine is empty.
    const char* machine = *email ? "" : "M";
    try {
      fetch_scoring_version(settings_, email, machine, "bni_2026", "taichung_2025");
      ADD_FAILURE() << "no error";
    } catch (const ScoringVersionError& e) {
      EXPECT_STREQ(e.what(), "請先登入自己的 BNI 帳號後再選擇計分版本。");
    }
  }
  EXPECT_EQ(thrown_by("bni_2025"), "請選擇有效的計分版本。");

  // No key, or a plain-HTTP address: nothing is sent and the local choice stands.
  for (VendorSettings s : {VendorSettings{settings_.base_url, ""},
                           VendorSettings{"http://localhost:1", kKey}, VendorSettings{}}) {
    EXPECT_EQ(fetch_scoring_version(s, "a@b.c", "M", "taichung_2025"), "taichung_2025");
    // The requested version is returned here, not the fallback bni_2026, and no error is thrown.
    // Without usable vendor settings the choice simply stays local.
    EXPECT_EQ(fetch_scoring_version(s, "a@b.c", "M", "bni_2026", "taichung_2025"), "taichung_2025");
  }
  EXPECT_EQ(hits_, 0);
}

TEST(VendorSettings, ConfigKeysAndEnvironmentOverrides) {
  TempDir dir;
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().c_str());
  // Both overrides are set to null first, so that values from the surrounding environment do not
  // take the place of the config under test.
  ScopedEnv no_url("KESTRANO_VENDOR_BASE_URL", nullptr);
  ScopedEnv no_key("KESTRANO_VENDOR_SIGNING_KEY", nullptr);
  const auto config = nlohmann::ordered_json::parse(
      R"({"vendor": {"base_url": "https://vendor.example/", "signing_key": "k1"}})");
  auto s = vendor_settings(config);
  // The trailing slash is dropped from the configured address.
  EXPECT_EQ(s.base_url, "https://vendor.example");
  EXPECT_EQ(s.signing_key, "k1");
  EXPECT_TRUE(s.usable());
  const auto defaults = vendor_settings(nlohmann::ordered_json::object());
  EXPECT_EQ(defaults.base_url, DEFAULT_VENDOR_BASE_URL);
  EXPECT_FALSE(defaults.usable());  // no key without a setting
  // A vendor entry of the wrong type is treated like a missing one instead of raising an error.
  EXPECT_FALSE(vendor_settings(nlohmann::ordered_json::parse(R"({"vendor": "x"})")).usable());
  {
    // Inside this block the environment takes precedence over the same config that gave k1 above.
    ScopedEnv url("KESTRANO_VENDOR_BASE_URL", "https://127.0.0.1:8443");
    ScopedEnv key("KESTRANO_VENDOR_SIGNING_KEY", "k2");
    s = vendor_settings(config);
    EXPECT_EQ(s.base_url, "https://127.0.0.1:8443");
    EXPECT_EQ(s.signing_key, "k2");
  }
  // Neither the config nor the environment sets a timeout here, so this is the default.
  EXPECT_EQ(s.timeout, std::chrono::seconds(8));
}

}  // namespace
}  // namespace kestrano::scoring
