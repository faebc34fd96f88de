// Browser start, sign-in and the session tests of PortalBot.
#include <cstdlib>
#include <filesystem>

#include "core/logging.h"
#include "core/paths.h"
#include "portal/portal_bot.h"
#include "portal/portal_url.h"
#include "webdriver/chrome.h"
#include "webdriver/driver_manager.h"
#include "webdriver/errors.h"

namespace kestrano::portal {

using nlohmann::json;
namespace wd = webdriver;

namespace {

// Logging still gets a folder when user_data_dir() throws: HOME if it is set, otherwise the
// working directory.
std::filesystem::path data_dir_or_home() {
  try {
    return user_data_dir();
  } catch (const std::exception&) {
    const char* home = std::getenv("HOME");
    return home ? std::filesystem::path(home) : std::filesystem::current_path();
  }
}

// Only a non-empty string replaces INFO; a missing section or a level of another type leaves the
// default.
void configure_logging(const ConfigMap& config) {
  std::string level = "INFO";
  if (config.is_object() && config.contains("logging") && config["logging"].is_object()) {
    const auto& v = config["logging"].value("level", json());
    if (v.is_string() && !v.get<std::string>().empty()) level = v.get<std::string>();
  }
  logging::parse_level(level);  // a bad name fails every construction, not only the first
  logging::configure(config, data_dir_or_home());
}

// Only the text is lowered, so the needle must be passed in lower case: "no chrome" finds "No
// Chrome", but "Chrome" could never match. The cast to unsigned char matters because tolower is
// undefined for negative values, which bytes of UTF-8 text can be.
bool contains_ci(std::string text, std::string_view needle) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find(needle) != std::string::npos;
}

}  // namespace

PortalBot::PortalBot(ConfigMap& config_map) : config(config_map) {
  configure_logging(config);
  logger = logging::get(logging::PORTAL);
}

// An earlier explicit close() does no harm, as close_browser() returns at once when the driver is
// gone.
PortalBot::~PortalBot() {
  close();
}

// A missing section, a missing key, a non-string and an empty string all give the fallback, so a
// blank base_url means DEFAULT_BASE_URL.
std::string PortalBot::login_setting(const char* key, const std::string& fallback) const {
  if (!config.is_object() || !config.contains("login") || !config["login"].is_object())
    return fallback;
  // value() returns a temporary; binding it to a const reference keeps it alive to the end of the
  // function.
  const auto& v = config["login"].value(key, json());
  if (v.is_string() && !v.get<std::string>().empty()) return v.get<std::string>();
  return fallback;
}

std::string PortalBot::portal_origin() const {
  return url_origin(login_setting("base_url", DEFAULT_BASE_URL));
}

std::string PortalBot::portal_url(std::string_view path) const {
  return portal_origin() + std::string(path);
}

// Anything that is not an object is replaced first, because indexing it by key could throw. Other
// keys of an existing login section, such as base_url, are kept. login() reads the settings on
// each call, so new credentials apply from the next sign-in.
void PortalBot::set_credentials(const std::string& email, const std::string& password) {
  if (!config.is_object()) config = ConfigMap::object();
  if (!config.contains("login") || !config["login"].is_object())
    config["login"] = ConfigMap::object();
  config["login"]["email"] = email;
  config["login"]["password"] = password;
}

// After a false result last_session_stage names the step that failed, "browser" or "login"; after
// success it is empty. A failed sign-in also closes the browser, so a retry begins with a new one.
bool PortalBot::open_session() {
  last_session_stage.clear();
  if (!start_browser()) {
    last_session_stage = "browser";
    return false;
  }
  if (!login()) {
    last_session_stage = "login";
    close_browser();
    return false;
  }
  return true;
}

std::vector<std::string> browser_arguments(bool headless) {
  std::vector<std::string> args;
  if (headless) args.push_back("--headless");
  // Chromium honours only the last of a repeated switch, so further features to disable belong in
  // the one comma-separated --disable-features value.
  for (const char* a :
       {"--no-sandbox", "--disable-dev-shm-usage",
        "--disable-features=PasswordLeakDetection,SafetyTipUI,AutofillEnableAccountWalletStorage",
        "--disable-gpu", "--disable-software-rasterizer", "--disable-extensions",
        "--disable-default-apps", "--disable-background-networking", "--disable-translate",
        "--disable-sync", "--metrics-recording-only", "--mute-audio", "--no-first-run",
        "--no-default-browser-check", "--renderer-process-limit=2",
        // Keeps Chromium from fetching components on closed networks (CI, kiosks).
        "--disable-component-update"})
    args.push_back(a);
  return args;
}

json browser_preferences() {
  // Nothing typed into the portal (e-mail, amounts, names) is kept for autocomplete either.
  return {{"credentials_enable_service", false},
          {"profile.password_manager_enabled", false},
          {"profile.password_manager_leak_detection", false},
          {"autofill.profile_enabled", false},
          {"autofill.credit_card_enabled", false}};
}

namespace {

bool setting_true(const ConfigMap& config, const char* section, const char* key) {
  // The contains() test must precede the indexing: operator[] on a const json object is undefined
  // for a missing key.
  if (!config.is_object() || !config.contains(section) || !config[section].is_object())
    return false;
  const auto& v = config[section].value(key, json());
  // Only the JSON boolean true counts; the string "true" or the number 1 reads as false.
  return v.is_boolean() && v.get<bool>();
}

// Zero is accepted; a negative, missing or non-numeric setting gives 10.
double wait_time(const ConfigMap& config) {
  if (config.is_object() && config.contains("browser") && config["browser"].is_object()) {
    const auto& v = config["browser"].value("wait_time", json());
    if (v.is_number() && v.get<double>() >= 0) return v.get<double>();
  }
  return 10;
}

// The message comes back unchanged when no known cause is recognised. Both hints can apply at once
// and are then joined with a slash.
std::string start_hints(const std::string& msg, const std::string& driver_path) {
  std::vector<std::string> hints;
  if (msg.find("Status code was: -9") != std::string::npos)
    hints.push_back(
        "macOS Gatekeeper 攔截了 chromedriver。請在終端機執行: xattr -d com.apple.quarantine '" +
        driver_path + "'；或在『系統設定 → 隱私與安全性』允許這支程式。");
  if (msg.find("cannot find Chrome binary") != std::string::npos || contains_ci(msg, "no chrome"))
    hints.push_back("找不到 Chrome 主程式,請確認已安裝 Google Chrome。");
  if (hints.empty()) return msg;
  std::string out = msg + "\n建議: ";
  for (std::size_t i = 0; i < hints.size(); ++i) out += (i ? " / " : "") + hints[i];
  return out;
}

}  // namespace

// Works in two phases. Preparing the driver is tried once and its failure is reported as
// DRIVER_PREPARATION_ERROR; starting Chrome may be tried twice, and its failure is reported with
// hints. last_browser_error is empty after success.
bool PortalBot::start_browser() {
  last_browser_error.clear();
  wd::ChromeOptions options;
  options.args = browser_arguments(setting_true(config, "browser", "headless"));
  options.prefs = browser_preferences();

  logger->info("正在準備 ChromeDriver（優先使用相容的本機快取）");
  std::string driver_path;
  try {
    // The manager is kept in the bot, so a later start reuses it.
    if (!driver_manager)
      driver_manager = std::make_shared<wd::ChromeDriverManager>(wd::driver_manager_options());
    driver_path = _resolve_chromedriver_path(driver_manager->install());
    // With no browser found the binary option keeps its default and the start is still attempted.
    if (auto browser = wd::find_browser()) options.binary = browser->path;
  } catch (const std::exception& e) {
    logger->error("ChromeDriver preparation failed: {}: {}", wd::error_type_name(e), e.what());
    last_browser_error = DRIVER_PREPARATION_ERROR;
    return false;
  }
  logger->info("使用 chromedriver: {}", driver_path);
  if (!_strip_macos_quarantine(driver_path))
    logger->warn(
        "未能清除 chromedriver 的 com.apple.quarantine 屬性，Gatekeeper 可能會殺掉此 driver。"
        "請手動執行: xattr -d com.apple.quarantine '{}'",
        driver_path);

  // Only a -9 on the first attempt earns a second one, after the quarantine flag has been cleared
  // again. Any other error returns at once, as does a second -9.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      driver = wd::start_chrome(driver_path, options);
      // Filled right after the driver and reset with it in close_browser(), which is why login()
      // can use it after testing only the driver.
      wait.emplace(wait_time(config));
      logger->info("瀏覽器已啟動");
      last_browser_error.clear();
      return true;
    } catch (const std::exception& e) {
      std::string msg = e.what();
      logger->error("啟動瀏覽器失敗(第 {} 次): {}", attempt, msg);
      if (attempt == 1 && msg.find("Status code was: -9") != std::string::npos) {
        logger->warn(
            "偵測到 -9 SIGKILL,推測是 macOS Gatekeeper 攔截。嘗試清掉 quarantine 後重試一次。");
        _strip_macos_quarantine(driver_path);
        continue;
      }
      last_browser_error = start_hints(msg, driver_path);
      return false;
    }
  }
  return false;
}

// Errors are logged and not passed on, since the destructor comes through here and an exception
// leaving it would terminate the program.
void PortalBot::close_browser() {
  if (!driver) return;
  try {
    driver->end_session();
    // ChromeDriver removes the temporary profile (typed form values included) after Chrome
    // has quit; give it the moment it needs before the driver is stopped.
    const std::filesystem::path profile = driver->profile_dir();
    if (!profile.empty()) {
      pace().poll(5, 0.05, [&] {
        // With an error code exists() returns false instead of throwing, so a path that cannot be
        // examined ends the wait.
        std::error_code ec;
        return !std::filesystem::exists(profile, ec);
      });
    }
    driver->quit();
    logger->info("瀏覽器已關閉");
  } catch (const std::exception& e) {
    logger->warn("關閉瀏覽器時例外(可忽略): {}: {}", wd::error_type_name(e), e.what());
  }
  // Whatever failed above, the driver is stopped and its temporary folder removed here.
  driver.reset();
  wait.reset();
}

void PortalBot::close() {
  close_browser();
}

// Locator order outranks page order: all matches of one locator are tested before the next locator
// is tried. Without a driver, or with no usable match, the result is empty.
std::optional<Element> PortalBot::_find_first(const Locators& locators) {
  if (!driver) return std::nullopt;
  for (const auto& by : locators) {
    std::vector<Element> found;
    try {
      found = driver->find_all(by);
    } catch (const wd::WebDriverError&) {
      // A lookup that fails counts as no match, so one bad locator does not hide the later ones.
      continue;
    }
    for (const auto& e : found) {
      try {
        // An element can go stale between the lookup and this test; the error then drops just that
        // element.
        if (e.is_displayed() && e.is_enabled()) return e;
      } catch (const wd::WebDriverError&) {
      }
    }
  }
  return std::nullopt;
}

// An element that can no longer be queried counts as hidden, which spares callers that poll a
// re-rendering page from handling stale references.
bool PortalBot::_safe_is_displayed(const Element& element) {
  try {
    return element.is_displayed();
  } catch (const std::exception&) {
    return false;
  }
}

// Doubt counts as interrupted: a missing driver or any standard exception gives true. A false
// result therefore also tells callers that the driver exists.
bool PortalBot::_session_interrupted() {
  if (!driver) return true;
  try {
    const std::string url = driver->current_url();
    if (url_authority(url) != url_authority(portal_origin())) return true;
    const std::string path = url_path(url);
    // A substring test without regard to case, so a path like "/Account/Login" matches "login".
    for (const char* word : {"login", "signin", "sign-in", "error"})
      if (contains_ci(path, word)) return true;
    for (const auto& e : driver->find_all(By::css("input[type='password']")))
      if (_safe_is_displayed(e)) return true;
    return false;
  } catch (const std::exception&) {
    return true;
  }
}

// login() polls this while the page loads, so a failed read is reported as "not ready" and does
// not break off the wait.
bool PortalBot::_dashboard_ready() {
  if (_session_interrupted()) return false;
  try {
    // Trailing slashes are dropped because the comparison below is exact, unlike the substring
    // test in go_to_dashboard().
    std::string path = url_path(driver->current_url());
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path != DASHBOARD_PATH) return false;
    const std::string body = driver->find(By::tag("body")).text();
    // The right path is not enough; a marker must be in the text, so a page whose content has yet
    // to load is not taken for ready.
    for (const auto& marker : DASHBOARD_MARKERS())
      if (body.find(marker) != std::string::npos) return true;
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kestrano::portal
