#pragma once
// A relay and an executor that keep an agent connected and idle without a network: the screen
// gallery and the desktop benchmarks show the phone-remote screens with them.
#include <optional>
#include <string>

#include "remote/agent.h"
#include "remote/errors.h"

namespace kestrano::app {

class IdleRelay : public remote::AgentRelay {
 public:
  remote::Json poll() override { return {{"ok", true}, {"claimed", true}, {"poll_after_seconds", 60}}; }
  void report(const std::string&, const std::string&, const std::string&, int,
              const std::optional<remote::Json>&, const std::string&, const std::string&) override {}
};

class NoJobs : public remote::JobRunner {
 public:
  remote::Json execute(const std::string&, const remote::Json&, const std::string&) override {
    throw remote::RemoteAgentError("this agent runs no job");
  }
};

}  // namespace kestrano::app
