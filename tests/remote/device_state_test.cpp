#include "remote/device_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/atomic_file.h"
#include "remote/app_env.h"
#include "remote/diagnose.h"
#include "remote/enrollment.h"
#include "remote/envelope.h"
#include "remote/errors.h"
#include "remote/relay_stub.h"
#include "remote/remote_test_env.h"
#include "remote/vault.h"
#include "support/files.h"

using kestrano::testing::file_text;
using kestrano::testing::write_text;

namespace kestrano::remote {
namespace {

namespace fs = std::filesystem;



std::string load_error(const std::optional<fs::path>& path = std::nullopt) {
  try {
    DeviceState::load(path);
  } catch (const RemoteAgentError& e) {
    return e.what();
  }
  return "loaded";
}

class DeviceStateTest : public testing::RemoteTest {
 protected:
  void SetUp() override {
    testing::RemoteTest::SetUp();
    write_text(data_dir() / ".machine_id", "ABCD-EF01-2345-6789");
  }
  fs::path state_file() const { return data_dir() / "remote_device.json"; }
};

TEST_F(DeviceStateTest, SaveKeepsSecretsInTheVaultOnly) {
  DeviceState s{"https://relay.example/api",
                "dev-1",
                secret("tok-xyz"),
                "ABCD-EF01-2345-6789",
                secret("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
                "kid"};
  s.save();
  std::string text = file_text(state_file());
  EXPECT_EQ(text.find("tok-xyz"), std::string::npos);
  EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos);
  struct stat st {};
  ::stat(state_file().c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(data_dir() / "remote_device.tmp"));
  auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (auto& [k, v] : json.items()) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"api_url", "device_id", "machine_id", "token_storage",
                                      "private_key_storage", "encryption_key_id", "saved_at"}));
  EXPECT_EQ(json["token_storage"], "vault");
  EXPECT_EQ(json["private_key_storage"], "vault");
  EXPECT_EQ(json["saved_at"].get<std::string>().size(), 25u);
  EXPECT_TRUE(json["saved_at"].get<std::string>().ends_with("+00:00"));
  EXPECT_EQ(text.find("  \"api_url\""), 2u);  // indented by 2

  DeviceState back = DeviceState::load();
  EXPECT_EQ(back.device_token, "tok-xyz");
  EXPECT_EQ(back.encryption_private_key, s.encryption_private_key);
  EXPECT_EQ(back.encryption_key_id, "kid");

  s.encryption_private_key.clear();
  s.save();
  EXPECT_EQ(nlohmann::json::parse(file_text(state_file()))["private_key_storage"], "none");
}

TEST_F(DeviceStateTest, LoadExplainsEveryGap) {
  EXPECT_EQ(load_error(), "尚未註冊遠端裝置，請先執行 enroll");
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
  };
  const std::string base =
      R"("api_url":"https://r.example/api","device_id":"dev-2","machine_id":"M")";
  std::vector<Case> cases = {
      {"bad JSON", "{", "遠端裝置狀態檔損壞："},
      {"array", "[]", "遠端裝置狀態檔缺少必要欄位"},
      {"no device id", R"({"api_url":"https://r.example/api","machine_id":"M"})",
       "遠端裝置狀態檔缺少必要欄位"},
      {"keyring without token", "{" + base + R"(,"token_storage":"keyring"})", "migrate-vault"},
      {"vault without token", "{" + base + R"(,"token_storage":"vault"})",
       "找不到遠端裝置憑證，請重新註冊這台電腦"},
      {"private_file",
       "{" + base + R"(,"token_storage":"private_file","device_token":"legacy-tok"})", "loaded"},
      {"plain http relay",
       R"({"api_url":"http://r.example/api","device_id":"d","machine_id":"M","device_token":"t"})",
       "遠端 API 必須使用 HTTPS（僅 localhost 開發可使用 HTTP）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(state_file(), c.file);
    std::string got = load_error();
    EXPECT_NE(got.find(c.expected), std::string::npos) << got;
  }
  write_text(state_file(), "{" + base +
                         R"(,"token_storage":"private_file","device_token":"legacy-tok",)"
                         R"("private_key_storage":"private_file","encryption_private_key":"PEM"})");
  DeviceState legacy = DeviceState::load();
  EXPECT_EQ(legacy.device_token, "legacy-tok");
  EXPECT_EQ(legacy.encryption_private_key, "PEM");
}

TEST_F(DeviceStateTest, VaultRefusalLeavesTheStateFileAsItWas) {
  DeviceState s{"https://relay.example/api", "dev-1", "tok", "M", "", ""};
  kestrano::testing::ScopedEnv off("BNI_REMOTE_DISABLE_VAULT", "1");
  EXPECT_THROW(s.save(), RemoteAgentError);
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(DeviceStateTest, FailedWriteKeepsTheOldStateFile) {
  DeviceState s{"https://relay.example/api", "dev-1", "tok", "M", "", "kid-1"};
  s.save();
  std::string before = file_text(state_file());
  fs::create_directory(data_dir() / "remote_device.tmp");  // the temporary file cannot be made
  s.encryption_key_id = "kid-2";
  EXPECT_ANY_THROW(s.save());
  EXPECT_EQ(file_text(state_file()), before);
  EXPECT_EQ(DeviceState::load().encryption_key_id, "kid-1");
}

class EnrollmentTest : public DeviceStateTest {
 protected:
  void SetUp() override {
    DeviceStateTest::SetUp();
    relay_.answer(
        "device/enroll.php",
        {200, R"({"device_id":"dev-7","device_token":"tok-first","pairing_code":"123456",)"
              R"("pairing_expires_at":"2026-12-15T10:00:00+00:00","claimed":false})"});
    secret("tok-first");
  }
  EnrollOptions opts() { return {relay_.api_url(), "桌機", "", ""}; }
  Json last_enroll() { return Json::parse(relay_.last("device/enroll.php").body); }

  testing::RelayStub relay_{home_.path()};
};

TEST_F(EnrollmentTest, FirstEnrolmentThenAgainKeepsTokenAndKey) {
  auto [state, response] = enroll_device(opts());
  secret(state.encryption_private_key);
  EXPECT_EQ(state.device_id, "dev-7");
  EXPECT_EQ(state.machine_id, "ABCD-EF01-2345-6789");
  EXPECT_EQ(response["pairing_code"], "123456");
  EXPECT_EQ(relay_.last("device/enroll.php").headers.count("Authorization"), 0u);
  Json first = last_enroll();
  EXPECT_EQ(first["encryption_key_id"], state.encryption_key_id);
  EXPECT_FALSE(first.contains("recovery_code"));

  relay_.answer("device/enroll.php", {200, R"({"device_id":"dev-7","claimed":true})"});
  auto [again, response2] = enroll_device({"", "", "", ""});  // URL from the saved state
  EXPECT_EQ(relay_.last("device/enroll.php").headers["Authorization"], "Bearer tok-first");
  EXPECT_EQ(last_enroll()["encryption_key_id"], state.encryption_key_id);
  EXPECT_EQ(again.device_token, "tok-first");  // kept: the relay sent none
  EXPECT_EQ(again.encryption_private_key, state.encryption_private_key);
  EXPECT_EQ(DeviceState::load().device_token, "tok-first");
}

TEST_F(EnrollmentTest, RecoverySendsNoTokenAndANewKey) {
  auto [state, r1] = enroll_device(opts());
  relay_.answer("device/enroll.php", {200, R"({"device_id":"dev-7","device_token":"tok-new"})"});
  secret("tok-new");
  auto [recovered, r2] = enroll_device({"", "", "", "WXYZ-1234"});
  EXPECT_EQ(relay_.last("device/enroll.php").headers.count("Authorization"), 0u);
  Json body = last_enroll();
  EXPECT_EQ(body["recovery_code"], "WXYZ-1234");
  EXPECT_NE(body["encryption_key_id"], state.encryption_key_id);
  EXPECT_EQ(recovered.device_token, "tok-new");
  EXPECT_EQ(DeviceState::load().encryption_key_id, recovered.encryption_key_id);
}

TEST_F(EnrollmentTest, OtherMachineSendsNoTokenAndMissingTokenFails) {
  enroll_device(opts());
  relay_.answer("device/enroll.php", {200, R"({"device_id":"dev-8"})"});
  EnrollOptions other = opts();
  other.machine_id = "ffff-0000-ffff-0000";
  try {
    enroll_device(other);
    FAIL();
  } catch (const RemoteAgentError& e) {
    EXPECT_STREQ(e.what(), "伺服器未回傳裝置憑證");
  }
  EXPECT_EQ(relay_.last("device/enroll.php").headers.count("Authorization"), 0u);
  EXPECT_EQ(last_enroll()["machine_id"], "FFFF-0000-FFFF-0000");
}

TEST_F(EnrollmentTest, DisabledVaultFailsAndLeavesNoStateFile) {
  kestrano::testing::ScopedEnv off("BNI_REMOTE_DISABLE_VAULT", "1");
  EXPECT_THROW(enroll_device(opts()), RemoteAgentError);
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(EnrollmentTest, ConfiguredRelayAndMachineIdAreUsed) {
  write_text(config_path(),
       "remote:\n  api_url: " + relay_.api_url() +
           "\n  device_name: 辦公室\nautomation:\n  machine_id: cafe-0000-0000-0001\n");
  enroll_device();
  Json body = last_enroll();
  EXPECT_EQ(body["machine_id"], "CAFE-0000-0000-0001");
  EXPECT_EQ(body["device_name"], "辦公室");
}

TEST_F(EnrollmentTest, ProbeAndPairing) {
  auto [state, r] = enroll_device(opts());
  relay_.answer("device/poll.php",
                {200, R"({"ok":true,"claimed":true,"busy":false,"poll_after_seconds":9,)"
                      R"("command":{"job_id":"j"}})"});
  Json probe = probe_device();
  EXPECT_EQ(probe, Json::parse(R"({"ok":true,"claimed":true,"busy":false,"poll_after_seconds":9,)"
                               R"("device_id":"dev-7","api_url":")" +
                               relay_.api_url() + "\"}"));
  relay_.answer("device/refresh-pairing.php",
                {409, R"({"error":"already_claimed","message":"已認領"})"});
  try {
    refresh_pairing();
    FAIL();
  } catch (const RemoteAPIError& e) {
    EXPECT_EQ(e.code(), "already_claimed");
    EXPECT_EQ(e.status(), 409);
  }
}

// diagnose: (relay answer, expected status and detail of the last two items)
TEST_F(EnrollmentTest, DiagnoseReportsEachCheck) {
  write_text(config_path(), "login:\n  email: ' Me@X.org '\nremote:\n  enabled: true\n");
  store_bni_password("me@x.org", secret("pw-diag"));
  Json before = diagnose();
  ASSERT_EQ(before.size(), 6u);
  EXPECT_EQ(before[0]["detail"], "me@x.org");
  EXPECT_EQ(before[1]["status"], "ok");
  EXPECT_EQ(before[2]["status"], "ok");
  EXPECT_EQ(before[3]["status"], "fail");
  EXPECT_EQ(before[4]["detail"], "尚未註冊，略過連線測試");

  enroll_device(opts());
  struct Case {
    const char* name;
    testing::CannedAnswer poll;
    std::string key4, status4, detail4_prefix, status5, detail5;
  };
  std::vector<Case> cases = {
      {"claimed and busy",
       {200, R"({"ok":true,"claimed":true,"busy":true})"},
       "server",
       "ok",
       "心跳正常，裝置憑證有效",
       "ok",
       "已被手機帳號認領，目前正在執行一筆工作"},
      {"unclaimed",
       {200, R"({"ok":true,"claimed":false})"},
       "server",
       "ok",
       "心跳正常",
       "warn",
       "還沒有手機認領這台電腦。請按「產生新配對碼」，在手機控制台輸入該配對碼。"},
      {"revoked",
       {401, R"({"error":"device_revoked","message":"已撤銷"})"},
       "revoked",
       "fail",
       "憑證已失效(device_revoked)：已撤銷\n通常是有人",
       "warn",
       "連線失敗，無法判斷"},
      {"other code",
       {503, R"({"error":"maintenance","message":"維護中"})"},
       "server",
       "fail",
       "[maintenance] 維護中",
       "warn",
       "連線失敗，無法判斷"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    relay_.answer("device/poll.php", c.poll);
    Json items = diagnose();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[3]["status"], "ok");
    EXPECT_EQ(items[4]["key"], c.key4);
    EXPECT_EQ(items[4]["status"], c.status4);
    EXPECT_TRUE(items[4]["detail"].get<std::string>().starts_with(c.detail4_prefix))
        << items[4]["detail"];
    EXPECT_EQ(items[5]["key"], "claimed");
    EXPECT_EQ(items[5]["status"], c.status5);
    EXPECT_EQ(items[5]["detail"], c.detail5);
  }
}

}  // namespace
}  // namespace kestrano::remote
