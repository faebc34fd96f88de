#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrano::webdriver {

// A ChromeDriver child process listening on a free loopback port.
class ChromeDriverService {
 public:
  // Starts `driver_path` and waits (at most `ready_timeout_s`) until /status says ready.
  // Throws WebDriverError("session not created") when it cannot start or never gets ready.
  explicit ChromeDriverService(const std::string& driver_path, double ready_timeout_s = 20,
                               std::vector<std::string> extra_args = {});
  ~ChromeDriverService();
  ChromeDriverService(const ChromeDriverService&) = delete;
  ChromeDriverService& operator=(const ChromeDriverService&) = delete;

  const std::string& url() const { return url_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

  // The driver's own temporary folder: ChromeDriver and Chrome get it as TMPDIR (TMP, TEMP),
  // so the browser profile and every other temporary file of the session land in it. Empty
  // when none could be made short enough for Chrome's socket path.
  const std::filesystem::path& temp_dir() const { return temp_dir_; }

  // Terminates the driver and the browser it started (SIGTERM to its process group, SIGKILL to
  // what is left after at most 3 s), reaps it and removes its temporary folder with whatever
  // the browser left there. Idempotent.
  void stop();

 private:
  void wait_ready(double timeout_s);
  void remove_temp_dir();
  std::filesystem::path temp_dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string url_;
};

// A free TCP port on 127.0.0.1 (bound and released, so another process may take it first).
int free_loopback_port();

}  // namespace kestrano::webdriver
