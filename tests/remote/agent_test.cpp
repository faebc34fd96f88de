// The agent loop against a scripted relay and a fake clock: delays, backoff, fatal codes,
// command checks, heartbeats and final reports.
#include "remote/agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <thread>

#include "remote/errors.h"
#include "remote/job_journal.h"
#include "remote_test_env.h"

namespace kestrano::remote {
namespace {

using testing::RemoteTest;

// One report() call as the relay got it. The result is optional so that "no result" stays distinct
// from a JSON null.
struct Report {
  std::string job_id, lease, state;
  int progress;
  std::optional<Json> result;
  std::string code, message;
};

// Virtual time. Waits of the test's own thread (the loop) jump to their deadline at once; waits
// of other threads (heartbeats) end only when the test moves the time or the event is set.
class FakeClock : public core::Clock {
 public:
  Monotonic now() const override {
    std::lock_guard lock(mutex_);
    return at(now_);
  }
  // Fixed on purpose of the tests' needs: advance() and the waits move only the monotonic time.
  Wall wall_now() const override { return Wall(std::chrono::seconds(1'800'000'000)); }
  // Goes through wait_for with an event that is not set, so a sleep follows the same thread rule
  // and also lands in waits_.
  void sleep_for(std::chrono::duration<double> span) const override {
    StopEvent never;
    wait_for(never, span);
  }
  // Returns whether the event is set, not whether the time ran out. Other threads look again every
  // real millisecond, because setting a StopEvent does not notify cv_; waiting on cv_ also
  // releases mutex_, which lets advance() in.
  bool wait_for(StopEvent& stop, std::chrono::duration<double> span) const override {
    std::unique_lock lock(mutex_);
    const double deadline = now_ + span.count();
    if (std::this_thread::get_id() == loop_thread_) {
      // Recorded before the event is looked at, so the wait at which a stopped loop ends is listed
      // too. Rounding to milliseconds lets tests compare the list with ==.
      waits_.push_back(std::round(span.count() * 1000) / 1000);
      // A stopped wait takes no virtual time, and max keeps the time from running backwards on a
      // negative span.
      if (!stop.is_set()) now_ = std::max(now_, deadline);
      return stop.is_set();
    }
    while (!stop.is_set() && now_ < deadline) cv_.wait_for(lock, std::chrono::milliseconds(1));
    return stop.is_set();
  }
  // The inner block gives up the lock before the waiters are woken, so they can take it at once.
  void advance(double seconds) {
    {
      std::lock_guard lock(mutex_);
      now_ += seconds;
    }
    cv_.notify_all();
  }
  std::vector<double> waits() {
    std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  static Monotonic at(double seconds) {
    return Monotonic(
        std::chrono::duration_cast<Monotonic::duration>(std::chrono::duration<double>(seconds)));
  }
  // These members are mutable because the clock's const methods have to lock, record waits and
  // move the time.
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  mutable double now_ = 1000;
  mutable std::vector<double> waits_;
  // The thread that builds the clock counts as the loop's thread. Build the fixture and run the
  // agent on the same thread, or the loop's waits would block instead of jumping.
  std::thread::id loop_thread_ = std::this_thread::get_id();
};

// Each poll takes the next scripted step (an answer or a thrown error); when the script is
// used up the agent is stopped.
class ScriptedRelay : public AgentRelay {
 public:
  std::deque<std::function<Json()>> script;
  // Usually sets the agent's stop event. The answer returned after it still asks for 30 seconds,
  // which is why expected wait lists end in 30.
  std::function<void()> on_empty;
  Json poll() override {
    if (script.empty()) {
      if (on_empty) on_empty();
      return Json{{"claimed", true}, {"poll_after_seconds", 30}};
    }
    auto step = script.front();
    // Removed before it is called: a step that throws would otherwise stay in front and be served
    // again.
    script.pop_front();
    return step();
  }
  void report(const std::string& job_id, const std::string& lease, const std::string& state,
              int progress, const std::optional<Json>& result, const std::string& code,
              const std::string& message) override {
    // Reports come from the heartbeat thread as well as the loop, hence the lock; the script is
    // used by the polling thread alone.
    std::lock_guard lock(mutex_);
    reports_.push_back({job_id, lease, state, progress, result, code, message});
  }
  std::vector<Report> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<Report> reports_;
};

// Stands in for the executor. The mode is noted before fn is called, so a job that throws leaves
// its mode behind too.
class FnRunner : public JobRunner {
 public:
  std::function<Json(const std::string&, const Json&, const std::string&)> fn;
  std::vector<std::string> modes;
  Json execute(const std::string& t, const Json& p, const std::string& m) override {
    modes.push_back(m);
    return fn(t, p, m);
  }
};

std::function<Json()> answer(Json j) {
  return [j] { return j; };
}
std::function<Json()> failure(const std::string& code, std::optional<int> status = std::nullopt) {
  // The return type has to be spelled out: a body that only throws would be deduced as void and
  // would not convert to std::function<Json()>.
  return [code, status]() -> Json { throw RemoteAPIError(code, "relay said no", status); };
}
// Builds a claimed answer with one complete command. It has no credential_mode, and such a job
// reaches the runner as "owner".
Json job(const std::string& type = "health_check") {
  return Json{{"claimed", true},
              {"poll_after_seconds", 3},
              {"command",
               {{"job_id", "job-0123456789"},
                {"lease_token", "lease-x"},
                {"type", type},
                {"payload", nullptr}}}};
}

class AgentTest : public RemoteTest {
 protected:
  DeviceState state() {
    DeviceState s;
    s.api_url = "https://relay.invalid/api";
    s.device_id = "dev-1";
    s.device_token = secret("device-token-secret");
    return s;
  }
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::shared_ptr<ScriptedRelay> relay_ = std::make_shared<ScriptedRelay>();
  std::shared_ptr<FnRunner> runner_ = std::make_shared<FnRunner>();
  // Each call makes a new agent over the same clock, relay and runner, so waits, reports and modes
  // add up across the agents of one test.
  RemoteAgent agent() { return RemoteAgent(state(), runner_, relay_, clock_); }
};

// poll_delay only supplies the default and drops fractions, 7.9 giving 7; the loop then holds the
// wait between 2 and 60.
TEST_F(AgentTest, PollDelaysAreClampedAndDefaulted) {
  EXPECT_EQ(poll_delay(Json{{"poll_after_seconds", 1}}), 1);
  EXPECT_EQ(poll_delay(Json{{"poll_after_seconds", 0}}), 5);
  EXPECT_EQ(poll_delay(Json::object()), 5);
  EXPECT_EQ(poll_delay(Json{{"poll_after_seconds", 7.9}}), 7);
  RemoteAgent a = agent();
  relay_->script = {answer({{"claimed", true}, {"poll_after_seconds", 1}}),
                    answer({{"claimed", true}, {"poll_after_seconds", 0}}),
                    answer({{"claimed", true}}),
                    answer({{"claimed", true}, {"poll_after_seconds", 300}})};
  relay_->on_empty = [&] { a.stop_event().set(); };
  a.run_forever();
  // The leading 0 is the wait before the first poll. Then 1 is raised to 2, zero and an absent
  // value become 5, 300 is cut to 60, and 30 comes from the answer after the script ran out.
  EXPECT_EQ(clock_->waits(), (std::vector<double>{0, 2, 5, 5, 60, 30}));
}

TEST_F(AgentTest, BackoffDoublesToSixtyAndResetsAfterSuccess) {
  RemoteAgent a = agent();
  for (int i = 0; i < 7; ++i) relay_->script.push_back(failure("network_error"));
  relay_->script.push_back(answer({{"claimed", true}, {"poll_after_seconds", 10}}));
  relay_->script.push_back(failure("http_error", 502));
  relay_->on_empty = [&] { a.stop_event().set(); };
  a.run_forever();
  // Seven failures wait 2, 4, 8, 16, 32, 60, 60, since the sixth doubling step would be 64. The
  // good answer asks for 10, and the next failure starts again at 2.
  EXPECT_EQ(clock_->waits(), (std::vector<double>{0, 2, 4, 8, 16, 32, 60, 60, 10, 2, 30}));
  EXPECT_NE(captured_log().find("中控連線暫時失敗 code=network_error；60 秒後重試"),
            std::string::npos);
}

// The network error ahead of each fatal code shows the contrast: the first is retried, the second
// leaves run_forever as an exception with its code intact.
TEST_F(AgentTest, FatalCodesStopTheLoop) {
  for (const char* code : {"unauthorized", "device_revoked", "remote_disabled"}) {
    relay_->script = {failure("network_error"), failure(code, 401)};
    RemoteAgent a = agent();
    try {
      a.run_forever();
      ADD_FAILURE() << code;
    } catch (const RemoteAPIError& e) {
      EXPECT_EQ(e.code(), code);
    }
  }
}

// The answer carries a complete command, so the unset claim alone must hold it back. It names no
// delay, hence the default 5.
TEST_F(AgentTest, UnclaimedDeviceRunsNothing) {
  relay_->script = {answer({{"claimed", false}, {"command", job()["command"]}})};
  runner_->fn = [](auto&&...) -> Json { throw std::logic_error("must not run"); };
  EXPECT_EQ(agent().poll_once(), 5);
  EXPECT_TRUE(relay_->reports().empty());
  EXPECT_NE(captured_log().find("裝置在線，但尚未由手機帳號認領"), std::string::npos);
}

// A command that lacks a lease, has an empty type or is not an object ends the loop with a local
// error, and the relay hears nothing about it.
TEST_F(AgentTest, MalformedCommandsStopWithoutReports) {
  Json no_lease = job();
  no_lease["command"].erase("lease_token");
  Json empty_type = job();
  empty_type["command"]["type"] = "";
  Json not_object = job();
  not_object["command"] = "run";
  struct {
    Json answer;
    const char* message;
  } cases[] = {{no_lease, "伺服器 command 缺少必要欄位"},
               {empty_type, "伺服器 command 缺少必要欄位"},
               {not_object, "伺服器 command 格式錯誤"}};
  for (const auto& c : cases) {
    relay_->script = {answer(c.answer)};
    RemoteAgent a = agent();
    // Handlers are tried in order, so a relay error is caught first and cannot pass for the
    // expected kind.
    try {
      a.run_forever();
      ADD_FAILURE();
    } catch (const RemoteAPIError&) {
      ADD_FAILURE() << "not a relay error";
    } catch (const RemoteAgentError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_TRUE(relay_->reports().empty());
}

TEST_F(AgentTest, LongJobSendsHeartbeatsThenTheResult) {
  // Gives up after some 5000 short sleeps, so an absent heartbeat shows up in the report count
  // instead of hanging the test.
  auto wait_reports = [&](std::size_t n) {
    for (int i = 0; i < 5000 && relay_->reports().size() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  // Runs on the loop's thread while the heartbeat thread waits on the virtual time. Waiting for
  // the report after each 15 second step keeps two steps from merging into one heartbeat; the last
  // 10 seconds are too short for another.
  runner_->fn = [&](const std::string&, const Json&, const std::string&) {
    clock_->advance(15);
    wait_reports(2);
    clock_->advance(15);
    wait_reports(3);
    clock_->advance(10);
    return Json{{"done", true}};
  };
  relay_->script = {answer(job())};
  EXPECT_EQ(agent().poll_once(), 3);
  auto r = relay_->reports();
  ASSERT_EQ(r.size(), 4u);
  std::vector<std::pair<std::string, int>> seen;
  for (const auto& x : r) seen.emplace_back(x.state, x.progress);
  // The start report at 1, two heartbeats at 25, then the final report at 100.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                      {"running", 1}, {"running", 25}, {"running", 25}, {"succeeded", 100}}));
  EXPECT_EQ(r[3].result, (Json{{"done", true}}));
  EXPECT_EQ(r[3].lease, "lease-x");
  EXPECT_EQ(runner_->modes, std::vector<std::string>{"owner"});
  EXPECT_NE(captured_log().find("開始遠端工作 job=job-0123456789 type=health_check"),
            std::string::npos);
  EXPECT_NE(captured_log().find("完成遠端工作 job=job-0123456789"), std::string::npos);
  // The name takes the last eight characters of the job id.
  EXPECT_EQ(heartbeat_thread_name("job-0123456789"), "remote-heartbeat-23456789");
}

// A RemoteAPIError from the runner keeps its code and message. Any other standard exception here
// becomes executor_error, with its type name put before the text.
TEST_F(AgentTest, RefusalsAndFailuresAreReportedAsFailedJobs) {
  struct {
    std::function<Json()> raise;
    std::string code, message_start;
  } cases[] = {
      {[]() -> Json { throw RemoteAPIError("invalid_payload", "months 必須是 1 到 12"); },
       "invalid_payload", "months 必須是 1 到 12"},
      {[]() -> Json { throw std::out_of_range("row 7 went stale"); }, "executor_error",
       "std::out_of_range: row 7 went stale"},
  };
  for (const auto& c : cases) {
    runner_->fn = [&](auto&&...) { return c.raise(); };
    relay_->script = {answer(job("fetch_traffic"))};
    // The relay keeps reports from earlier cases, so the count is taken relative to this one.
    std::size_t before = relay_->reports().size();
    EXPECT_NO_THROW(agent().poll_once());
    auto r = relay_->reports();
    ASSERT_EQ(r.size(), before + 2);
    EXPECT_EQ(r.back().state, "failed");
    EXPECT_EQ(r.back().progress, 100);
    EXPECT_EQ(r.back().code, c.code);
    EXPECT_EQ(r.back().message, c.message_start);
    EXPECT_FALSE(r.back().result.has_value());
  }
}

// A business job delivered again under the same id is answered from the journal: the
// executor runs once, and the second delivery gets the first one's outcome.
TEST_F(AgentTest, BusinessJobDeliveredAgainIsNotRunAgain) {
  struct {
    std::function<Json()> outcome;
    std::string state, code;
  } cases[] = {
      {[] {
         return Json{{"sealed", "result-1"}};
       },
       "succeeded", ""},
      {[]() -> Json { throw RemoteAPIError("bni_login_failed", "BNI 登入失敗"); }, "failed",
       "bni_login_failed"},
  };
  int n = 0;
  for (const auto& c : cases) {
    Json command = job("submit_thank_you");
    // Each case needs its own id: the journal outlives the agents made here, and a shared id would
    // replay the first case's outcome.
    command["command"]["job_id"] = "job-replayed-" + std::to_string(++n);
    int runs = 0;
    runner_->fn = [&](auto&&...) {
      ++runs;
      return c.outcome();
    };
    Json again = command;
    // Only the lease changes, as the job id is what marks the second delivery as a repeat.
    again["command"]["lease_token"] = "lease-y";
    relay_->script = {answer(command), answer(again)};
    const std::size_t before = relay_->reports().size();
    agent().poll_once();
    agent().poll_once();
    EXPECT_EQ(runs, 1) << c.state;
    auto r = relay_->reports();
    ASSERT_EQ(r.size(), before + 4) << c.state;
    // Each delivery sends a running report and a final one, so the finals sit at before + 1 and
    // before + 3.
    const Report& first = r[before + 1];
    const Report& replay = r[before + 3];
    EXPECT_EQ(replay.state, c.state);
    // The outcome is the old one, but it is reported under the lease of the second delivery.
    EXPECT_EQ(replay.lease, "lease-y");
    EXPECT_EQ(replay.code, first.code);
    EXPECT_EQ(replay.message, first.message);
    EXPECT_EQ(replay.result, first.result);
  }
  EXPECT_NE(captured_log().find("已於"), std::string::npos);
  // Reading jobs are not journalled: a repeated health check runs again.
  int checks = 0;
  runner_->fn = [&](auto&&...) { return Json{{"checks", ++checks}}; };
  relay_->script = {answer(job()), answer(job())};
  agent().poll_once();
  agent().poll_once();
  EXPECT_EQ(checks, 2);
}

TEST_F(AgentTest, JobStartedWithoutARecordedOutcomeIsReportedUnknownNotRun) {
  // Leaves the journal as it would be if the agent had ended in mid-job: a start with no outcome.
  // The work may or may not have been done, so the agent reports that instead of risking a second
  // referral.
  JobJournal(data_dir() / JOB_JOURNAL_FILENAME).record_start("job-0123456789", "create_referral");
  runner_->fn = [](auto&&...) -> Json { throw std::logic_error("must not run"); };
  relay_->script = {answer(job("create_referral"))};
  agent().poll_once();
  auto r = relay_->reports();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r.back().state, "failed");
  EXPECT_EQ(r.back().code, "job_outcome_unknown");
  EXPECT_EQ(r.back().message, JOB_OUTCOME_UNKNOWN_MESSAGE);
}

// Without a journal entry a repeated delivery could not be recognised, so the job fails before the
// runner is called. The running report still goes out first, which makes two.
TEST_F(AgentTest, BusinessJobIsRefusedWhenItCannotBeRecorded) {
  // The journal's place is taken by a folder: it can be neither read nor replaced.
  std::filesystem::create_directories(data_dir() / JOB_JOURNAL_FILENAME / "x");
  runner_->fn = [](auto&&...) -> Json { throw std::logic_error("must not run"); };
  relay_->script = {answer(job("submit_thank_you"))};
  agent().poll_once();
  auto r = relay_->reports();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r.back().state, "failed");
  EXPECT_EQ(r.back().code, "journal_unavailable");
}

// The stop is raised from inside the job, so on_empty is not needed: the loop ends at the wait
// that follows, before a second poll.
TEST_F(AgentTest, OperatorModeIsPassedThroughAndStopEndsTheLoopAtItsNextWait) {
  Json op = job("sync_workspace");
  op["command"]["credential_mode"] = "operator";
  RemoteAgent a = agent();
  runner_->fn = [&](auto&&...) {
    a.stop_event().set();  // the running job still finishes and is reported
    return Json::object();
  };
  relay_->script = {answer(op)};
  a.run_forever();
  EXPECT_EQ(runner_->modes, std::vector<std::string>{"operator"});
  ASSERT_EQ(relay_->reports().size(), 2u);
  EXPECT_EQ(relay_->reports().back().state, "succeeded");
}

}  // namespace
}  // namespace kestrano::remote
