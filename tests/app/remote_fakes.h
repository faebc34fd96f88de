#pragma once
// Stand-ins for the relay and the executor of the desktop's agent.
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "remote/agent.h"

namespace kestrano::app::testing {

// Answers polls from memory; the first answer may carry a job.
class FakeRelay : public remote::AgentRelay {
 public:
  explicit FakeRelay(remote::Json first = nullptr) : first_(std::move(first)) {}
  remote::Json poll() override {
    if (polls++ == 0 && !first_.is_null()) return first_;
    return {{"ok", true}, {"claimed", true}, {"poll_after_seconds", 60}};
  }
  void report(const std::string&, const std::string&, const std::string& state, int,
              const std::optional<remote::Json>&, const std::string&,
              const std::string&) override {
    if (state != "running") ++finals;
  }
  std::atomic<int> polls{0};
  std::atomic<int> finals{0};

 private:
  remote::Json first_;
};

// A job that runs until released; records the thread it ran on.
class BlockingJob : public remote::JobRunner {
 public:
  remote::Json execute(const std::string&, const remote::Json&, const std::string&) override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    {
      std::lock_guard lock(mutex_);
      thread_name_ = name;
    }
    started = true;
    release_.get_future().wait();
    return {{"ok", true}};
  }
  void release() { release_.set_value(); }
  std::string thread_name() {
    std::lock_guard lock(mutex_);
    return thread_name_;
  }
  std::atomic<bool> started{false};

 private:
  std::promise<void> release_;
  std::mutex mutex_;
  std::string thread_name_;
};

inline remote::Json job_command(const std::string& job_id) {
  return {{"ok", true},
          {"claimed", true},
          {"poll_after_seconds", 2},
          {"command",
           {{"job_id", job_id}, {"lease_token", "lease-1"}, {"type", "health_check"}, {"payload", {}}}}};
}

}  // namespace kestrano::app::testing
