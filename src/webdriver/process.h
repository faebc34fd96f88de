#pragma once
#include <string>
#include <vector>

namespace kestrano::webdriver {

struct CommandResult {
  int exit_code = -1;  // -1 when it did not start, was killed or timed out
  bool timed_out = false;
  std::string output;  // standard output
};

// Runs argv[0] (searched on PATH) without a shell; standard error is discarded. Kills the
// child after `timeout_s` seconds.
CommandResult run_command(const std::vector<std::string>& argv, double timeout_s);

// The full path of an executable on PATH, or "" when none.
std::string find_on_path(const std::string& name);

}  // namespace kestrano::webdriver
