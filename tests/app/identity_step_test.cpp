// The identity step of the real shell against a local HTTPS vendor service.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QPushButton>
#include <QTest>
#include <mutex>

#include "app/identity_registration.h"
#include "app/identity_step.h"
#include "app/traffic_light.h"
#include "app_support.h"
#include "net/tls_test_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kestrano::app {
namespace {

using testing::FakePortal;
using testing::ShellFixture;
using testing::wait_until;

// Works out the signature independently of the program, as lowercase hex of HMAC-SHA256 over the
// body, 64 characters long.
std::string hmac_hex(const std::string& key, const std::string& body) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac, &length);
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half of the byte first, then the low half: 0x3f becomes "3f", and 0x05 keeps its
    // leading zero.
    hex += digits[mac[i] >> 4];
    hex += digits[mac[i] & 15];
  }
  return hex;
}

// One request as it reached the stub: the raw body and its X-Sig header, kept unparsed so that
// both can be compared exactly.
struct Received {
  std::string body;
  std::string signature;
};

// A vendor service that records the identity requests and answers with `answer`.
class VendorStub {
 public:
  // The server and KESTRANO_CA_BUNDLE are given the same certificate path. The route is added
  // before the server starts, so no request can arrive while it is missing.
  explicit VendorStub(const std::filesystem::path& dir)
      : server_(dir / "vendor-ca.pem"),
        trust_("KESTRANO_CA_BUNDLE", (dir / "vendor-ca.pem").c_str()) {
    server_.router().Post(REGISTER_IDENTITY_PATH,
                          [this](const httplib::Request& req, httplib::Response& res) {
                            // Runs on a server thread, so the record and the answer are both used
                            // under the mutex.
                            std::lock_guard<std::mutex> lock(mutex_);
                            received_.push_back({req.body, req.get_header_value("X-Sig")});
                            res.set_content(answer_, "application/json");
                          });
    server_.start();
  }
  ~VendorStub() { server_.stop(); }
  std::string base_url() const { return server_.url(""); }
  // Returns a copy, which the test can examine while further requests come in.
  std::vector<Received> received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  void set_answer(std::string answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  kestrano::testing::TlsTestServer server_;
  kestrano::testing::ScopedEnv trust_;
  std::mutex mutex_;
  std::vector<Received> received_;
  std::string answer_ = "{}";
};

// Only the service address varies. The key, machine id and email are fixed because the tests
// expect them in the signature and the body.
std::string config_for(const std::string& base_url) {
  return "login: {email: m@example.com}\n"
         "vendor: {base_url: \"" +
         base_url +
         "\", signing_key: test-signing-key}\n"
         "automation: {machine_id: ABCDEF0123456789}\n";
}

class IdentityStepTest : public ::testing::Test {
 protected:
  // The quotes in the name make the signed body depend on correct JSON escaping, not just on plain
  // text.
  void SetUp() override {
    portal->identity = {{"name", "王小明 \"Ming\""}, {"chapter", "台中 - Taichung"}};
  }
  void sign_in(ShellFixture& f) {
    f.pages().show_dashboard();
    // Signed in after the dashboard so that the traffic tab does not fetch on its own.
    f.sign_in(*portal);
  }

  // Order matters: the stub is built from the directory's path and has to be destroyed before it.
  kestrano::testing::TempDir dir;
  VendorStub vendor{dir.path()};
  std::shared_ptr<FakePortal> portal = std::make_shared<FakePortal>();
};

TEST_F(IdentityStepTest, SendsTheExactSignedBodyAndAVersionAnswerRebuildsTheTrafficTab) {
  vendor.set_answer(R"({"ok": true, "scoring_version": "taichung_2025"})");
  ShellFixture f(config_for(vendor.base_url()));
  sign_in(f);
  // The starting version is asserted so that the later change can only come from the service's
  // answer.
  ASSERT_EQ(f.pages().traffic_light()->version(), "bni_2026");
  ASSERT_NE(f.named<QWidget>("trafficEntry_one_to_one_count"), nullptr);

  ::testing::internal::CaptureStdout();
  f.shell().identity().register_bni_identity_async();
  // The result is stored instead of asserted at once, because a failed assertion would leave the
  // test with standard output still captured.
  const bool rebuilt =
      wait_until([&] { return f.pages().traffic_light()->version() == "taichung_2025"; });
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(rebuilt);
  // A member who started the program from a terminal sees whom the portal named.
  EXPECT_NE(printed.find("[bni-identity] 已註冊 BNI 身分:王小明 \"Ming\" / 台中 - Taichung"),
            std::string::npos)
      << printed;
  // A copy taken after the rebuild, which needed the answer, so the request has surely been
  // recorded.
  const auto received = vendor.received();
  ASSERT_EQ(received.size(), 1u);
  const std::string expected =
      "{\"machine_id\": \"ABCDEF0123456789\", \"bni_email\": \"m@example.com\", "
      "\"bni_name\": \"王小明 \\\"Ming\\\"\", \"bni_chapter\": \"台中 - Taichung\"}";
  EXPECT_EQ(received[0].body, expected);
  // The signature covers the bytes as sent. Equal JSON with other spacing or key order would give
  // another value.
  EXPECT_EQ(received[0].signature, hmac_hex("test-signing-key", expected));

  // The 2025 table has the absences row the 2026 one lacks.
  ASSERT_TRUE(wait_until([&] { return f.named<QWidget>("trafficEntry_attendance_absences"); }));
  // The button of the version in use is disabled, which shows that the new version reached the
  // selector as well.
  EXPECT_FALSE(f.named<QPushButton>("versionButton_taichung_2025")->isEnabled());
  EXPECT_TRUE(f.boxes.empty());
}

TEST_F(IdentityStepTest, AnAnswerWithoutAVersionOrAnUnreachableServiceChangesNothingSilently) {
  vendor.set_answer(R"({"ok": true})");
  ShellFixture f(config_for(vendor.base_url()));
  sign_in(f);
  f.shell().identity().register_bni_identity_async();
  // The stub records a request before it answers, so this alone does not prove the step has ended;
  // the wait for an idle portal does.
  ASSERT_TRUE(wait_until([&] { return vendor.received().size() == 1; }));
  ASSERT_TRUE(wait_until([&] { return !f.portal().busy(); }));

  // Nothing listens on the port of a stopped server.
  std::string dead_url;
  {
    // The inner scope stops the server on leaving, so the address keeps a port that was real a
    // moment ago.
    kestrano::testing::TempDir other;
    VendorStub gone(other.path());
    dead_url = gone.base_url();
  }
  // Changed in memory only, on the running shell: the second attempt has to pick up the current
  // setting.
  f.settings().store().config()["vendor"]["base_url"] = dead_url;
  f.shell().identity().register_bni_identity_async();
  // Two extractions show that the second attempt really got as far as reading the portal. Without
  // this the checks below could pass before it had begun.
  ASSERT_TRUE(wait_until([&] { return portal->count("extract_bni_identity") == 2; }));
  ASSERT_TRUE(wait_until([&] { return !f.portal().busy(); }, 15000));
  // Gives a late message box or version change time to show up before the test claims there was
  // none.
  QTest::qWait(100);
  EXPECT_EQ(f.pages().traffic_light()->version(), "bni_2026");
  EXPECT_TRUE(f.boxes.empty());
  // Still one request, so the second attempt did not reach the first service.
  EXPECT_EQ(vendor.received().size(), 1u);
}

}  // namespace
}  // namespace kestrano::app
