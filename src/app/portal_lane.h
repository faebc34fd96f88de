#pragma once
// The one queue of work on the signed-in bot, which allows a single thread: tasks start in
// the order they were requested, each after the one before it has ended.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrano::app {

// Tells the GUI thread whether a lane worker is still inside the bot.
class WorkerGate {
 public:
  void enter();
  void leave();
  // True when no worker is inside, waiting at most `limit` for the one that is.
  bool wait_until_out(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  bool inside_ = false;
};

// Lives on the GUI thread; only the gate is touched by workers.
class PortalLane {
 public:
  using Start = std::function<void()>;

  // Starts `start` now when the lane is idle (returns true) or queues it (returns false).
  bool request(Start start);
  // The running task has ended (called on the GUI thread): the next one starts.
  void finish();
  bool busy() const { return running_; }
  // Queued tasks are dropped; the running one is left to end.
  void drop_waiting() { waiting_.clear(); }
  const std::shared_ptr<WorkerGate>& gate() const { return gate_; }

 private:
  std::deque<Start> waiting_;
  bool running_ = false;
  std::shared_ptr<WorkerGate> gate_ = std::make_shared<WorkerGate>();
};

}  // namespace kestrano::app
