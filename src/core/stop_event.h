#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kestrano::core {

// A signal any thread may set; waits on it end as soon as it is set.
class StopEvent {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    cv_.notify_all();
  }
  bool is_set() const { return set_.load(); }
  // Waits up to `span` of real time; true when the event was set.
  bool wait_for(std::chrono::duration<double> span) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, span, [&] { return set_.load(); });
  }

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace kestrano::core
