/*
 * Turns a set of options into a running Chrome session and finds the browser installed on the
 * machine. Starting launches the driver service first, then opens a session at its URL and hands
 * the service over to that session. The search tries command names on PATH before fixed install
 * locations, and takes the version from what the browser itself prints.
 */
#include "webdriver/chrome.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "webdriver/chrome_service.h"
#include "webdriver/process.h"

namespace kestrano::webdriver {

using nlohmann::json;

json ChromeOptions::to_capabilities() const {
  json chrome = {{"args", args}};
  if (!binary.empty()) chrome["binary"] = binary;
  if (!prefs.empty()) chrome["prefs"] = prefs;
  return {{"browserName", "chrome"}, {"goog:chromeOptions", chrome}};
}

std::vector<std::string> driver_log_arguments() {
  const char* path = std::getenv("KESTRANO_CHROMEDRIVER_LOG");
  if (!path || !*path) return {};
  return {std::string("--log-path=") + path};
}

std::unique_ptr<Session> start_chrome(const std::string& driver_path,
                                      const ChromeOptions& options) {
  auto service = std::make_unique<ChromeDriverService>(driver_path, 20, driver_log_arguments());
  // Copied out before the service is moved: arguments are evaluated in no fixed order, so calling
  // url() inside the call below could hit an emptied pointer.
  std::string url = service->url();
  return std::make_unique<Session>(url, options.to_capabilities(), std::move(service));
}

namespace {

std::vector<std::string> standard_install_paths() {
#if defined(__APPLE__)
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  return {"/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
          home + "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
          "/Applications/Chromium.app/Contents/MacOS/Chromium"};
#elif defined(_WIN32)
  std::vector<std::string> out;
  for (const char* var : {"PROGRAMFILES", "PROGRAMFILES(X86)", "LOCALAPPDATA"})
    if (const char* base = std::getenv(var))
      out.push_back(std::string(base) + "\\Google\\Chrome\\Application\\chrome.exe");
  return out;
#else
  return {"/opt/google/chrome/chrome", "/usr/bin/google-chrome", "/usr/bin/chromium",
          "/usr/bin/chromium-browser"};
#endif
}

}  // namespace

std::string extract_version(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
    // A number may not start inside a word or after a dot, so "v1.2.3" yields nothing: 1 follows a
    // letter, 2 and 3 follow dots.
    if (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '.'))
      continue;
    std::size_t j = i;
    int parts = 1;
    // A dot is taken only when a digit follows, so the full stop in "1.2.3." stays out. ++parts is
    // never zero here, so it counts without affecting the condition.
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) ||
                               (text[j] == '.' && j + 1 < text.size() &&
                                std::isdigit(static_cast<unsigned char>(text[j + 1])) && ++parts)))
      ++j;
    if (parts >= 3 && parts <= 4) return text.substr(i, j - i);
    i = j;
  }
  return {};
}

std::string browser_version(const std::string& path) {
  CommandResult r = run_command({path, "--version"}, 15);
  // A failed run only leaves the version empty; find_browser still reports the path.
  return r.exit_code == 0 ? extract_version(r.output) : std::string();
}

std::optional<BrowserInfo> find_browser() {
  for (const char* name :
       {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
    std::string path = find_on_path(name);
    if (!path.empty()) return BrowserInfo{path, browser_version(path)};
  }
  for (const auto& p : standard_install_paths()) {
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return BrowserInfo{p, browser_version(p)};
  }
  return std::nullopt;
}

}  // namespace kestrano::webdriver
