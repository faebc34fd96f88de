// Browser start and close, settings and credentials of a portal Session.
#include <cstdlib>
#include <filesystem>

#include "core/logging.h"
#include "core/paths.h"
#include "core/text.h"
#include "portal/portal_url.h"
#include "portal/session.h"
#include "webdriver/chrome.h"
#include "webdriver/driver_manager.h"
#include "webdriver/errors.h"

namespace kestrano::portal {

using nlohmann::json;
namespace wd = webdriver;

namespace {

// Logging needs some folder even when the data folder cannot be determined, so this falls back to
// HOME and then to the current directory.
std::filesystem::path data_dir_or_home() {
  try {
    return user_data_dir();
  } catch (const std::exception&) {
    const char* home = std::getenv("HOME");
    return home ? std::filesystem::path(home) : std::filesystem::current_path();
  }
}

// The level is "INFO" unless the settings hold a non-empty string. An unusable data folder does
// not stop the setup, but an unknown level name does.
void configure_logging(const ConfigMap& config) {
  std::string level = "INFO";
  if (config.is_object() && config.contains("logging") && config["logging"].is_object()) {
    const auto& v = config["logging"].value("level", json());
    if (v.is_string() && !v.get<std::string>().empty()) level = v.get<std::string>();
  }
  logging::parse_level(level);  // a bad name fails every construction, not only the first
  logging::configure(config, data_dir_or_home());
}

// Overwrites the password's bytes before the text goes, so the heap keeps no copy of it.
void wipe_password(ConfigMap& config) {
  if (!config.is_object() || !config.contains("login") || !config["login"].is_object()) return;
  auto& login = config["login"];
  auto it = login.find("password");
  if (it == login.end()) return;
  if (it->is_string()) {
    auto& text = it->get_ref<std::string&>();
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead
    // stores, as the string is erased right afterwards. Erasing alone would release the memory
    // with its contents in place.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  }
  login.erase("password");
}

}  // namespace

Session::Session(ConfigMap config, std::shared_ptr<const core::Clock> clock)
    : config_(std::move(config)), clock_(std::move(clock)) {
  // Logging is configured before the logger is fetched, so the logger obtained below follows this
  // session's settings.
  configure_logging(config_);
  logger_ = logging::get(logging::PORTAL);
}

Session::~Session() {
  // Closing comes first because it still reads config_ through pace() and writes to logger_; the
  // password is wiped once the browser is gone.
  close();
  wipe_password(config_);
}

void Session::set_driver_manager(std::shared_ptr<webdriver::DriverManager> manager) {
  driver_manager_ = std::move(manager);
}

// Built anew on each call, so changed settings or a new observer take effect from the next call
// on.
Pace Session::pace() const {
  Pace p = Pace::from_config(config_, clock_);
  p.set_observer(wait_observer_);
  return p;
}

void Session::set_wait_observer(WaitObserver observer) {
  // An empty observer is stored as a null pointer, so passing one turns observation off. The
  // shared pointer lets a Pace outlive a later change of observer here.
  wait_observer_ = observer ? std::make_shared<const WaitObserver>(std::move(observer)) : nullptr;
}

// The environment variable wins over browser.input in the settings. A value that does not parse is
// passed over silently and the next source is tried, down to the devtools default.
wd::InputMode input_mode(const ConfigMap& config) {
  if (const char* env = std::getenv("KESTRANO_BROWSER_INPUT"))
    if (auto mode = wd::parse_input_mode(env)) return *mode;
  if (config.is_object() && config.contains("browser") && config["browser"].is_object()) {
    const auto& v = config["browser"].value("input", json());
    if (v.is_string())
      if (auto mode = wd::parse_input_mode(v.get<std::string>())) return *mode;
  }
  return wd::InputMode::devtools;
}

// Same fallback as input_mode, but from the settings alone: a missing, non-string or unknown
// browser.devtools_channel gives the direct path.
wd::DevToolsPath devtools_path(const ConfigMap& config) {
  if (config.is_object() && config.contains("browser") && config["browser"].is_object()) {
    const auto& v = config["browser"].value("devtools_channel", json());
    if (v.is_string())
      if (auto path = wd::parse_devtools_path(v.get<std::string>())) return *path;
  }
  return wd::DevToolsPath::direct;
}

// A missing key, a value that is not a string and an empty string all give the fallback, so a
// blank settings field behaves as if it were not there.
std::string Session::login_setting(const char* key, const std::string& fallback) const {
  if (!config_.is_object() || !config_.contains("login") || !config_["login"].is_object())
    return fallback;
  const auto& v = config_["login"].value(key, json());
  if (v.is_string() && !v.get<std::string>().empty()) return v.get<std::string>();
  return fallback;
}

// Only scheme and host with port survive, so a base_url may carry a path or query without
// affecting portal_url. A base_url without "://" gives an empty origin, and portal_url then
// returns the bare path.
std::string Session::portal_origin() const {
  return url_origin(login_setting("base_url", DEFAULT_BASE_URL));
}

// Plain concatenation: `path` has to bring its own leading slash.
std::string Session::portal_url(std::string_view path) const {
  return portal_origin() + std::string(path);
}

void Session::set_credentials(const std::string& email, const std::string& password) {
  // Replaces a config or login section of the wrong type with an empty object, since indexing
  // into, say, a string would throw. Other login settings such as base_url are kept.
  if (!config_.is_object()) config_ = ConfigMap::object();
  if (!config_.contains("login") || !config_["login"].is_object())
    config_["login"] = ConfigMap::object();
  config_["login"]["email"] = email;
  config_["login"]["password"] = password;
}

// Starts the browser, then signs in. The result names the stage that failed, and the reason goes
// in the third field for a login failure but in the fourth for a browser failure.
SessionOpening Session::open_session() {
  Outcome browser = start_browser();
  if (!browser.ok) return {false, "browser", "", browser.reason};
  Outcome signed_in = login();
  if (!signed_in.ok) {
    // A failed sign-in closes the browser again, so a failed opening leaves no browser running
    // that the caller would have to clean up.
    close_browser();
    return {false, "login", signed_in.reason, ""};
  }
  return {true, "", "", ""};
}

std::vector<std::string> browser_arguments(bool headless) {
  std::vector<std::string> args;
  if (headless) args.push_back("--headless");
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

// Only a JSON true counts; the string "true" or the number 1 gives false.
bool setting_true(const ConfigMap& config, const char* section, const char* key) {
  if (!config.is_object() || !config.contains(section) || !config[section].is_object())
    return false;
  const auto& v = config[section].value(key, json());
  return v.is_boolean() && v.get<bool>();
}

double wait_time(const ConfigMap& config) {
  if (config.is_object() && config.contains("browser") && config["browser"].is_object()) {
    const auto& v = config["browser"].value("wait_time", json());
    // Zero is accepted and means no waiting; negative numbers and non-numbers give the default of
    // 10.
    if (v.is_number() && v.get<double>() >= 0) return v.get<double>();
  }
  return 10;
}

// Recognizes known causes by fragments of the error text and appends advice. Both hints may apply,
// in which case they are joined with " / "; with no match the message is returned unchanged.
std::string start_hints(const std::string& msg, const std::string& driver_path) {
  std::vector<std::string> hints;
  if (msg.find("Status code was: -9") != std::string::npos)
    hints.push_back(
        "macOS Gatekeeper 攔截了 chromedriver。請在終端機執行: xattr -d com.apple.quarantine '" +
        driver_path + "'；或在『系統設定 → 隱私與安全性』允許這支程式。");
  if (msg.find("cannot find Chrome binary") != std::string::npos ||
      core::text::ascii_lower(msg).find("no chrome") != std::string::npos)
    hints.push_back("找不到 Chrome 主程式,請確認已安裝 Google Chrome。");
  if (hints.empty()) return msg;
  std::string out = msg + "\n建議: ";
  for (std::size_t i = 0; i < hints.size(); ++i) out += (i ? " / " : "") + hints[i];
  return out;
}

}  // namespace

// Prepares the driver, clears the macOS quarantine mark, then starts Chrome. Problems come back as
// a failed Outcome: preparation errors with a fixed text and the details only in the log, start
// errors with their message and hints.
Outcome Session::start_browser() {
  wd::ChromeOptions options;
  options.args = browser_arguments(setting_true(config_, "browser", "headless"));
  options.prefs = browser_preferences();

  logger_->info("正在準備 ChromeDriver（優先使用相容的本機快取）");
  std::string driver_path;
  try {
    // A manager given through set_driver_manager is kept; otherwise one is created on first use
    // and reused by later starts.
    if (!driver_manager_)
      driver_manager_ = std::make_shared<wd::ChromeDriverManager>(wd::driver_manager_options());
    driver_path = resolve_chromedriver_path(driver_manager_->install());
    // When no browser is found, options.binary stays unset and the start goes ahead without an
    // explicit path.
    if (auto browser = wd::find_browser()) options.binary = browser->path;
  } catch (const std::exception& e) {
    logger_->error("ChromeDriver preparation failed: {}: {}", wd::error_type_name(e), e.what());
    return Outcome::failure(DRIVER_PREPARATION_ERROR);
  }
  logger_->info("使用 chromedriver: {}", driver_path);
  // Not fatal: the driver may still start, so the user only gets the command to run by hand.
  if (!strip_macos_quarantine(driver_path))
    logger_->warn(
        "未能清除 chromedriver 的 com.apple.quarantine 屬性，Gatekeeper 可能會殺掉此 driver。"
        "請手動執行: xattr -d com.apple.quarantine '{}'",
        driver_path);

  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      driver_ = wd::start_chrome(driver_path, options);
      driver_->set_devtools_path(devtools_path(config_));
      // Created only after Chrome has started; close_browser resets it together with the driver,
      // so both exist for the same span.
      wait_.emplace(wait_time(config_), 0.05, clock_);
      logger_->info("瀏覽器已啟動");
      return Outcome::success();
    } catch (const std::exception& e) {
      std::string msg = e.what();
      logger_->error("啟動瀏覽器失敗(第 {} 次): {}", attempt, msg);
      // Only a first attempt killed with -9 is repeated, after clearing the quarantine mark again.
      // Any other error, or a second -9, returns at once, as a repeat would not change it.
      if (attempt == 1 && msg.find("Status code was: -9") != std::string::npos) {
        logger_->warn(
            "偵測到 -9 SIGKILL,推測是 macOS Gatekeeper 攔截。嘗試清掉 quarantine 後重試一次。");
        strip_macos_quarantine(driver_path);
        continue;
      }
      return Outcome::failure(start_hints(msg, driver_path));
    }
  }
  return Outcome::failure({});
}

// Does nothing without a driver, so an explicit close() followed by the destructor is fine. The
// order is to end the session, wait for the profile folder to vanish, then stop the driver;
// stopping it sooner could leave the folder behind.
void Session::close_browser() {
  if (!driver_) return;
  try {
    driver_->end_session();
    // ChromeDriver removes the temporary profile (typed form values included) after Chrome
    // has quit; give it the moment it needs before the driver is stopped.
    const std::filesystem::path profile = driver_->profile_dir();
    if (!profile.empty()) {
      // Waits at most 5 seconds and goes on either way. If the folder cannot be examined, exists()
      // returns false through the error code and the wait ends.
      pace().poll(5, 0.05, [&] {
        std::error_code ec;
        return !std::filesystem::exists(profile, ec);
      });
    }
    driver_->quit();
    logger_->info("瀏覽器已關閉");
  } catch (const std::exception& e) {
    logger_->warn("關閉瀏覽器時例外(可忽略): {}: {}", wd::error_type_name(e), e.what());
  }
  // Whatever failed above, the driver is stopped and its temporary folder removed here.
  driver_.reset();
  wait_.reset();
}

void Session::close() {
  close_browser();
}

}  // namespace kestrano::portal
