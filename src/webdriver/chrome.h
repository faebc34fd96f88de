#pragma once
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webdriver/session.h"

namespace kestrano::webdriver {

// goog:chromeOptions of a new session.
struct ChromeOptions {
  std::string binary;  // empty: ChromeDriver's own search
  std::vector<std::string> args;
  nlohmann::json prefs = nlohmann::json::object();  // dotted names, e.g. "profile.x": false

  nlohmann::json to_capabilities() const;
};

// ChromeDriver's own log, for looking into what the driver was asked: with
// KESTRANO_CHROMEDRIVER_LOG=<file> set, "--log-path=<file>" (ChromeDriver then logs every
// command it gets); nothing otherwise.
std::vector<std::string> driver_log_arguments();

// Starts ChromeDriver from `driver_path` on a free loopback port and opens a Chrome session
// that owns it (quit() stops both).
std::unique_ptr<Session> start_chrome(const std::string& driver_path, const ChromeOptions& options);

// The installed browser: Google Chrome first, then Chromium.
struct BrowserInfo {
  std::string path;
  std::string version;  // "156.0.8078.149", empty when unknown
};
std::optional<BrowserInfo> find_browser();
// Runs "<path> --version" and takes the first dotted number of 3-4 parts.
std::string browser_version(const std::string& path);
// First run of 3-4 dot-separated numbers in a text ("Chromium 156.0.8078.149 built on").
std::string extract_version(const std::string& text);

}  // namespace kestrano::webdriver
