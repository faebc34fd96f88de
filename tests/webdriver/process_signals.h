#pragma once
// Reads process facts from /proc (Linux), for tests about how programs start and stop.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrano::testing {

// The mask of `field` ("SigBlk", "SigIgn", "SigCgt") of process `pid`; 0 when it cannot be read.
inline unsigned long long proc_signal_mask(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0)
      return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  return 0;
}

// The bit of `signal` in such a mask.
constexpr unsigned long long signal_bit(int signal) {
  return 1ULL << (signal - 1);
}

// Processes of group `pgid` that are not zombies.
inline std::vector<pid_t> live_processes_in_group(pid_t pgid) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string line;
    if (!std::getline(file, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0, group = 0;
    if (rest >> state >> parent >> group && group == pgid && state != 'Z')
      found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

// Waits up to `timeout_s` for group `pgid` to hold no live process; what is still alive.
inline std::vector<pid_t> wait_group_gone(pid_t pgid, double timeout_s = 3.0) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  auto live = live_processes_in_group(pgid);
  while (!live.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    live = live_processes_in_group(pgid);
  }
  return live;
}

}  // namespace kestrano::testing
