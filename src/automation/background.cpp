/*
 * Picks the start-at-log-in form at compile time and hands it what it needs: the path to start
 * and, on macOS, the home directory and a command runner with a time limit. The started run is
 * recognised by BNI_BACKGROUND, which the desktop entry and the launch agent both set to 1.
 */
#include "automation/background.h"

#include <cstdlib>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

extern char** environ;
#endif

namespace kestrano::automation {
namespace fs = std::filesystem;

namespace {

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

#if defined(__APPLE__)
// launchctl, with a time limit so a hung launchd never holds the settings screen.
int run_with_timeout(const std::vector<std::string>& argv, int timeout_seconds) {
  std::vector<char*> args;
  // The pointers refer to the strings in `argv`, which must stay alive and unchanged until the
  // spawn; the null added after them ends the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs. After the kill a blocking wait
  // collects the child, so no zombie process is left.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A child ended by a signal has no exit code and is reported as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace

bool is_launched_in_background() {
  return env_or_empty("BNI_BACKGROUND") == "1";
}

std::string launch_executable() {
  // An AppImage runs from a mount that changes every start; the image itself is what to start.
  if (std::string image = env_or_empty("APPIMAGE"); !image.empty()) return image;
#if defined(__APPLE__)
  char buf[PATH_MAX];
  uint32_t size = sizeof buf;
  // A non-zero result means the path does not fit the buffer; the caller then gets an empty
  // string.
  if (_NSGetExecutablePath(buf, &size) != 0) return {};
  std::error_code ec;
  const fs::path path = fs::canonical(buf, ec);
  // If the links cannot be resolved, the path as the system reported it is still used.
  return ec ? std::string(buf) : path.string();
#else
  std::error_code ec;
  const fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
#endif
}

std::unique_ptr<Autostart> platform_autostart() {
#if defined(__APPLE__)
  return std::make_unique<LaunchAgentAutostart>(env_or_empty("HOME"), launch_executable(),
                                                run_with_timeout);
#else
  return std::make_unique<DesktopEntryAutostart>(desktop_autostart_file(), launch_executable());
#endif
}

}  // namespace kestrano::automation
