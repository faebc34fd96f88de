#pragma once
// The loop that makes this computer available to the phone: poll, run one job at a time with
// heartbeats, report, back off while the relay cannot be reached.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/stop_event.h"
#include "remote/client.h"
#include "remote/device_state.h"
#include "remote/job_journal.h"

namespace kestrano::remote {

using core::StopEvent;

// The relay operations the agent needs.
class AgentRelay {
 public:
  virtual ~AgentRelay() = default;
  virtual Json poll() = 0;
  virtual void report(const std::string& job_id, const std::string& lease_token,
                      const std::string& state, int progress, const std::optional<Json>& result,
                      const std::string& error_code, const std::string& error_message) = 0;
};

// Runs one job (the executor); throws RemoteAPIError for refusals.
class JobRunner {
 public:
  virtual ~JobRunner() = default;
  virtual Json execute(const std::string& job_type, const Json& payload,
                       const std::string& credential_mode) = 0;
};

inline constexpr double HEARTBEAT_SECONDS = 15;
inline constexpr double HEARTBEAT_JOIN_SECONDS = 2;

// Delay after `failures` failed polls in a row: 2, 4, 8, 16, 32, then 60.
int backoff_seconds(int failures);
// The relay's poll_after_seconds as the next delay: missing or 0 gives 5, then 2 .. 60.
int poll_delay(const Json& response);
// "remote-heartbeat-" + the last 8 characters of the job identifier.
std::string heartbeat_thread_name(const std::string& job_id);

class RemoteAgent {
 public:
  // Without a relay, the state's API URL and token make a RemoteControlClient; without an
  // executor, a RemoteTaskExecutor with the state's private key; without a journal, the one
  // in the data folder.
  explicit RemoteAgent(DeviceState state, std::shared_ptr<JobRunner> executor = nullptr,
                       std::shared_ptr<AgentRelay> relay = nullptr,
                       std::shared_ptr<const core::Clock> clock = nullptr,
                       std::shared_ptr<JobJournal> journal = nullptr);

  // Polls once, runs a job to its end when one came; the relay's wish for the next poll.
  int poll_once();
  // Until the stop event is set; throws on a fatal relay answer or an unexpected failure.
  void run_forever();
  StopEvent& stop_event() { return *stop_; }

 private:
  void handle_command(const Json& command);
  // A business job seen before: its recorded outcome is reported again, nothing is run.
  void replay_recorded(const JournalEntry& seen, const std::string& lease);
  // Records the start of a business job; false (reported as failed) when it cannot be kept.
  bool remember_start(const std::string& job_id, const std::string& lease, const std::string& type);
  void remember_outcome(const JournalEntry& outcome);
  Json run_with_heartbeat(const std::string& job_id, const std::string& lease,
                          const std::string& type, const Json& payload, const std::string& mode);

  DeviceState state_;
  std::shared_ptr<JobRunner> executor_;
  std::shared_ptr<AgentRelay> relay_;
  std::shared_ptr<const core::Clock> clock_;
  std::shared_ptr<JobJournal> journal_;
  std::shared_ptr<StopEvent> stop_ = std::make_shared<StopEvent>();
};

}  // namespace kestrano::remote
