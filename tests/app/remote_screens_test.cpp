/*
 * Drives the phone-remote screens of a whole shell through their own widgets and checks the
 * labels, the message boxes, the configuration file and the agent behind them. RemoteShell
 * supplies the device state and builds the agent, which by default polls a FakeRelay and runs a
 * BlockingJob; one test swaps in the desktop factory and a local RelayStub. The enrolment, pairing
 * and self-check tests replace a function of RemoteControl first and click afterwards. Such
 * results come back through the event loop, so those tests wait with wait_until before they look
 * at boxes or labels.
 */
#include "app/remote_screens.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <future>

#include "app/desktop_ui.h"
#include "app/localize.h"
#include "app_support.h"
#include "i18n/translator.h"
#include "qr_decode.h"
#include "remote/agent_lock.h"
#include "remote/errors.h"
#include "remote/relay_stub.h"
#include "remote_fakes.h"
#include "secrets/vault.h"
#include "support/temp_dir.h"

namespace kestrano::app {
namespace {

using testing::BlockingJob;
using testing::decode_qr;
using testing::write_text;
using testing::FakeRelay;
using testing::file_text;
using testing::ShellFixture;
using testing::wait_until;

// The remote section is already on here, so start_remote_agent_if_enabled() can start an agent
// without a click on the switch.
const char* ENABLED = "login:\n  email: m@x.org\nremote:\n  enabled: true\n";

// An empty url falls back to the address that the enrolment test expects to find in the saved
// file; the RelayStub test passes the stub's own address instead.
remote::DeviceState device(const std::string& id = "dev-0001", const std::string& url = "") {
  return {url.empty() ? "https://relay.example/api" : url, id, "tok-secret", "ABCD-EF01-2345-6789",
          "", ""};
}

// A shell with the dashboard shown and the agent's device state and relay given by the test.
struct RemoteShell : ShellFixture {
  // The default text has no remote section, so the switch starts off. Passing std::nullopt as the
  // state gives a computer that is not enrolled.
  explicit RemoteShell(const std::string& yaml = "login:\n  email: m@x.org\n",
                       std::optional<remote::DeviceState> state = device())
      : ShellFixture(yaml) {
    // The state is copied into the lambda, since the host calls it long after the constructor's
    // argument is gone. Without a state it throws, and the screens then show the "尚未註冊" line.
    host().load_state = [state] {
      if (!state) throw remote::RemoteAgentError("尚未註冊這台電腦");
      return *state;
    };
    // next_relay serves one agent and is then cleared. A restart therefore gets a fresh FakeRelay
    // unless the test sets another, and the counters of one relay belong to one agent. The job is
    // shared by the agents of the fixture.
    host().agent_factory = [this](const remote::DeviceState& s) {
      auto relay = next_relay ? next_relay : std::make_shared<FakeRelay>();
      next_relay = nullptr;
      return std::make_shared<remote::RemoteAgent>(s, job, relay);
    };
    shell().host().state().wizard_offered = true;
    pages().show_dashboard();
  }
  RemoteControl& remote() { return shell().remote(); }
  RemoteAgentHost& host() { return shell().remote().host(); }
  // The label is looked up on each call and not kept, because show_dashboard() can replace the
  // widgets.
  std::string status() { return utf8(named<QLabel>("remoteStatusLabel")->text()); }
  std::string home() { return utf8(named<QLabel>("phoneStatus")->text()); }
  QCheckBox* enable() { return named<QCheckBox>("remoteEnableCheck"); }

  // Set it before the start that should use it. The test keeps its own shared_ptr, so it can still
  // read the counters after the host has let go of the agent.
  std::shared_ptr<FakeRelay> next_relay;
  // Good for one run and one release per fixture: the promise inside hands out its future once and
  // accepts one value, and a second call of either kind throws.
  std::shared_ptr<BlockingJob> job = std::make_shared<BlockingJob>();
};

// Without a device state the click is refused: the box goes back to unchecked, one message says
// what to do first, and the file keeps its exact text.
TEST(RemoteSwitch, NeedsAnEnrolledComputerAndLeavesTheFileAlone) {
  RemoteShell f("login:\n  email: m@x.org\n", std::nullopt);
  const std::string before = file_text(f.config_path());
  f.enable()->click();
  EXPECT_FALSE(f.enable()->isChecked());
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].title, "請先註冊電腦");
  EXPECT_EQ(f.boxes[0].message, "請先按「註冊／更新這台電腦」，再到手機輸入配對碼。");
  EXPECT_EQ(file_text(f.config_path()), before);
  EXPECT_EQ(f.status(), "○ 尚未註冊｜請先按「註冊／更新這台電腦」取得手機配對碼");
}

TEST(RemoteSwitch, SavesOnlyTheRemoteSectionAndStartsAndStopsTheAgent) {
  RemoteShell f("login:\n  email: m@x.org\nremote:\n  api_url: https://relay.example/api\n");
  f.enable()->click();
  ASSERT_TRUE(f.enable()->isChecked());
  // The whole text is compared, so a save that reordered keys, dropped api_url or touched the
  // login section would fail here. The new key is added at the end of the existing section.
  EXPECT_EQ(file_text(f.config_path()),
            "login:\n  email: m@x.org\nremote:\n  api_url: https://relay.example/api\n  enabled: true\n");
  // The home box changes only once the agent's own thread has polled, so this has to wait. The
  // stop below needs no wait, as the agent is idle and has ended when the click returns.
  ASSERT_TRUE(wait_until([&] { return f.home() == "代理連線中"; }));
  EXPECT_EQ(f.status(), "✅ 代理連線中｜裝置 dev-0001｜BNI 密碼保險庫：尚未儲存");
  f.enable()->click();
  EXPECT_FALSE(f.host().agent_running());
  EXPECT_NE(file_text(f.config_path()).find("enabled: false"), std::string::npos);
  EXPECT_EQ(f.status(), "○ 已註冊、目前停用｜裝置 dev-0001｜BNI 密碼保險庫：尚未儲存");
  EXPECT_EQ(f.home(), "尚未連線");
}

TEST(RemoteSwitch, AFailedWriteTurnsTheSwitchBack) {
  RemoteShell f;
  // The file is broken after the shell has loaded a good one, so it is the save that fails. The
  // list opened by "[" is never closed, which is not valid YAML; the test also checks that the
  // broken text is not overwritten.
  write_text(f.config_path(), "login: [unclosed\n");
  f.enable()->click();
  EXPECT_FALSE(f.enable()->isChecked());
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(f.boxes[0].title, "儲存設定失敗");
  EXPECT_EQ(file_text(f.config_path()), "login: [unclosed\n");
  EXPECT_FALSE(f.host().agent_running());
}

TEST(RemoteStatus, ALongDeviceIdentifierIsShortenedAndTheVaultWordFollowsTheVault) {
  // This identifier has 36 characters and is shown as its first 8 and an ellipsis, while the usual
  // "dev-0001" has exactly 8 and appears whole. The address is written with a capital M, yet must
  // find the password stored under the lower-case one.
  RemoteShell f("login:\n  email: M@x.org \n", device("0123456789abcdef0123456789abcdef0123"));
  secrets::store_bni_password("m@x.org", "pw-1");
  // The dashboard was built before the password was stored, so the line has to be composed again
  // to show it.
  f.remote().refresh_remote_status_label();
  EXPECT_EQ(f.status(), "○ 已註冊、目前停用｜裝置 01234567…｜BNI 密碼保險庫：已備妥");
  i18n::set_locale("en");
  refresh_all_windows();
  EXPECT_EQ(f.status(), "○ Enrolled, currently off | device 01234567… | BNI password vault: Ready");
}

// The loop ended by the relay (a revoked token) changes the status line and the home box at
// once, without rebuilding the dashboard; nothing restarts it by itself.
TEST(RemoteAgentLive, AnUnauthorizedPollEndsTheAgentAndTheScreensFollow) {
  kestrano::testing::TempDir dir;
  remote::testing::RelayStub relay(dir.path());
  relay.answer("device/poll.php", {200, R"({"ok":true,"claimed":true,"poll_after_seconds":2})"});
  RemoteShell f(ENABLED, device("dev-0001", relay.api_url()));
  // Replaces the fixture's factory, so this agent talks HTTP to the stub and neither FakeRelay nor
  // BlockingJob takes part.
  f.host().agent_factory = make_desktop_agent;
  QLabel* home = f.named<QLabel>("phoneStatus");
  ASSERT_TRUE(f.remote().start_remote_agent_if_enabled());
  ASSERT_TRUE(wait_until([&] { return !relay.last("device/poll.php").path.empty(); }));
  EXPECT_EQ(f.home(), "代理連線中");
  relay.answer("device/poll.php", {401, R"({"error":"unauthorized","message":"裝置憑證已失效"})"});
  // The stub told the agent to come back after 2 seconds, so the 401 is met only at the next poll.
  // The limit of 8000 ms leaves room for that.
  ASSERT_TRUE(wait_until([&] { return !f.host().agent_running(); }, 8000));
  // The agent can count as ended before the GUI thread has handled the news, so the label gets a
  // wait of its own.
  ASSERT_TRUE(wait_until([&] { return f.home() == "尚未連線"; }));
  EXPECT_EQ(f.named<QLabel>("phoneStatus"), home);  // the same widget: no rebuild
  EXPECT_EQ(f.status(), "⚠ 已註冊但代理未連線｜裝置 dev-0001｜裝置憑證已失效");
  const auto polls = relay.requests().size();
  // Longer than the 2 second poll interval: a loop that was still alive, or had been started
  // again, would add a request within this time.
  QTest::qWait(2500);
  EXPECT_EQ(relay.requests().size(), polls);  // not restarted by itself
  f.named<QPushButton>("remoteReconnectButton")->click();
  EXPECT_TRUE(f.host().agent_running());
}

// Stop-then-start while a job still runs: the new agent waits for it before its first poll.
TEST(RemoteAgentLive, ARestartWaitsForTheRunningJobBeforePolling) {
  RemoteShell f(ENABLED);
  // The first poll hands out a job, which then blocks the agent's thread inside execute() until
  // release().
  auto first = std::make_shared<FakeRelay>(testing::job_command("job-12345678"));
  f.next_relay = first;
  ASSERT_TRUE(f.remote().start_remote_agent_if_enabled());
  ASSERT_TRUE(wait_until([&] { return f.job->started.load(); }));
  // Linux keeps at most 15 bytes of a thread name, which is why the expected name ends in "agen".
  EXPECT_EQ(f.job->thread_name(), "bni-remote-agen");

  // The job is still blocked, so this short limit runs out. The host then keeps the old agent
  // among the finishing ones and does not wait any longer.
  f.host().stop_remote_agent(0.1);
  EXPECT_EQ(f.host().finishing_count(), 1u);
  auto second = std::make_shared<FakeRelay>();
  f.next_relay = second;
  ASSERT_TRUE(f.remote().start_remote_agent_if_enabled());
  EXPECT_EQ(f.status(), "⚠ 已註冊但代理未連線｜裝置 dev-0001｜等待進行中的工作結束…");
  EXPECT_EQ(f.home(), "尚未連線");
  // Gives the second agent time to poll if it did not wait for the first; the count must still be
  // 0 afterwards.
  QTest::qWait(400);
  EXPECT_EQ(second->polls.load(), 0);

  f.job->release();
  ASSERT_TRUE(wait_until([&] { return second->polls.load() == 1; }));
  // FakeRelay counts a report as final when its state is not "running", so 1 means that the
  // stopped agent still delivered the result of its job.
  EXPECT_EQ(first->finals.load(), 1);  // the job finished and was reported
  ASSERT_TRUE(wait_until([&] { return f.home() == "代理連線中"; }));
  EXPECT_EQ(f.status(), "✅ 代理連線中｜裝置 dev-0001｜BNI 密碼保險庫：尚未儲存");
  // The job came with the only poll: once stopped, the first agent finishes its work but does not
  // ask for more.
  EXPECT_EQ(first->polls.load(), 1);
}

// Another loop on this data folder (kestrano-remote run) holds the lock: ours never polls.
TEST(RemoteAgentLive, ASecondLoopOnTheDataFolderDoesNotPoll) {
  RemoteShell f(ENABLED);
  auto relay = std::make_shared<FakeRelay>();
  f.next_relay = relay;
  {
    // Holds the lock until the end of this block, so the waits must stay inside it. The start
    // still returns true, because the agent's thread finds the lock taken only later and then ends
    // by itself.
    remote::AgentLock other(f.host().lock_dir());
    ASSERT_TRUE(f.remote().start_remote_agent_if_enabled());
    ASSERT_TRUE(wait_until([&] { return !f.host().agent_running(); }));
    ASSERT_TRUE(wait_until([&] {
      return f.status() == "⚠ 已註冊但代理未連線｜裝置 dev-0001｜這台電腦已有另一個遠端代理在執行";
    }));
  }
  EXPECT_EQ(relay->polls.load(), 0);
}

// FakeRelay asks for the next poll after 60 seconds, so the shutdown has to wake a sleeping loop.
// A finishing count of 0 shows that the agent really ended and was not merely set aside.
TEST(RemoteAgentLive, ShutdownStopsAnIdleAgentQuickly) {
  RemoteShell f(ENABLED);
  ASSERT_TRUE(f.remote().start_remote_agent_if_enabled());
  ASSERT_TRUE(wait_until([&] { return f.home() == "代理連線中"; }));
  f.shell().shutdown();
  EXPECT_FALSE(f.host().agent_running());
  EXPECT_EQ(f.host().finishing_count(), 0u);
}

// One answer to the enrolment and what must follow from it: the start of the message, the number
// of extra pairing requests and the text on the code card.
struct EnrolCase {
  const char* name;
  remote::Json response;
  // Has an effect only when the answer holds neither a code nor "claimed", since no second request
  // is made otherwise.
  bool pairing_fails;
  std::string message_start;
  int pairing_requests;
  std::string card_code;
};

// A code in the answer is shown directly, and a claimed computer needs none. With neither, the
// screen makes one separate pairing request; if that fails, the enrolment still counts, so the
// switch goes on and the agent starts in all four cases.
TEST(RemoteEnrolment, AnswersOfTheRelay) {
  const EnrolCase cases[] = {
      {"code", {{"device_id", "dev-1"}, {"pairing_code", "123456"}, {"pairing_expires_at", "E1"}},
       false, "電腦已註冊。\n\n手機配對碼：123456\n有效期限：E1\n\n", 0, "123456"},
      {"claimed", {{"device_id", "dev-1"}, {"claimed", true}}, false,
       "電腦已更新，既有手機認領關係會繼續使用。", 0, "—— 尚未產生 ——"},
      {"neither", {{"device_id", "dev-1"}}, false, "電腦已更新。\n\n手機配對碼：654321\n", 1, "654321"},
      {"neither, second fails", {{"device_id", "dev-1"}}, true,
       "電腦已更新，但沒能取得新配對碼：中控忙碌", 1, "—— 尚未產生 ——"},
  };
  for (const EnrolCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteShell f;
    secrets::store_bni_password("m@x.org", "pw-2");
    remote::EnrollOptions sent;
    std::vector<std::pair<std::string, std::string>> stored;
    int pairing_requests = 0;
    f.remote().enroll = [&](const remote::EnrollOptions& o) {
      sent = o;
      return std::make_pair(device("dev-1"), c.response);
    };
    f.remote().request_pairing = [&](const remote::DeviceState&) -> remote::Json {
      ++pairing_requests;
      if (c.pairing_fails) throw remote::RemoteAPIError("server_busy", "中控忙碌", 503);
      return {{"pairing_code", "654321"}, {"pairing_expires_at", "E2"}};
    };
    f.remote().store_password = [&](const std::string& e, const std::string& p) {
      stored.emplace_back(e, p);
    };
    f.named<QPushButton>("remoteEnrollButton")->click();
    // The outcome is delivered by the event loop, which has not run since the click, so the button
    // is still disabled here however fast the worker is.
    EXPECT_FALSE(f.named<QPushButton>("remoteEnrollButton")->isEnabled());
    ASSERT_TRUE(wait_until([&] { return !f.boxes.empty(); }));
    EXPECT_EQ(f.boxes[0].title, "手機遠端");
    // rfind with position 0 tests for a prefix. The tail of the message is left open, and the full
    // text is printed on failure.
    EXPECT_EQ(f.boxes[0].message.rfind(c.message_start, 0), 0u) << f.boxes[0].message;
    EXPECT_EQ(pairing_requests, c.pairing_requests);
    EXPECT_EQ(utf8(f.named<QLabel>("pairingCodeLabel")->text()), c.card_code);
    EXPECT_TRUE(f.enable()->isChecked());
    EXPECT_TRUE(f.named<QPushButton>("remoteEnrollButton")->isEnabled());
    // The file started without a remote section. The address written to it is the one in the
    // device state that enroll returned.
    EXPECT_NE(file_text(f.config_path()).find("enabled: true\n  api_url: https://relay.example/api"),
              std::string::npos);
    EXPECT_EQ(sent.machine_id, f.remote().machine_id());
    // The password comes from the vault entry of the configured address and is handed over exactly
    // once per enrolment.
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{{"m@x.org", "pw-2"}}));
    EXPECT_EQ(file_text(f.config_path()).find(c.card_code), std::string::npos);  // never on disk
    EXPECT_TRUE(f.host().agent_running());
  }
}

// The refusal reaches the user twice, in an error box and in the status line. Nothing is saved,
// and the button works again for another try.
TEST(RemoteEnrolment, AFailureKeepsTheSectionAndShowsTheError) {
  RemoteShell f("login:\n  email: m@x.org\n", std::nullopt);
  const std::string before = file_text(f.config_path());
  f.remote().enroll = [](const remote::EnrollOptions&) -> std::pair<remote::DeviceState, remote::Json> {
    throw remote::RemoteAPIError("device_revoked", "<b>裝置已撤銷</b>", 403);
  };
  f.named<QPushButton>("remoteEnrollButton")->click();
  ASSERT_TRUE(wait_until([&] { return !f.boxes.empty(); }));
  EXPECT_EQ(f.boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(f.boxes[0].title, "遠端註冊失敗");
  EXPECT_EQ(file_text(f.config_path()), before);
  EXPECT_TRUE(f.named<QPushButton>("remoteEnrollButton")->isEnabled());
  QLabel* status = f.named<QLabel>("remoteStatusLabel");
  EXPECT_EQ(status->textFormat(), Qt::PlainText);  // the relay's text is never markup
  // The tags appear literally because the label shows plain text.
  EXPECT_EQ(f.status(), "○ 尚未註冊｜<b>裝置已撤銷</b>");
}

// Two of the three failures are not treated as errors: a computer that is already claimed and one
// that is not enrolled get an information box with advice. Any other failure gets an error box
// that starts with the error's code in brackets.
TEST(RemotePairing, NewCodeAndItsFailures) {
  struct Case {
    const char* name;
    std::function<remote::Json()> answer;
    BoxKind kind;
    std::string title, message_start, hint_start;
  };
  const Case cases[] = {
      {"code", [] { return remote::Json{{"pairing_code", "777888"}, {"pairing_expires_at", "E3"}}; },
       BoxKind::Information, "新的手機配對碼", "配對碼:777888\n有效期限:E3", "有效期限 E3(約 10 分鐘"},
      {"claimed", []() -> remote::Json { throw remote::RemoteAPIError("already_claimed", "已認領", 409); },
       BoxKind::Information, "已被手機認領", "這台電腦已經綁在某個手機帳號上",
       "這台電腦已經被一個手機帳號認領,所以不會再發配對碼(這是正常的)。\n  • 換手機"},
      {"not enrolled", []() -> remote::Json { throw remote::RemoteAgentError("尚未註冊遠端裝置"); },
       BoxKind::Information, "請先註冊這台電腦", "尚未註冊遠端裝置\n\n請先按「註冊／更新這台電腦」。",
       "還沒有配對碼"},
      {"other", []() -> remote::Json { throw remote::RemoteAPIError("network_error", "連不上"); },
       BoxKind::Error, "產生配對碼失敗", "[network_error] 連不上", "還沒有配對碼"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new shell for each case, so boxes[0] belongs to this case and the hint starts from its
    // first text.
    RemoteShell f;
    f.remote().request_pairing = [&](const remote::DeviceState&) { return c.answer(); };
    QPushButton* button = f.named<QPushButton>("newPairingCodeButton");
    button->click();
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(wait_until([&] { return !f.boxes.empty(); }));
    EXPECT_EQ(f.boxes[0].kind, c.kind);
    EXPECT_EQ(f.boxes[0].title, c.title);
    EXPECT_EQ(f.boxes[0].message.rfind(c.message_start, 0), 0u) << f.boxes[0].message;
    EXPECT_EQ(utf8(f.named<QLabel>("pairingHintLabel")->text()).rfind(c.hint_start, 0), 0u);
    EXPECT_TRUE(button->isEnabled());
  }
}

TEST(RemotePairing, TheCodeSurvivesARebuiltDashboardAndCopies) {
  RemoteShell f;
  // The code is kept by RemoteControl and not by the label, so the page built next must show it
  // again.
  f.remote().set_pairing_code("135790", "E4");
  f.pages().show_dashboard();
  EXPECT_EQ(utf8(f.named<QLabel>("pairingCodeLabel")->text()), "135790");
  f.named<QPushButton>("copyPairingCodeButton")->click();
  EXPECT_EQ(utf8(QApplication::clipboard()->text()), "135790");
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].message, "配對碼已複製:\n\n135790");
  // Text made only of spaces counts as nothing to copy. The second argument is the noun that the
  // message puts into its sentence.
  f.remote().copy_to_clipboard("  ", "機器代碼");
  EXPECT_EQ(f.boxes.back().title, "沒有可複製的內容");
  EXPECT_EQ(f.boxes.back().message, "目前沒有機器代碼可複製。");
}

// Outer spaces are cut and letters raised, and the hyphen may be left out: " abcdefgh " is sent as
// "ABCDEFGH", without adding one. "abcdefg-" has 8 characters but only 7 letters, and
// "abcd-efgh-j" has 9 letters, so both are refused before enroll is called.
TEST(RemoteRecovery, CodesAreCheckedLocallyAndSentUpperCased) {
  struct Case {
    const char* typed;
    bool sent;
    std::string expected;  // the code sent, or the status line
  };
  const Case cases[] = {
      {"abcd-efgh", true, "ABCD-EFGH"},
      {" abcdefgh ", true, "ABCDEFGH"},
      {"abcdefg-", false, "恢復碼格式是 XXXX-XXXX(8 碼)。"},
      {"abcd-efgh-j", false, "恢復碼格式是 XXXX-XXXX(8 碼)。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RemoteShell f;
    std::string sent;
    f.remote().enroll = [&](const remote::EnrollOptions& o) {
      sent = o.recovery_code;
      return std::make_pair(device(), remote::Json{{"device_id", "dev-0001"}, {"claimed", true}});
    };
    // The dialog is modal, yet the call returns at once, so the test can fill it in and click.
    QDialog* dialog = f.remote().open_recovery_dialog();
    EXPECT_TRUE(dialog->isModal());
    dialog->findChild<QLineEdit*>("recoveryCodeEdit")->setText(QString::fromUtf8(c.typed));
    dialog->findChild<QPushButton*>("recoverySubmitButton")->click();
    if (!c.sent) {
      EXPECT_EQ(utf8(dialog->findChild<QLabel*>("recoveryStatusLabel")->text()), c.expected);
      // Lets the event loop and a wrongly started worker run, so that an unwanted call of enroll
      // would show up in sent.
      QTest::qWait(50);
      EXPECT_TRUE(sent.empty());
      dialog->close();
      continue;
    }
    ASSERT_TRUE(wait_until([&] { return !f.boxes.empty(); }));
    EXPECT_EQ(sent, c.expected);
    EXPECT_EQ(f.boxes[0].title, "恢復成功");
    EXPECT_EQ(f.boxes[0].message, "這台電腦已重新連上中控。\n\n這台電腦仍綁在原本的手機帳號。");
    EXPECT_TRUE(f.enable()->isChecked());
    EXPECT_EQ(utf8(f.named<QLabel>("pairingHintLabel")->text()), "已恢復,且仍綁在原本的手機帳號上。");
  }
}

// A known code such as recovery_conflict adds an instruction below the relay's message. A
// RemoteAgentError carries no code, so it is shown under the general "[error]".
TEST(RemoteRecovery, ARefusedCodeSaysWhatToDo) {
  const std::pair<std::string, std::string> cases[] = {
      {"recovery_conflict", "恢復碼已用過\n請回手機控制台重新產生一組恢復碼再試。"},
      {"", "[error] 恢復碼已用過"},
  };
  for (const auto& [code, expected] : cases) {
    RemoteShell f;
    f.remote().enroll = [&](const remote::EnrollOptions&) -> std::pair<remote::DeviceState, remote::Json> {
      if (code.empty()) throw remote::RemoteAgentError("恢復碼已用過");
      throw remote::RemoteAPIError(code, "恢復碼已用過", 409);
    };
    QDialog* dialog = f.remote().open_recovery_dialog();
    dialog->findChild<QLineEdit*>("recoveryCodeEdit")->setText("ABCD-EFGH");
    auto* submit = dialog->findChild<QPushButton*>("recoverySubmitButton");
    submit->click();
    auto* status = dialog->findChild<QLabel*>("recoveryStatusLabel");
    // The button is enabled again when the answer has been handled, which makes it the sign to
    // read the status.
    ASSERT_TRUE(wait_until([&] { return submit->isEnabled(); }));
    EXPECT_EQ(utf8(status->text()), expected);
    // The refusal stays inside the dialog, which is still open for another code.
    EXPECT_TRUE(f.boxes.empty());
  }
}

TEST(RemoteSelfCheck, RendersTheResultWithAFixButtonPerProblem) {
  RemoteShell f;
  std::string asked;
  f.remote().run_diagnose = [&](const std::string& email) {
    asked = email;
    return remote::Json::array(
        {{{"key", "email"}, {"title", "BNI 登入 Email"}, {"status", "ok"}, {"detail", "m@x.org"}},
         {{"key", "claimed"}, {"title", "手機是否已配對"}, {"status", "warn"}, {"detail", "還沒有"}},
         {{"key", "server"}, {"title", "中控伺服器連線"}, {"status", "fail"}, {"detail", "<i>x</i>"}}});
  };
  QDialog* dialog = f.remote().open_remote_preflight();
  auto* summary = dialog->findChild<QLabel*>("preflightSummary");
  ASSERT_TRUE(wait_until([&] { return !utf8(summary->text()).starts_with("檢查中"); }));
  EXPECT_EQ(asked, "m@x.org");
  EXPECT_EQ(utf8(summary->text()),
            "有 1 項會讓手機連不上(另有 1 項提醒)。先把 ✗ 的項目處理完,再回來重新檢查。");
  const auto fixes = dialog->findChildren<QPushButton*>("checkFixButton");
  // One button for the warning and one for the failure; the passed check gets none.
  ASSERT_EQ(fixes.size(), 2);
  std::vector<std::string> texts;
  for (auto* b : fixes) texts.push_back(utf8(b->text()));
  // Sorted so that the test does not depend on the order in which the buttons are found. The order
  // is by UTF-8 bytes, which puts 產 before 重.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"產生新配對碼", "重新連線代理"}));
  for (auto* detail : dialog->findChildren<QLabel*>("checkDetail"))
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);
  dialog->close();
}

TEST(RemoteSelfCheck, AResultAfterTheDialogClosedIsDropped) {
  RemoteShell f;
  std::promise<void> go;
  // Shared, because the lambda is stored in a copyable function object and a plain std::future
  // cannot be copied.
  std::shared_future<void> released = go.get_future().share();
  f.remote().run_diagnose = [released](const std::string&) {
    released.wait();
    return remote::Json::array({{{"key", "email"}, {"status", "fail"}, {"title", "t"}, {"detail", "d"}}});
  };
  QPointer<QDialog> dialog = f.remote().open_remote_preflight();
  dialog->close();
  // Closing deletes the dialog, but only once the event loop runs; the QPointer turns null at that
  // moment. Releasing the worker earlier would let its result meet a live dialog, which is not the
  // case under test.
  ASSERT_TRUE(wait_until([&] { return dialog.isNull(); }));
  go.set_value();
  ASSERT_TRUE(wait_until([&] { return f.shell().tasks().active_count() == 0; }));
  // One more turn of the event loop, so that a late callback or error box would still show up.
  QTest::qWait(50);
  EXPECT_TRUE(f.boxes.empty());
}

TEST(RemoteGuide, OpensFromTheHomeBoxAndShowsTheCode) {
  RemoteShell f;
  f.remote().set_pairing_code("246810", "E5");
  QLabel* home = f.named<QLabel>("phoneStatus");
  EXPECT_EQ(home->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(home, Qt::LeftButton);
  QDialog* guide = nullptr;
  // The click returns no pointer, so the guide is searched for among the top-level windows. Hidden
  // ones are passed over, as they may be left from elsewhere.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "remoteGuideDialog" && w->isVisible()) guide = qobject_cast<QDialog*>(w);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(utf8(guide->findChild<QLabel*>("guidePairingCode")->text()), "246810");
  EXPECT_EQ(utf8(guide->findChild<QLabel*>("guideStatusBox")->text()), "○ 尚未啟用手機遠端,請從步驟 ① 開始");
  guide->findChild<QPushButton*>("guideStep1Button")->click();
  // The button has to switch two levels: the outer tab and the page inside it.
  EXPECT_EQ(f.named<QTabWidget>("mainTabs")->currentWidget(), f.pages().main_tab("automation"));
  EXPECT_EQ(f.named<QTabWidget>("automationTabs")->currentWidget()->objectName(), "remoteControlPage");
}

// Each point of the phone page starts right after its dot, in every language.
TEST(RemotePhonePage, PointsSitBesideTheirDots) {
  RemoteShell f;
  f.root()->resize(1440, 836);
  f.root()->show();
  // Bring the page forward through every tab level above it.
  for (QWidget* w = f.named<QWidget>("phoneIntroPage"); w != nullptr; w = w->parentWidget())
    if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) stack->setCurrentWidget(w);
  for (const char* locale : {"en", "fil", "zh_TW"}) {
    i18n::set_locale(locale);
    refresh_all_windows();
    QApplication::processEvents();
    // Searched for again after each change of language, since the refresh may build new widgets.
    const auto points = f.named<QWidget>("phoneIntroPage")->findChildren<QWidget*>("phoneIntroPoint");
    ASSERT_EQ(points.size(), 3);
    for (QWidget* point : points) {
      auto labels = point->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
      ASSERT_EQ(labels.size(), 2);
      // Ordered from left to right, so that labels[0] is the dot and labels[1] the text, whatever
      // order they were created in.
      std::sort(labels.begin(), labels.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
      EXPECT_LT(labels[1]->x() - labels[0]->x(), 48) << locale << ": " << utf8(labels[1]->text());
      // The text takes the room there is, up to its wrapping width.
      const int room = point->width() - labels[1]->x();
      // With 600 pixels of room and a maximum width of 500, the text must be at least 498 wide;
      // with 400 of room, at least 398.
      EXPECT_GE(labels[1]->width(), std::min(room, labels[1]->maximumWidth()) - 2) << locale;
    }
  }
}

// Every text of the phone dialogs shows whole in every language (Filipino wraps to more lines).
TEST(RemoteDialogs, EveryTextShowsWholeInEveryLanguage) {
  // The style applies to the whole application and affects the sizes measured here, so the last
  // line of the test clears the style sheet for the tests that follow.
  configure_desktop_style(testing::qapp());
  for (const char* locale : {"en", "fil", "zh_TW"}) {
    SCOPED_TRACE(locale);
    RemoteShell f(ENABLED);
    i18n::set_locale(locale);
    for (auto open : {&RemoteControl::open_recovery_dialog, &RemoteControl::open_remote_preflight,
                      &RemoteControl::open_remote_onboarding}) {
      QDialog* dialog = (f.remote().*open)();
      SCOPED_TRACE(dialog->objectName().toStdString());
      // The condition is never true, so this simply runs the event loop for the full 300 ms; the
      // result is ignored on purpose.
      wait_until([] { return false; }, 300);  // layout and label wrapping settle
      for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Widgets that are not on screen are skipped, as they need not have been laid out.
        if (widget->isVisible()) {
          EXPECT_EQ(testing::settled_cut_off(widget), "");
        }
      }
      dialog->close();
    }
  }
  testing::qapp().setStyleSheet(QString());
}

// What a phone camera reads off the page "手機頁面", before and after a language change.
TEST(RemoteQr, ThePhonePageCodeCarriesTheCurrentLanguage) {
  // The codes are built on the vendor's base_url, so the test sets one of its own to know the full
  // address.
  RemoteShell f("login:\n  email: m@x.org\nvendor:\n  base_url: https://vendor.example\n");
  QWidget* page = f.named<QWidget>("phoneIntroPage");
  ASSERT_NE(page, nullptr);
  for (const char* locale : {"en", "fil", "zh_TW"}) {
    i18n::set_locale(locale);
    refresh_all_windows();
    const std::string url =
        std::string("https://vendor.example/tools/bni/kestrano/remote/?lang=") + locale;
    auto* image = page->findChild<QLabel*>("remoteQrImage");
    // Decodes the picture itself, so a wrong code fails even when the link printed beside it is
    // right. For "fil" both must end in "?lang=fil".
    EXPECT_EQ(decode_qr(image->pixmap().toImage()), url) << locale;
    EXPECT_EQ(utf8(page->findChild<QLabel*>("remoteQrLink")->text()), url);
  }
  // The guide's smaller code reads the same.
  i18n::set_locale("fil");
  // Opened while the language is "fil", after the loop had ended on "zh_TW", so a code left over
  // from before would be noticed.
  QDialog* guide = f.remote().open_remote_onboarding();
  EXPECT_EQ(decode_qr(guide->findChild<QLabel*>("remoteQrImage")->pixmap().toImage()),
            "https://vendor.example/tools/bni/kestrano/remote/?lang=fil");
  guide->close();
}

}  // namespace
}  // namespace kestrano::app
