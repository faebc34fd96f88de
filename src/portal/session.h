#pragma once
#include <spdlog/logger.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/config_store.h"
#include "portal/outcome.h"
#include "portal/pacing.h"
#include "webdriver/input.h"
#include "webdriver/locator.h"
#include "webdriver/session.h"
#include "webdriver/wait.h"

namespace kestrano::webdriver {
class DriverManager;
}

namespace kestrano::portal {

using webdriver::By;
using webdriver::Element;
using Locators = std::vector<By>;

// Default login.base_url: the member portal's dashboard.
inline constexpr const char* DEFAULT_BASE_URL = "https://www.bniconnectglobal.com/web/dashboard";
inline constexpr const char* DASHBOARD_PATH = "/web/dashboard";

inline constexpr const char* DRIVER_PREPARATION_ERROR =
    "無法準備 Chrome 驅動程式。請確認網路可連線至 Google 下載服務，再按登入重試；詳細原因請查看 "
    "orvale.log。";
inline constexpr const char* DASHBOARD_NOT_READY_REASON =
    "BNI 工作台尚未載入，請確認登入、額外驗證或網站維護狀態";

// KESTRANO_BROWSER_INPUT when it names a mode, else browser.input when it does, else DevTools
// input (which falls back to W3C input on drivers without the DevTools endpoint).
webdriver::InputMode input_mode(const ConfigMap& config);
// browser.devtools_channel when it names a path ("direct" / "driver"), else direct.
webdriver::DevToolsPath devtools_path(const ConfigMap& config);

// One browser on the member portal and the lookups every page uses. Life cycle: construct ->
// set_credentials -> open_session -> pages and flows (which work through a Session&) -> close.
// Not thread-safe; one thread drives an instance.
class Session {
 public:
  // Keeps its own copy of `config` (its password is wiped when the session goes). Configures the
  // process-wide log on first use; throws std::invalid_argument naming a bad logging.level.
  explicit Session(ConfigMap config,
                   std::shared_ptr<const core::Clock> clock = core::system_clock());
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session's settings: read when a step needs them, so a change applies to the next step.
  ConfigMap& config() { return config_; }
  const ConfigMap& config() const { return config_; }
  // Null without a running browser.
  const std::shared_ptr<webdriver::Session>& driver() const { return driver_; }
  // Engaged exactly when driver() is set.
  const std::optional<webdriver::Wait>& wait() const { return wait_; }
  // Category "orvale".
  const std::shared_ptr<spdlog::logger>& logger() const { return logger_; }
  // Where start_browser gets ChromeDriver; null means driver_manager_options()' manager.
  void set_driver_manager(std::shared_ptr<webdriver::DriverManager> manager);

  // ---- Browser and sign-in (session.cpp, sign_in.cpp) ----
  // Written into the login section of this session's settings only.
  void set_credentials(const std::string& email, const std::string& password);
  // Either signed in (the browser on the dashboard) or closed again.
  SessionOpening open_session();
  // On failure the reason is the browser error shown to the member.
  Outcome start_browser();
  // The reason is set when the portal did not show the dashboard in time.
  Outcome login();
  void close_browser();
  void close();

  // ---- Lookups every page uses (session_lookups.cpp) ----
  // The first displayed and enabled match, locator by locator.
  std::optional<Element> find_first(const Locators& locators);
  bool session_interrupted();
  bool dashboard_ready();
  void dump_inputs();
  bool safe_is_displayed(const Element& element);
  // The first displayed element with this id, judged in the page (one command).
  std::optional<Element> visible_by_id(const std::string& id);
  void safe_switch_to_default();
  // Switches into the first frame that holds the status form; false when it is not in one.
  bool enter_modal_iframe_if_any();

  // The portal's web origin ("https://host[:port]"), from login.base_url.
  std::string portal_origin() const;
  // origin + path, e.g. portal_url("/web/dashboard").
  std::string portal_url(std::string_view path) const;
  // The pacing scale in force now, on this session's clock.
  Pace pace() const;
  // Told of every bounded wait from now on; null stops it.
  void set_wait_observer(WaitObserver observer);
  // Clicks and typing of the running browser, in the input mode in force now.
  webdriver::Input input() const { return webdriver::Input(*driver_, input_mode(config_)); }
  const std::shared_ptr<const core::Clock>& clock() const { return clock_; }

 private:
  std::string login_setting(const char* key, const std::string& fallback = {}) const;
  bool sign_in_form(const std::string& email, const std::string& password);

  ConfigMap config_;
  std::shared_ptr<const core::Clock> clock_;
  std::shared_ptr<webdriver::Session> driver_;
  std::optional<webdriver::Wait> wait_;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<webdriver::DriverManager> driver_manager_;
  std::shared_ptr<const WaitObserver> wait_observer_;
};

// Locators the sign-in tries, in order.
const Locators& ACCOUNT_FIELD_LOCATORS();
const Locators& PASSWORD_FIELD_LOCATORS();
const Locators& SIGN_IN_BUTTON_LOCATORS();
const std::vector<std::string>& DASHBOARD_MARKERS();

// Path fix and macOS quarantine clearing for a ChromeDriver path (portal_driver_path.cpp).
std::string resolve_chromedriver_path(const std::string& path);
bool strip_macos_quarantine(const std::string& path);

// Chrome arguments and preferences of start_browser, in order.
std::vector<std::string> browser_arguments(bool headless);
nlohmann::json browser_preferences();

}  // namespace kestrano::portal
