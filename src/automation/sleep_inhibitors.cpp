/*
 * Keeps the computer awake in two ways: through a caffeinate child process followed by its pid, or
 * through Windows execution-state flags. The system calls are handed in by the constructors.
 */
#include <unistd.h>

#include "automation/background.h"

namespace kestrano::automation {

CaffeinateInhibitor::CaffeinateInhibitor(SpawnProcess spawn, ProcessAlive alive, KillProcess kill)
    : spawn_(std::move(spawn)), alive_(std::move(alive)), kill_(std::move(kill)) {}

bool CaffeinateInhibitor::start() {
  if (is_active()) return true;
  // -w ties caffeinate to this process, so a crash here never leaves the Mac awake for good.
  pid_ = spawn_({"caffeinate", "-i", "-w", std::to_string(::getpid())});
  return pid_ > 0;
}

bool CaffeinateInhibitor::stop() {
  if (pid_ > 0) kill_(pid_);
  // With no pid left, a second stop() kills nothing.
  pid_ = -1;
  return true;
}

bool CaffeinateInhibitor::is_active() const {
  return pid_ > 0 && alive_(pid_);
}

ExecutionStateInhibitor::ExecutionStateInhibitor(SetExecutionState call) : call_(std::move(call)) {}

bool ExecutionStateInhibitor::start() {
  active_ = call_(ES_CONTINUOUS_FLAG | ES_SYSTEM_REQUIRED_FLAG);
  return active_;
}

bool ExecutionStateInhibitor::stop() {
  // The continuous flag alone withdraws the system requirement that start() set.
  const bool ok = call_(ES_CONTINUOUS_FLAG);
  active_ = false;
  return ok;
}

}  // namespace kestrano::automation
