#include "webdriver/chrome_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "webdriver/driver_processes.h"
#include "webdriver/errors.h"
#include "webdriver/http_client.h"

extern char** environ;

namespace kestrano::webdriver {

int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

namespace {

// Chrome puts a Unix socket ("<tmp>/.org.chromium.Chromium.XXXXXX/SingletonSocket", 46 more
// characters) in its temporary folder, and such paths must stay under 104 bytes (macOS) or
// Chrome exits at start: a folder deep enough to break that is not used.
constexpr std::size_t kMaxPrivateTempPath = 54;

// A fresh 0700 folder in the system temporary folder (or /tmp when that one is too deep);
// empty when none can be made, and the browser then uses the inherited one.
std::filesystem::path make_private_temp_dir() {
  std::error_code ec;
  std::vector<std::filesystem::path> bases;
  if (auto system = std::filesystem::temp_directory_path(ec); !ec) bases.push_back(system);
  bases.emplace_back("/tmp");
  for (const auto& base : bases) {
    std::string pattern = (base / "kb-XXXXXX").string();
    if (pattern.size() > kMaxPrivateTempPath) continue;
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  return {};
}

// The caller's environment with the temporary-folder variables pointing at `dir`.
std::vector<std::string> driver_environment(const std::filesystem::path& dir) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (!dir.empty() && (entry.starts_with("TMPDIR=") || entry.starts_with("TMP=") ||
                         entry.starts_with("TEMP=")))
      continue;
    env.emplace_back(entry);
  }
  if (!dir.empty()) {
    for (const char* name : {"TMPDIR=", "TMP=", "TEMP="}) env.push_back(name + dir.string());
  }
  return env;
}

}  // namespace

ChromeDriverService::ChromeDriverService(const std::string& driver_path, double ready_timeout_s,
                                         std::vector<std::string> extra_args) {
  port_ = free_loopback_port();
  if (port_ == 0) throw SessionNotCreatedError("session not created", "no free loopback port");
  std::vector<std::string> argv = {driver_path, "--port=" + std::to_string(port_)};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  temp_dir_ = make_private_temp_dir();
  std::vector<std::string> env = driver_environment(temp_dir_);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The driver starts with no signal blocked or ignored, whatever its caller does (the remote
  // agent blocks SIGTERM on its threads): stop() must be able to end it with SIGTERM.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A process group of its own, which the browser it starts joins: stop() and
  // end_driver_processes() can then end the browser too, even when its session was never closed.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  int rc =
      ::posix_spawn(&pid_, driver_path.c_str(), &actions, &attributes, cargs.data(), cenv.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    remove_temp_dir();
    throw SessionNotCreatedError("session not created", "cannot start chromedriver at " +
                                                            driver_path + ": " + std::strerror(rc));
  }
  url_ = "http://127.0.0.1:" + std::to_string(port_);
  try {
    wait_ready(ready_timeout_s);
  } catch (...) {
    stop();
    throw;
  }
}

ChromeDriverService::~ChromeDriverService() {
  stop();
}

void ChromeDriverService::wait_ready(double timeout_s) {
  HttpClient http(HttpTimeouts{1000, 2000, 3000});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  std::string last = "no answer";
  do {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::string how = WIFSIGNALED(status)
                            ? "Status code was: -" + std::to_string(WTERMSIG(status))
                            : "Status code was: " + std::to_string(WEXITSTATUS(status));
      throw SessionNotCreatedError("session not created",
                                   "chromedriver exited before it was ready. " + how);
    }
    try {
      HttpResponse r = http.get(url_ + "/status");
      auto j = nlohmann::json::parse(r.body, nullptr, false);
      if (!j.is_discarded() && j.contains("value") && j["value"].value("ready", false)) return;
      last = "not ready";
    } catch (const HttpTransportError& e) {
      last = e.what();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  } while (std::chrono::steady_clock::now() < deadline);
  throw SessionNotCreatedError("session not created", "chromedriver did not get ready: " + last);
}

void ChromeDriverService::stop() {
  if (pid_ <= 0) return remove_temp_dir();
  pid_t pid = std::exchange(pid_, -1);
  ::kill(-pid, SIGTERM);
  wait_for_exit(pid, 3.0);
  // The driver is not reaped yet, so its group id cannot have been reused: whatever of the
  // browser is still running goes now, then the driver itself if it ignored SIGTERM.
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  remove_temp_dir();
}

void ChromeDriverService::remove_temp_dir() {
  if (temp_dir_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(temp_dir_, ec);
  temp_dir_.clear();
}

}  // namespace kestrano::webdriver
