#pragma once
// Typed background work: a worker runs on a thread of its own and hands its value, or its
// error, to a receiver on the GUI thread. QtCore only: no widget is touched here.
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace kestrano::app {

// A worker's failure as the screens show it: the message and a one-line trace.
struct TaskError {
  std::string message;
  std::string trace;
};
using ErrorHandler = std::function<void(const TaskError& error)>;

// The message and trace of the exception being handled.
TaskError current_task_error();

// Queues `call` on the GUI event loop; calls posted from one thread run in the order posted.
void post_to_gui(std::function<void()> call);

// Lives on the GUI thread and counts the tasks started and not yet answered: the idle watch
// closes Chrome only while none runs.
class TaskRunner : public QObject {
  Q_OBJECT

 public:
  explicit TaskRunner(QObject* parent = nullptr) : QObject(parent) {}

  int active_count() const { return active_; }
  // Errors of tasks without a handler of their own (the window shows them in a box).
  std::function<void(const TaskError&)> unhandled;

  // Runs `work()` on a new thread. Its value goes to `done` and a thrown error to `failed`
  // (else to `unhandled`), on the GUI thread, only while `context` lives. The count is lowered
  // before `done` runs and after `failed` has run.
  template <typename Work, typename Done>
  void run(Work work, QObject* context, Done done, ErrorHandler failed = {});

 signals:
  void active_changed(int count);

 private:
  void started_();
  void ended_();
  void report_(const TaskError& error, const ErrorHandler& failed);
  static void start_thread_(std::function<void()> body);

  int active_ = 0;
};

template <typename Work, typename Done>
void TaskRunner::run(Work work, QObject* context, Done done, ErrorHandler failed) {
  using T = std::invoke_result_t<Work&>;
  started_();
  QPointer<TaskRunner> self(this);
  QPointer<QObject> receiver(context);
  auto body = [self, receiver, work = std::move(work), done = std::move(done),
               failed = std::move(failed)]() mutable {
    auto end = [self] {
      if (self) self->ended_();
    };
    try {
      if constexpr (std::is_void_v<T>) {
        work();
        post_to_gui(end);
        post_to_gui([receiver, done] {
          if (receiver) done();
        });
      } else {
        auto value = std::make_shared<T>(work());
        post_to_gui(end);
        post_to_gui([receiver, done, value] {
          if (receiver) done(std::move(*value));
        });
      }
      return;
    } catch (...) {
      TaskError error = current_task_error();
      post_to_gui([self, receiver, error, failed] {
        if (!self) return;
        if (failed && !receiver) return;  // its screen is gone: nobody to tell
        self->report_(error, failed);
      });
      post_to_gui(end);
    }
  };
  start_thread_(std::move(body));
}

}  // namespace kestrano::app
