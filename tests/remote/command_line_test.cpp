#include "remote/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "remote/agent_lock.h"
#include "remote/relay_stub.h"
#include "remote/remote_test_env.h"
#include "remote/vault.h"

namespace kestrano::remote {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int code;
  std::string out, err;
};

class CommandLineTest : public testing::RemoteTest {
 protected:
  void SetUp() override {
    testing::RemoteTest::SetUp();
    std::ofstream(data_dir() / ".machine_id") << "ABCD-EF01-2345-6789";
    relay_.answer("device/enroll.php",
                  {200, R"({"device_id":"dev-5","device_token":"tok-cli","pairing_code":"654321",)"
                        R"("pairing_expires_at":"2026-12-15T10:10:00+00:00","claimed":false})"});
    secret("tok-cli");
  }

  CliRun run(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    CliIo io{in, out, err};
    int code = main(args, io);
    // Whatever the command printed must hold no secret either.
    for (const auto& s : {std::string("tok-cli"), std::string("pw-cli-1")}) {
      EXPECT_EQ(out.str().find(s), std::string::npos);
      EXPECT_EQ(err.str().find(s), std::string::npos);
    }
    return {code, out.str(), err.str()};
  }

  testing::RelayStub relay_{home_.path()};
};

TEST_F(CommandLineTest, UsageErrorsExitWithTwo) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"bogus"}, {"recover"}, {"enroll", "--nope"}, {"--url", "x"}}) {
    CliRun r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("usage: kestrano-remote"), std::string::npos);
  }
  CliRun help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Kestrano手機遠端控制桌面代理"), std::string::npos);
  EXPECT_NE(help.out.find("顯示除錯日誌（不含 token）"), std::string::npos);
}

TEST_F(CommandLineTest, UsageErrorsAreWordedLikeArgparse) {
  const std::string usage =
      "usage: kestrano-remote [-h] [--verbose] "
      "{enroll,recover,configure-bni,migrate-vault,pairing,doctor,once,run} ...\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "the following arguments are required: command"},
      {{"bogus", "enroll"}, "argument command: invalid choice: 'bogus'"},
      {{"recover", "--url", "u"}, "the following arguments are required: --code"},
      {{"enroll", "--nope=1"}, "unrecognized arguments: --nope=1"},
      {{"--url", "x", "enroll"}, "unrecognized arguments: --url"},
      {{"--verbose=1", "doctor"}, "unrecognized arguments: --verbose=1"},
      {{"enroll", "--url"}, "argument --url: expected one argument"},
      {{"enroll", "doctor"}, "unrecognized arguments: doctor"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    CliRun r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage + "kestrano-remote: error: " + message + "\n");
  }
  CliRun help = run({"--verbose", "recover", "-h", "--nope"});
  EXPECT_EQ(help.code, 0);
  EXPECT_TRUE(help.out.starts_with(
      "usage: kestrano-remote recover [-h] --code CODE [--url URL] [--device-name NAME] "
      "[--machine-id MACHINE_ID]\n\n用手機產生的一次性恢復碼重新連線\n\noptions:\n"
      "  -h, --help  show this help message and exit\n  --code CODE\n"))
      << help.out;
}

TEST_F(CommandLineTest, DoctorOnANewComputerFailsWithOne) {
  CliRun r = run({"doctor"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("  ✗ 這台電腦已註冊：尚未註冊遠端裝置，請先執行 enroll\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("  ! 中控伺服器連線：尚未註冊，略過連線測試\n"), std::string::npos);
  EXPECT_NE(r.out.find("  ! 手機是否已配對：尚未註冊，略過\n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("\n有 4 項需要處理，處理完再試一次。\n"));
}

TEST_F(CommandLineTest, ConfigureBniStoresThePasswordFromStdin) {
  std::ofstream(config_path()) << "login:\n  email: ''\n";
  CliRun missing = run({"configure-bni"});
  EXPECT_EQ(missing.code, 2);
  std::regex line(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} ERROR bni\.remote_agent 請以 --email 提供有效的 BNI Email\n)");
  EXPECT_TRUE(std::regex_search(missing.err, line)) << missing.err;

  CliRun empty = run({"configure-bni", "--email", "m@x.org"}, "\n");
  EXPECT_EQ(empty.code, 2);
  EXPECT_NE(empty.err.find("密碼不可為空"), std::string::npos);

  secret("pw-cli-1");
  CliRun ok = run({"configure-bni", "--email", " M@X.org"}, "pw-cli-1\n");
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out,
            "✓ BNI 密碼已存入這台電腦的加密保險庫\n\u00a0 手機與中控伺服器不會收到這筆密碼。\n");
  EXPECT_NE(ok.err.find("BNI 密碼（m@x.org）："), std::string::npos);
  EXPECT_EQ(load_bni_password("m@x.org"), "pw-cli-1");

  kestrano::testing::ScopedEnv off("BNI_REMOTE_DISABLE_VAULT", "1");
  CliRun refused = run({"configure-bni", "--email", "m@x.org"}, "pw-cli-1\n");
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("無法寫入本機加密保險庫，為避免明碼落地已取消儲存"), std::string::npos);
}

TEST_F(CommandLineTest, EnrollPairingAndRecover) {
  CliRun enroll = run({"--verbose", "enroll", "--url", relay_.api_url(), "--device-name", "桌機"});
  ASSERT_EQ(enroll.code, 0) << enroll.err;
  EXPECT_EQ(enroll.out,
            "✓ 遠端裝置註冊成功\n  裝置 ID：dev-5\n  手機配對碼：654321\n"
            "  有效期限：2026-12-15T10:10:00+00:00\n  裝置憑證已存入這台電腦的本機加密保險庫\n");
  EXPECT_TRUE(fs::exists(data_dir() / "remote_device.json"));

  relay_.answer(
      "device/refresh-pairing.php",
      {200, R"({"pairing_code":"111222","pairing_expires_at":"2026-12-15T11:00:00+00:00"})"});
  CliRun pairing = run({"pairing"});
  EXPECT_EQ(pairing.code, 0);
  EXPECT_EQ(pairing.out,
            "✓ 已產生新的手機配對碼\n  配對碼：111222\n  有效期限：2026-12-15T11:00:00+00:00\n");

  relay_.answer("device/refresh-pairing.php",
                {409, R"({"error":"already_claimed","message":"此裝置已被認領"})"});
  CliRun claimed = run({"pairing"});
  EXPECT_EQ(claimed.code, 2);
  EXPECT_NE(
      claimed.err.find("ERROR bni.remote_agent 遠端 API 錯誤 [already_claimed]：此裝置已被認領"),
      std::string::npos);
  EXPECT_NE(claimed.out.find("已配對"), std::string::npos);

  relay_.answer("device/enroll.php",
                {200, R"({"device_id":"dev-5","device_token":"tok-cli","claimed":true})"});
  CliRun recover = run({"recover", "--code", "ABCD-1234"});
  EXPECT_EQ(recover.code, 0);
  EXPECT_EQ(recover.out,
            "✓ 遠端裝置恢復成功\n  裝置 ID：dev-5\n  狀態：已由手機帳號認領\n"
            "  裝置憑證已存入這台電腦的本機加密保險庫\n");
}

TEST_F(CommandLineTest, PlainHttpRelayIsRefused) {
  CliRun r = run({"enroll", "--url", "http://relay.example/api"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("遠端 API 必須使用 HTTPS"), std::string::npos);
  EXPECT_FALSE(fs::exists(data_dir() / "remote_device.json"));
}

TEST_F(CommandLineTest, MigrateWithNothingToMove) {
  std::ofstream(config_path()) << "login:\n  email: m@x.org\n";
  CliRun r = run({"migrate-vault"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "沒有可搬移的舊憑證（可能已搬過、或這台電腦本來就沒存過）。\n");
}

}  // namespace
}  // namespace kestrano::remote

namespace kestrano::remote {
namespace {

// A loop already running on this data folder (the desktop's, or another `run`) holds the lock:
// `once` and `run` must end at once with exit 2 instead of polling beside it.
TEST_F(CommandLineTest, SecondLoopOnOneDataFolderNeverPolls) {
  ASSERT_EQ(run({"enroll", "--url", relay_.api_url()}).code, 0);
  relay_.answer("device/poll.php", {200, R"({"ok":true,"claimed":true,"poll_after_seconds":30})"});
  {
    AgentLock running(data_dir());
    for (const char* command : {"once", "run"}) {
      CliRun second = run({command});
      EXPECT_EQ(second.code, 2) << command;
      EXPECT_NE(second.err.find("這台電腦已有另一個遠端代理在執行"), std::string::npos) << command;
    }
    EXPECT_TRUE(relay_.last("device/poll.php").path.empty());
  }
  // Released with its holder: the next loop polls.
  EXPECT_EQ(run({"once"}).code, 0);
  EXPECT_EQ(relay_.last("device/poll.php").path, "device/poll.php");
}

}  // namespace
}  // namespace kestrano::remote
