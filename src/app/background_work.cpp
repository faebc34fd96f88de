/*
 * Brings a worker's outcome back to the GUI thread: an exception is turned into text, calls travel
 * through the application's event queue, and a counter follows the tasks under way.
 */
#include "app/background_work.h"

#include <cxxabi.h>

#include <cstdlib>
#include <thread>
#include <typeinfo>

#include "i18n/translator.h"

namespace kestrano::app {
namespace {

std::string type_name(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns malloc'ed memory, hence free as the deleter.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

// Call it only inside a catch block: the bare throw raises the current exception again, and with
// none it would end the program.
TaskError current_task_error() {
  try {
    throw;
  } catch (const std::exception& e) {
    return {e.what(), "Traceback: " + type_name(typeid(e)) + ": " + e.what()};
  } catch (...) {
    return {"未知的錯誤", "Traceback: unknown exception"};
  }
}

void post_to_gui(std::function<void()> call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

void TaskRunner::started_() {
  ++active_;
  emit active_changed(active_);
}

void TaskRunner::ended_() {
  if (active_ > 0) --active_;
  emit active_changed(active_);
}

void TaskRunner::report_(const TaskError& error, const ErrorHandler& failed) {
  if (failed) {
    failed(error);
  } else if (unhandled) {
    unhandled(error);
  }
}

// Detached: a worker never keeps the program from exiting.
void TaskRunner::start_thread_(std::function<void()> body) {
  std::thread(std::move(body)).detach();
}

}  // namespace kestrano::app
