#pragma once
// The phone agent inside the desktop: its loop runs on a thread of its own that touches nothing
// of the window; its end is posted back to the GUI thread.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "remote/agent.h"
#include "remote/device_state.h"

namespace kestrano::app {

inline constexpr const char* REMOTE_AGENT_THREAD_NAME = "bni-remote-agent";

class RemoteAgentHost {
 public:
  using AgentFactory =
      std::function<std::shared_ptr<remote::RemoteAgent>(const remote::DeviceState& state)>;

  // `enabled` reads remote.enabled; `changed` runs on the GUI thread after every change of
  // the agent's state (the status refresh).
  RemoteAgentHost(std::function<bool()> enabled, std::function<void()> changed);
  ~RemoteAgentHost();
  RemoteAgentHost(const RemoteAgentHost&) = delete;
  RemoteAgentHost& operator=(const RemoteAgentHost&) = delete;

  // Seams for tests and the gallery: the device state and the agent made from it.
  std::function<remote::DeviceState()> load_state = [] { return remote::DeviceState::load(); };
  AgentFactory agent_factory;
  // The data folder holding the agent lock.
  std::function<std::filesystem::path()> lock_dir;

  bool start_remote_agent_if_enabled();
  // Sets the stop signal and waits for the thread at most `wait_seconds`; a job still running
  // finishes on its own and the next agent waits for it before polling.
  void stop_remote_agent(double wait_seconds = 0.5);
  // Stops and starts; false when no agent runs afterwards (remote_last_error says why).
  bool restart_remote_agent();

  // The agent thread runs (it may still be waiting for the previous one).
  bool agent_running() const;
  // The new agent waits for a job of the previous one to finish before it polls.
  bool waiting_for_previous() const;
  const std::string& remote_last_error() const { return last_error_; }
  void set_remote_last_error(std::string message) { last_error_ = std::move(message); }
  // Threads of stopped agents that have not ended yet (a job still running).
  std::size_t finishing_count() const;

 private:
  struct Run;
  void on_run_ended_(const std::shared_ptr<Run>& run, const std::string& error);
  void forget_finished_();

  std::function<bool()> enabled_;
  std::function<void()> changed_;
  std::shared_ptr<Run> current_;
  std::vector<std::shared_ptr<Run>> finishing_;
  std::string last_error_;
  // Posted ends reach the host only while it lives (both sides are on the GUI thread).
  std::shared_ptr<RemoteAgentHost*> self_ = std::make_shared<RemoteAgentHost*>(this);
};

// The agent of the desktop: the state's relay client and an executor made from the device's
// private key only.
std::shared_ptr<remote::RemoteAgent> make_desktop_agent(const remote::DeviceState& state);

}  // namespace kestrano::app
