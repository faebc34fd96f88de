/*
 * Polls a relay for commands, runs them through the executor and reports progress and results,
 * until stop_ is set or an error ends the loop. run_forever drives poll_once, which passes a
 * command to handle_command and on to run_with_heartbeat, where a second thread keeps reporting
 * while the job runs. For business jobs the journal is read first, written before execution and
 * again before the final report, so a second delivery can be answered from the record.
 */
#include "remote/agent.h"

#include <pthread.h>

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "core/logging.h"
#include "remote/errors.h"
#include "remote/task_executor.h"

namespace kestrano::remote {
namespace {

auto log() {
  return logging::get(logging::REMOTE);
}

// Declared ahead because the error handlers need it; the definition stands at the end, in the same
// unnamed namespace.
std::string type_name(const std::exception& e);

class ClientRelay : public AgentRelay {
 public:
  explicit ClientRelay(const DeviceState& s) : client_(s.api_url, s.device_token) {}
  Json poll() override { return client_.poll(); }
  void report(const std::string& job_id, const std::string& lease, const std::string& state,
              int progress, const std::optional<Json>& result, const std::string& code,
              const std::string& message) override {
    client_.report(job_id, lease, state, progress, result, code, message);
  }

 private:
  RemoteControlClient client_;
};

bool text_member(const Json& command, const char* name) {
  auto it = command.find(name);
  return it != command.end() && it->is_string() && !it->get<std::string>().empty();
}

// Codes that waiting cannot cure; run_forever rethrows them instead of backing off.
bool is_fatal(const std::string& code) {
  return code == "unauthorized" || code == "device_revoked" || code == "remote_disabled";
}

}  // namespace

// Doubles per failure: 2, 4, 8 and so on up to 64 at the sixth, with MAX_BACKOFF_SECONDS as the
// upper limit. Capping the exponent keeps the shift from overflowing after a long outage.
int backoff_seconds(int failures) {
  return std::min(1 << std::min(failures, 6), MAX_BACKOFF_SECONDS);
}

int poll_delay(const Json& response) {
  auto it = response.find("poll_after_seconds");
  double wish = 0;
  if (it != response.end() && it->is_number()) wish = it->get<double>();
  int seconds = wish >= 1e6 ? 1'000'000 : static_cast<int>(wish);
  return seconds == 0 ? 5 : seconds;
}

std::string heartbeat_thread_name(const std::string& job_id) {
  return "remote-heartbeat-" + (job_id.size() > 8 ? job_id.substr(job_id.size() - 8) : job_id);
}

RemoteAgent::RemoteAgent(DeviceState state, std::shared_ptr<JobRunner> executor,
                         std::shared_ptr<AgentRelay> relay,
                         std::shared_ptr<const core::Clock> clock,
                         std::shared_ptr<JobJournal> journal)
    : state_(std::move(state)),
      executor_(std::move(executor)),
      relay_(std::move(relay)),
      clock_(std::move(clock)),
      journal_(std::move(journal)) {
  // Null arguments get the real implementations. These lines must read state_, not state, which
  // has been moved from by now.
  if (!relay_) relay_ = std::make_shared<ClientRelay>(state_);
  if (!executor_) executor_ = std::make_shared<RemoteTaskExecutor>(state_.encryption_private_key);
  if (!clock_) clock_ = core::system_clock();
  if (!journal_) journal_ = std::make_shared<JobJournal>();
}

// Handles at most one command and returns the delay the server asked for. The job runs inside this
// call, so the next poll waits until it has finished.
int RemoteAgent::poll_once() {
  Json response = relay_->poll();
  int delay = response.is_object() ? poll_delay(response) : 5;
  if (!response.is_object()) return delay;
  auto claimed = response.find("claimed");
  if (claimed == response.end() || *claimed != true) {
    log()->info("裝置在線，但尚未由手機帳號認領");
    return delay;
  }
  auto command = response.find("command");
  if (command == response.end() || command->is_null()) return delay;
  handle_command(*command);
  return delay;
}

void RemoteAgent::handle_command(const Json& command) {
  if (!command.is_object()) throw RemoteAgentError("伺服器 command 格式錯誤");
  if (!text_member(command, "job_id") || !text_member(command, "lease_token") ||
      !text_member(command, "type")) {
    throw RemoteAgentError("伺服器 command 缺少必要欄位");
  }
  const std::string job_id = command["job_id"], lease = command["lease_token"],
                    type = command["type"];
  auto mode_it = command.find("credential_mode");
  std::string mode = mode_it != command.end() && mode_it->is_string() ? mode_it->get<std::string>()
                                                                      : std::string("owner");
  Json payload = command.contains("payload") ? command["payload"] : Json();
  // Looked up before anything is reported or run, so a repeated job id is answered from the
  // journal under the new lease.
  if (is_business_job(type)) {
    if (auto seen = journal_->find(job_id)) return replay_recorded(*seen, lease);
  }
  relay_->report(job_id, lease, "running", 1, std::nullopt, {}, {});
  log()->info("開始遠端工作 job={} type={}", job_id, type);
  // The start must be on record before execution: if the process dies midway, the leftover entry
  // shows that the job may already have acted.
  if (is_business_job(type) && !remember_start(job_id, lease, type)) return;
  run_with_heartbeat(job_id, lease, type, payload, mode);
}

// Reports the recorded ending under the new lease without running the job. An entry that is
// neither failed nor succeeded with a result, such as one still marked as started, is reported as
// job_outcome_unknown.
void RemoteAgent::replay_recorded(const JournalEntry& seen, const std::string& lease) {
  log()->warn("遠端工作 job={} type={} 已於 {} 執行過（{}），不再執行，回報先前的結果", seen.job_id,
              seen.job_type, seen.time, seen.state);
  relay_->report(seen.job_id, lease, "running", 1, std::nullopt, {}, {});
  if (seen.state == "succeeded" && seen.result) {
    relay_->report(seen.job_id, lease, "succeeded", 100, seen.result, {}, {});
  } else if (seen.state == "failed") {
    relay_->report(seen.job_id, lease, "failed", 100, std::nullopt, seen.error_code,
                   seen.error_message);
  } else {
    relay_->report(seen.job_id, lease, "failed", 100, std::nullopt, "job_outcome_unknown",
                   JOB_OUTCOME_UNKNOWN_MESSAGE);
  }
}

bool RemoteAgent::remember_start(const std::string& job_id, const std::string& lease,
                                 const std::string& type) {
  try {
    journal_->record_start(job_id, type);
    return true;
  } catch (const std::exception& e) {
    // Without the record a second delivery could send everything again: refuse instead.
    log()->error("遠端工作紀錄寫入失敗 job={} ({})", job_id, type_name(e));
    relay_->report(job_id, lease, "failed", 100, std::nullopt, "journal_unavailable",
                   JOURNAL_UNAVAILABLE_MESSAGE);
    return false;
  }
}

void RemoteAgent::remember_outcome(const JournalEntry& outcome) {
  if (!is_business_job(outcome.job_type)) return;
  try {
    journal_->record_outcome(outcome);
  } catch (const std::exception& e) {
    // The "started" entry stays: a second delivery is still refused, as unknown.
    log()->error("遠端工作結果紀錄寫入失敗 job={} ({})", outcome.job_id, type_name(e));
  }
}

// Executes the job on the calling thread while a second thread reports "running". On each path the
// heartbeat is stopped first, then the outcome recorded, then reported: a late heartbeat should
// not follow the final state, and a failed report still leaves the outcome in the journal for
// replay. A failed job returns null.
Json RemoteAgent::run_with_heartbeat(const std::string& job_id, const std::string& lease,
                                     const std::string& type, const Json& payload,
                                     const std::string& mode) {
  auto done = std::make_shared<StopEvent>();
  // std::thread has no timed join, so this promise signals the end of the loop and lets
  // stop_heartbeat limit its wait.
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> joined = finished->get_future();
  const auto start = clock_->now();
  std::thread heartbeat([relay = relay_, clock = clock_, done, finished, job_id, lease, start] {
    // Linux allows thread names of 15 characters plus the terminator and refuses longer ones.
    std::string name = heartbeat_thread_name(job_id).substr(0, 15);
    pthread_setname_np(pthread_self(), name.c_str());
    // Beats are timed from the start of the job, not from the previous beat, so slow reports do
    // not make the schedule drift.
    auto until = [&](int beat) {
      return start +
             std::chrono::duration_cast<core::Clock::Monotonic::duration>(
                 std::chrono::duration<double>(beat * HEARTBEAT_SECONDS)) -
             clock->now();
    };
    for (int beat = 1; !clock->wait_for(*done, until(beat)); ++beat) {
      try {
        relay->report(job_id, lease, "running", 25, std::nullopt, {}, {});
      } catch (const std::exception& e) {
        log()->warn("工作 heartbeat 失敗 job={} error={}", job_id, type_name(e));
      }
    }
    finished->set_value();
  });
  auto stop_heartbeat = [&] {
    done->set();
    if (joined.wait_for(std::chrono::duration<double>(HEARTBEAT_JOIN_SECONDS)) ==
        std::future_status::ready) {
      heartbeat.join();
    } else {
      heartbeat.detach();  // owns shared copies of everything it touches
    }
  };
  Json result;
  try {
    // RemoteAPIError is caught first to keep its own code in the journal and the report; other
    // exceptions become executor_error with the type name put before the message.
    result = executor_->execute(type, payload, mode);
  } catch (const RemoteAPIError& e) {
    stop_heartbeat();
    remember_outcome({job_id, type, {}, "failed", e.code(), e.what(), std::nullopt});
    relay_->report(job_id, lease, "failed", 100, std::nullopt, e.code(), e.what());
    log()->warn("遠端工作拒絕 job={} code={}", job_id, e.code());
    return {};
  } catch (const std::exception& e) {
    stop_heartbeat();
    const std::string message = type_name(e) + ": " + e.what();
    remember_outcome({job_id, type, {}, "failed", "executor_error", message, std::nullopt});
    relay_->report(job_id, lease, "failed", 100, std::nullopt, "executor_error", message);
    log()->error("遠端工作失敗 job={} ({})", job_id, type_name(e));
    return {};
  }
  stop_heartbeat();
  remember_outcome({job_id, type, {}, "succeeded", {}, {}, result});
  relay_->report(job_id, lease, "succeeded", 100, result, {}, {});
  log()->info("完成遠端工作 job={} type={}", job_id, type);
  return result;
}

// The first wait is zero, so polling starts at once. A finished poll resets the failure count and
// its delay is held to at least 2 seconds. Only RemoteAPIError with a non-fatal code is retried;
// other exceptions leave the loop.
void RemoteAgent::run_forever() {
  log()->info("遠端代理已啟動 device={}", state_.device_id);
  int delay = 0, failures = 0;
  while (!clock_->wait_for(*stop_, std::chrono::seconds(delay))) {
    try {
      delay = std::clamp(poll_once(), 2, MAX_BACKOFF_SECONDS);
      failures = 0;
    } catch (const RemoteAPIError& e) {
      if (is_fatal(e.code())) throw;
      delay = backoff_seconds(++failures);
      log()->warn("中控連線暫時失敗 code={}；{} 秒後重試", e.code(), delay);
    }
  }
}

namespace {
// typeid on the reference gives the thrown type, not std::exception. The demangled buffer comes
// from malloc, hence std::free, and the mangled name is used if demangling fails.
std::string type_name(const std::exception& e) {
  int status = 0;
  const char* mangled = typeid(e).name();
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : mangled;
}
}  // namespace

}  // namespace kestrano::remote
