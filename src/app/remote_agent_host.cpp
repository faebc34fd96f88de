/*
 * Runs the remote agent on its own thread, one Run per start, and keeps the host's own state on
 * the GUI thread. A start builds the agent, hands its thread the end signals of earlier runs, and
 * makes it wait for them before it takes the lock and polls. A stop sets the agent's stop event
 * and waits briefly; a run still busy moves from current_ to finishing_. When a thread ends it
 * marks its Run, releases those waiting and posts on_run_ended_, which joins it and reports the
 * change.
 */
#include "app/remote_agent_host.h"

#include <pthread.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/logging.h"
#include "core/paths.h"
#include "remote/agent_lock.h"
#include "remote/task_executor.h"

namespace kestrano::app {

struct RemoteAgentHost::Run {
  std::shared_ptr<remote::RemoteAgent> agent;
  std::thread thread;
  std::promise<void> ended_promise;
  // Must stay declared after ended_promise, since members are initialised in order. Shared,
  // because a stop and several later runs may wait on it.
  std::shared_future<void> ended = ended_promise.get_future().share();
  std::atomic<bool> finished{false};
  std::atomic<bool> waiting{false};
};

namespace {

using Self = std::weak_ptr<RemoteAgentHost*>;

// Queues a call on the GUI thread; dropped once the application is gone (exit with a job
// still running).
void post_to_gui(std::function<void()> call) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

void name_this_thread() {
  // Linux keeps 15 characters of a thread's name.
  const std::string name = std::string(REMOTE_AGENT_THREAD_NAME).substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
}

// Waits for the threads of stopped agents (a job may still be running in one of them) so that
// this computer never runs two jobs at once; false when this agent was stopped meanwhile.
bool wait_for_previous(const std::vector<std::shared_future<void>>& previous,
                       remote::StopEvent& stop) {
  for (const auto& ended : previous) {
    // Waits in slices of 100 ms so that a stop is noticed while an old job is still running.
    while (ended.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (stop.is_set()) return false;
    }
  }
  return !stop.is_set();
}

}  // namespace

RemoteAgentHost::RemoteAgentHost(std::function<bool()> enabled, std::function<void()> changed)
    : agent_factory(make_desktop_agent),
      lock_dir([] { return user_data_dir(); }),
      enabled_(std::move(enabled)),
      changed_(std::move(changed)) {}

RemoteAgentHost::~RemoteAgentHost() {
  std::vector<std::shared_ptr<Run>> runs = finishing_;
  if (current_) runs.push_back(current_);
  for (const auto& run : runs) {
    run->agent->stop_event().set();
    // A thread still inside a job is left to end on its own; it touches nothing of ours.
    if (run->finished && run->thread.joinable()) run->thread.join();
    // Destroying a std::thread that is still joinable would terminate the program.
    if (run->thread.joinable()) run->thread.detach();
  }
}

bool RemoteAgentHost::agent_running() const { return current_ && !current_->finished; }

bool RemoteAgentHost::waiting_for_previous() const { return agent_running() && current_->waiting; }

std::size_t RemoteAgentHost::finishing_count() const {
  return static_cast<std::size_t>(std::count_if(finishing_.begin(), finishing_.end(),
                                                [](const auto& run) { return !run->finished; }));
}

// Joining here is brief: `finished` is set at the very end of the thread's work.
void RemoteAgentHost::forget_finished_() {
  std::erase_if(finishing_, [](const std::shared_ptr<Run>& run) {
    if (!run->finished) return false;
    if (run->thread.joinable()) run->thread.join();
    return true;
  });
}

bool RemoteAgentHost::start_remote_agent_if_enabled() {
  if (!enabled_()) {
    changed_();
    return false;
  }
  forget_finished_();
  if (agent_running()) {
    changed_();
    return true;
  }
  auto run = std::make_shared<Run>();
  try {
    run->agent = agent_factory(load_state());
  } catch (const std::exception& e) {
    last_error_ = e.what();
    changed_();
    return false;
  }
  last_error_.clear();
  std::vector<std::shared_future<void>> previous;
  for (const auto& old : finishing_) previous.push_back(old->ended);
  // current_ may have finished with its posted end not yet delivered; its thread is then still
  // joinable.
  if (current_ && current_->thread.joinable()) previous.push_back(current_->ended);
  run->waiting = !previous.empty();
  const Self self = self_;
  run->thread = std::thread([run, previous, self, dir = lock_dir()] {
    name_this_thread();
    std::string error;
    try {
      remote::RemoteAgent& agent = *run->agent;
      const bool go = wait_for_previous(previous, agent.stop_event());
      // Cleared whether the wait succeeded or was stopped; exchange makes the status refresh
      // happen only if there was a wait.
      if (run->waiting.exchange(false)) post_to_gui([self] {
        if (auto host = self.lock()) (*host)->changed_();
      });
      if (go) {
        // Its scope ends before the end is signalled below, so the next run does not start while
        // this lock object exists.
        remote::AgentLock lock(dir);
        agent.run_forever();
      }
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "未知的錯誤";
    }
    // Set before the promise, so whoever wakes from `ended` also sees `finished` as true.
    run->finished = true;
    run->ended_promise.set_value();
    post_to_gui([self, run, error] {
      if (auto host = self.lock()) (*host)->on_run_ended_(run, error);
    });
  });
  if (current_) finishing_.push_back(current_);
  current_ = run;
  changed_();
  return true;
}

void RemoteAgentHost::on_run_ended_(const std::shared_ptr<Run>& run, const std::string& error) {
  // A run already replaced or stopped must not overwrite the error of the present one; its error
  // is only logged.
  if (current_ == run) {
    if (!error.empty()) last_error_ = error;
    current_.reset();
  }
  if (!error.empty())
    logging::get(logging::REMOTE)->warn("遠端代理已結束: {}", error);
  if (run->thread.joinable()) run->thread.join();
  std::erase(finishing_, run);
  changed_();
}

void RemoteAgentHost::stop_remote_agent(double wait_seconds) {
  if (current_) {
    current_->agent->stop_event().set();
    // A thread can neither wait for its own end nor join itself.
    const bool own_thread = current_->thread.get_id() == std::this_thread::get_id();
    if (!own_thread && wait_seconds > 0)
      current_->ended.wait_for(std::chrono::duration<double>(wait_seconds));
    // Still busy after the wait: kept in finishing_, where the next start finds its end signal.
    if (current_->finished && current_->thread.joinable()) current_->thread.join();
    else finishing_.push_back(current_);
    current_.reset();
  }
  forget_finished_();
  changed_();
}

bool RemoteAgentHost::restart_remote_agent() {
  stop_remote_agent();
  return start_remote_agent_if_enabled();
}

std::shared_ptr<remote::RemoteAgent> make_desktop_agent(const remote::DeviceState& state) {
  return std::make_shared<remote::RemoteAgent>(
      state, std::make_shared<remote::RemoteTaskExecutor>(state.encryption_private_key));
}

}  // namespace kestrano::app
