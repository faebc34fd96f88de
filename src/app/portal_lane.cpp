/*
 * Serialises tasks with a running flag and a first-in, first-out queue, while a separate locked
 * flag shows when a worker is out. Each started task needs exactly one finish(), or the queue
 * stalls.
 */
#include "app/portal_lane.h"

namespace kestrano::app {

void WorkerGate::enter() {
  std::lock_guard<std::mutex> lock(mutex_);
  inside_ = true;
}

void WorkerGate::leave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inside_ = false;
  }
  left_.notify_all();
}

bool WorkerGate::wait_until_out(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return left_.wait_for(lock, limit, [this] { return !inside_; });
}

bool PortalLane::request(Start start) {
  if (running_) {
    waiting_.push_back(std::move(start));
    return false;
  }
  running_ = true;
  start();
  return true;
}

void PortalLane::finish() {
  running_ = false;
  if (waiting_.empty()) return;
  Start next = std::move(waiting_.front());
  waiting_.pop_front();
  // Set before the call, so a request made inside next() queues.
  running_ = true;
  next();
}

}  // namespace kestrano::app
