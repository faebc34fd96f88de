// `kestrano-remote once` and `run` against the local HTTPS relay stub.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <fstream>
#include <future>
#include <sstream>

#include "remote/client.h"
#include "remote/command_line.h"
#include "remote/relay_stub.h"
#include "remote/remote_test_env.h"

namespace kestrano::remote {
namespace {

struct CliRun {
  int code;
  std::string out, err;
};

// SIGTERM blocked in this thread before the relay's threads start, so every thread of the
// test blocks it and a process-wide SIGTERM can only be taken by the agent's signal watcher.
class BlockSigterm {
 public:
  BlockSigterm() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    // Keeps the previous mask in old_ so the destructor can put back exactly what the thread had.
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockSigterm() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_{};
};

// Runs the real command line in process against the stub relay. A test normally enrols first, then
// scripts the poll answer, runs a command and reads back the exit code, the log text and the
// requests the relay received.
class AgentCommandTest : public testing::RemoteTest {
 protected:
  void SetUp() override {
    testing::RemoteTest::SetUp();
    std::ofstream(data_dir() / ".machine_id") << "ABCD-EF01-2345-6789";
    relay_.answer("device/enroll.php",
                  {200, R"({"device_id":"dev-8","device_token":"tok-agent-8","claimed":true})"});
    secret("tok-agent-8");
  }
  // Gives the program empty input and captured streams. The token check sits here so that it
  // covers the error output of each command a test runs.
  CliRun run(std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out, err;
    CliIo io{in, out, err};
    int code = main(args, io);
    EXPECT_EQ(err.str().find("tok-agent-8"), std::string::npos);
    return {code, out.str(), err.str()};
  }
  // Returns void because ASSERT_EQ leaves its function with a plain return.
  void enroll() { ASSERT_EQ(run({"enroll", "--url", relay_.api_url()}).code, 0); }
  // Keeps the order of arrival and drops enrolment and poll requests, so index 0 is the first
  // report.
  std::vector<Json> reports() {
    std::vector<Json> out;
    for (const auto& r : relay_.requests()) {
      if (r.path == "device/report.php") out.push_back(Json::parse(r.body));
    }
    return out;
  }
  // Must stay declared before relay_: members are built in order, so the signal is blocked before
  // the stub exists, and threads inherit the mask of the thread that starts them.
  BlockSigterm block_;
  testing::RelayStub relay_{home_.path()};
};

TEST_F(AgentCommandTest, OnceWithoutEnrolmentExitsWithTwo) {
  CliRun r = run({"once"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("ERROR bni.remote_agent"), std::string::npos);
}

// One job gives two reports, running at 1 and succeeded at 100, the last carrying the lease token
// from the poll answer.
TEST_F(AgentCommandTest, OnceRunsAHealthCheckAndReportsIt) {
  enroll();
  relay_.answer(
      "device/poll.php",
      {200, R"({"claimed":true,"poll_after_seconds":4,"command":{"job_id":"j-1",)"
            R"("lease_token":"lease-1","type":"health_check","payload":{"nonce":"n"}}})"});
  CliRun r = run({"once"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto sent = reports();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["state"], "running");
  EXPECT_EQ(sent[0]["progress"], 1);
  EXPECT_EQ(sent[1]["state"], "succeeded");
  EXPECT_EQ(sent[1]["progress"], 100);
  EXPECT_EQ(sent[1]["result"]["healthy"], true);
  EXPECT_EQ(sent[1]["lease_token"], "lease-1");
}

// A refused token is final: the loop ends with the same code 2 as a device that was not enrolled.
TEST_F(AgentCommandTest, RunStopsWithTwoOnARevokedToken) {
  enroll();
  relay_.answer("device/poll.php", {401, R"({"error":"unauthorized","message":"token revoked"})"});
  CliRun r = run({"run"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("遠端 API 錯誤 [unauthorized]"), std::string::npos) << r.err;
}

TEST_F(AgentCommandTest, RunStopsCleanlyOnSigterm) {
  enroll();
  relay_.answer("device/poll.php", {200, R"({"claimed":true,"poll_after_seconds":2})"});
  // The loop returns only once it is stopped, so it runs on a second thread, which inherits the
  // blocked signal.
  auto done = std::async(std::launch::async, [&] { return run({"run"}); });
  // Waits up to about 5 seconds (500 times 10 ms) for the first poll, so that the signal reaches
  // an agent already in its loop.
  for (int i = 0; i < 500 && relay_.requests().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(relay_.requests().size(), 2u);  // enrol and the first poll
  kill(getpid(), SIGTERM);
  // The limit turns a loop that ignores the signal into a failed check.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  CliRun r = done.get();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("遠端代理已啟動 device=dev-8"), std::string::npos);
  EXPECT_NE(r.err.find("遠端代理已停止"), std::string::npos);
}

}  // namespace
}  // namespace kestrano::remote
