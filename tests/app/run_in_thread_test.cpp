/*
 * Checks tasks().run(), which runs a function on another thread and brings its value or its
 * exception back to the GUI thread. The count of active tasks rises inside run() itself; it falls
 * before the done callback, but only after the error callback. Callbacks need a running event
 * loop, so the tests wait with wait_until. Values shared with a worker are atomic, while those
 * written by callbacks are plain, as the checks run on the same thread.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/background_work.h"
#include "app_support.h"

namespace kestrano::app {
namespace {

using testing::ShellFixture;
using testing::wait_until;

TEST(RunInThread, WorkerRunsOffTheGuiThreadAndDoneSeesTheCountLowered) {
  ShellFixture f;
  const auto gui = std::this_thread::get_id();
  // Starts as true, so the check below fails if the worker never ran.
  std::atomic<bool> worker_on_gui{true};
  int count_in_done = -1;
  bool done_on_gui = false;
  int result = 0;
  f.shell().tasks().run(
      [&] {
        worker_on_gui = std::this_thread::get_id() == gui;
        return 42;
      },
      f.root(),
      [&](int value) {
        count_in_done = f.shell().tasks().active_count();
        done_on_gui = std::this_thread::get_id() == gui;
        result = value;
      });
  // No callback can have run yet, because the event loop has not turned since run().
  EXPECT_EQ(f.shell().tasks().active_count(), 1);
  ASSERT_TRUE(wait_until([&] { return result != 0; }));
  EXPECT_FALSE(worker_on_gui);
  EXPECT_TRUE(done_on_gui);
  EXPECT_EQ(count_in_done, 0);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(f.shell().tasks().active_count(), 0);
}

TEST(RunInThread, ErrorCallbackRunsOnGuiThreadWhileTheTaskIsStillCounted) {
  ShellFixture f;
  const auto gui = std::this_thread::get_id();
  int count_in_error = -1;
  bool error_on_gui = false;
  bool done_called = false;
  std::string message;
  std::string trace;
  // The return type is spelled out because a body that only throws would give void, and the done
  // callback expects an int.
  f.shell().tasks().run([]() -> int { throw std::runtime_error("抓取失敗"); }, f.root(),
                        [&](int) { done_called = true; },
                        [&](const TaskError& e) {
                          count_in_error = f.shell().tasks().active_count();
                          error_on_gui = std::this_thread::get_id() == gui;
                          message = e.message;
                          trace = e.trace;
                        });
  ASSERT_TRUE(wait_until([&] { return !message.empty(); }));
  EXPECT_EQ(count_in_error, 1);
  EXPECT_TRUE(error_on_gui);
  EXPECT_EQ(message, "抓取失敗");
  EXPECT_NE(trace.find("runtime_error"), std::string::npos);
  // The count is lowered only once the error callback has returned, so it needs a wait of its own.
  ASSERT_TRUE(wait_until([&] { return f.shell().tasks().active_count() == 0; }));
  EXPECT_FALSE(done_called);
  EXPECT_TRUE(f.boxes.empty());
}

TEST(RunInThread, ErrorWithoutCallbackShowsTheErrorBoxWithTrace) {
  ShellFixture f;
  // A worker without a result pairs with a done callback without a parameter.
  f.shell().tasks().run([] { throw std::invalid_argument("壞的輸入"); }, f.root(), [] {});
  ASSERT_TRUE(wait_until([&] { return !f.boxes.empty(); }));
  EXPECT_EQ(f.boxes[0].kind, BoxKind::Error);
  EXPECT_EQ(f.boxes[0].title, "錯誤");
  EXPECT_EQ(f.boxes[0].message.rfind("壞的輸入\n\n", 0), 0u) << f.boxes[0].message;
  EXPECT_NE(f.boxes[0].message.find("invalid_argument"), std::string::npos);
  ASSERT_TRUE(wait_until([&] { return f.shell().tasks().active_count() == 0; }));
}

TEST(RunInThread, CountFollowsOverlappingTasksAndNeverGoesNegative) {
  ShellFixture f;
  std::atomic<bool> release{false};
  std::vector<int> counts;
  for (int i = 0; i < 3; ++i) {
    f.shell().tasks().run(
        [&] {
          while (!release) QThread::msleep(1);
          return 0;
        },
        f.root(), [&](int) { counts.push_back(f.shell().tasks().active_count()); });
  }
  // The workers spin until release is set, so all three are surely still counted.
  EXPECT_EQ(f.shell().tasks().active_count(), 3);
  release = true;
  ASSERT_TRUE(wait_until([&] { return counts.size() == 3; }));
  // Each done callback runs after its own decrement: the counts fall to 0 in some order.
  EXPECT_EQ(counts.back(), 0);
  // Even the first callback comes after one decrement, so it sees 2 at most.
  for (int c : counts) EXPECT_LT(c, 3);
  EXPECT_EQ(f.shell().tasks().active_count(), 0);
}

TEST(RunInThread, CallbacksOfAClosedShellAreDropped) {
  // Declared outside the block because the worker may still read it after the shell is gone.
  std::atomic<bool> release{false};
  bool done_called = false;
  {
    ShellFixture f;
    f.shell().tasks().run(
        [&] {
          while (!release) QThread::msleep(1);
          return 1;
        },
        f.root(), [&](int) { done_called = true; });
  }
  release = true;
  QThread::msleep(50);
  // Runs the event loop for 100 ms, so a callback still queued would be delivered and noticed.
  testing::wait_until([] { return false; }, 100);
  EXPECT_FALSE(done_called);
}

}  // namespace
}  // namespace kestrano::app
