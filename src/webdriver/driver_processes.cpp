#include "webdriver/driver_processes.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kestrano::webdriver {
namespace {

struct ProcStat {
  std::string name;
  pid_t parent = 0;
  pid_t group = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid pgrp ..."; the name may hold spaces and parentheses.
bool read_stat(pid_t pid, ProcStat& out) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  return static_cast<bool>(rest >> state >> out.parent >> out.group);
}

// The private temporary folder a driver was started with (its TMPDIR, "kb-" folders only).
std::filesystem::path driver_temp_dir(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  for (std::string entry; std::getline(file, entry, '\0');) {
    if (!entry.starts_with("TMPDIR=")) continue;
    std::filesystem::path dir = entry.substr(7);
    if (dir.filename().string().starts_with("kb-")) return dir;
  }
  return {};
}

}  // namespace

std::vector<pid_t> running_driver_processes() {
  std::vector<pid_t> found;
  std::error_code ec;
  const pid_t self = ::getpid();
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    ProcStat stat;
    if (!read_stat(pid, stat)) continue;
    if (stat.parent == self && stat.group == pid && stat.name.starts_with("chromedriver"))
      found.push_back(pid);
  }
  return found;
}

bool wait_for_exit(pid_t pid, double timeout_s) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  for (;;) {
    siginfo_t info{};
    const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid) return true;
    if (rc < 0 && errno != EINTR) return true;  // not our child (any more)
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int end_driver_processes(double grace_s) {
  const std::vector<pid_t> drivers = running_driver_processes();
  std::vector<std::filesystem::path> folders;
  for (pid_t pid : drivers) folders.push_back(driver_temp_dir(pid));
  for (pid_t pid : drivers) ::kill(-pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(grace_s);
  for (pid_t pid : drivers) {
    const auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now());
    wait_for_exit(pid, std::max(0.0, left.count()));
    ::kill(-pid, SIGKILL);
  }
  // Their owners may never get to stop() them: the browser profiles go now.
  for (const auto& folder : folders) {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  return static_cast<int>(drivers.size());
}

}  // namespace kestrano::webdriver
