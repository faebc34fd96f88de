#include "remote/agent_command.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "core/logging.h"
#include "remote/agent.h"
#include "remote/agent_lock.h"
#include "remote/device_state.h"

namespace kestrano::remote {
namespace {

// Takes SIGINT and SIGTERM away from the default handler for its lifetime and turns them into
// the agent's stop event (signals are waited for on a thread of their own, not handled).
class StopOnSignals {
 public:
  explicit StopOnSignals(StopEvent& stop) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
    watcher_ = std::thread([this, &stop] {
      timespec tick{0, 200'000'000};
      while (!done_) {
        if (sigtimedwait(&set_, nullptr, &tick) > 0) {
          stopped_ = true;
          stop.set();
        }
      }
    });
  }
  ~StopOnSignals() {
    done_ = true;
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  bool stopped() const { return stopped_; }

 private:
  sigset_t set_{}, old_{};
  std::atomic<bool> done_{false}, stopped_{false};
  std::thread watcher_;
};

}  // namespace

int cmd_once() {
  AgentLock lock;
  RemoteAgent agent(DeviceState::load());
  agent.poll_once();
  return 0;
}

int cmd_run() {
  AgentLock lock;
  RemoteAgent agent(DeviceState::load());
  {
    StopOnSignals signals(agent.stop_event());
    agent.run_forever();
  }
  logging::get(logging::REMOTE)->info("遠端代理已停止");
  return 0;
}

}  // namespace kestrano::remote
