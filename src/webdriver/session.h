#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webdriver/chrome_service.h"
#include "webdriver/errors.h"
#include "webdriver/http_client.h"
#include "webdriver/locator.h"

namespace kestrano::webdriver {

class Session;
class DevToolsChannel;

// How DevTools commands and page scripts reach Chrome: a socket of our own to the page (direct)
// or ChromeDriver's goog/cdp/execute and W3C scripts (driver).
enum class DevToolsPath { direct, driver };
// "direct" or "driver" in any letter case, blanks around ignored; nullopt otherwise.
std::optional<DevToolsPath> parse_devtools_path(std::string_view text);

// Key of a web element reference in W3C JSON.
inline constexpr const char* ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// A reference to one element of the page. Cheap to copy; valid while its Session lives.
class Element {
 public:
  Element(Session* session, std::string id) : session_(session), id_(std::move(id)) {}

  const std::string& id() const { return id_; }
  nlohmann::json ref() const { return {{ELEMENT_KEY, id_}}; }
  Session& session() const { return *session_; }

  bool is_displayed() const;
  bool is_enabled() const;
  bool is_selected() const;
  // The HTML attribute; nullopt when absent.
  std::optional<std::string> attribute(std::string_view name) const;
  // The DOM property (a field's current value is the "value" property).
  nlohmann::json property(std::string_view name) const;
  // property() as text: strings as they are, null as "", other values as JSON.
  std::string property_text(std::string_view name) const;
  std::string text() const;
  std::string tag_name() const;
  Rect rect() const;

  void click() const;
  void clear() const;
  void send_keys(std::string_view text) const;

  Element find(const By& by) const;
  std::vector<Element> find_all(const By& by) const;

  bool operator==(const Element& o) const { return id_ == o.id_; }

 private:
  std::string path(std::string_view tail) const;
  Session* session_;
  std::string id_;
};

// One request to the driver as it ran: lets a profiler see where an operation's time goes.
struct CommandRecord {
  std::string_view method;
  std::string_view url;
  const nlohmann::json& body;
  double seconds = 0;
};
using CommandObserver = std::function<void(const CommandRecord&)>;

// One W3C WebDriver session. All commands go through one keep-alive HTTP connection.
// Not thread-safe: one thread drives a session at a time (only commands_sent() may be read
// from any thread).
class Session {
 public:
  // Opens a session at `driver_url` ("http://127.0.0.1:9515") with the given capabilities
  // (placed under alwaysMatch). Owns `service` when given and stops it on quit().
  Session(std::string driver_url, const nlohmann::json& capabilities,
          std::unique_ptr<ChromeDriverService> service = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& id() const { return id_; }
  const nlohmann::json& capabilities() const { return capabilities_; }
  const std::string& driver_url() const { return driver_url_; }
  bool active() const { return !id_.empty(); }
  // HTTP requests sent to the driver so far, session creation and deletion included, whether
  // they succeeded or not. Lets benchmarks and tests measure how chatty an operation is.
  std::uint64_t commands_sent() const { return commands_sent_.load(std::memory_order_relaxed); }
  // Of those, the DevTools commands (cdp()).
  std::uint64_t devtools_commands_sent() const {
    return devtools_commands_sent_.load(std::memory_order_relaxed);
  }

  // Told of every request from now on, after it ran (failed ones too); null stops it.
  void set_command_observer(CommandObserver observer) { observer_ = std::move(observer); }

  // Raw command relative to /session/{id}; returns the "value" member or throws the typed error.
  nlohmann::json command(std::string_view method, std::string_view path,
                         const nlohmann::json& body = nlohmann::json::object());

  void navigate(const std::string& url);
  std::string current_url();
  std::string title();
  std::string page_source();
  void refresh();

  Element find(const By& by);
  std::vector<Element> find_all(const By& by);
  Element active_element();

  // A Chrome DevTools command through ChromeDriver's goog/cdp/execute; returns its result.
  // Throws DevToolsUnavailableError when the driver does not know the endpoint: the first
  // refusal is logged and remembered, and no later call asks the driver again.
  nlohmann::json cdp(std::string_view name,
                     const nlohmann::json& params = nlohmann::json::object());
  // False once the driver refused the DevTools endpoint or the browser is not Chrome.
  bool devtools_available() const { return devtools_available_; }

  // Direct: DevTools commands, and scripts run in the top frame, go through a socket of our own
  // to the page (opened on first use). A socket that closes is opened once more; when that
  // fails too, or the socket cannot be opened, the session goes back to the driver for good
  // (logged once). A command whose answer was lost is never sent again. Default: driver.
  void set_devtools_path(DevToolsPath path) { wanted_path_ = path; }
  // The path in force now.
  DevToolsPath devtools_path() const;
  // The open direct socket, or null; lets a test drop it.
  DevToolsChannel* open_channel() const { return channel_.get(); }

  // Synchronous script; arguments may hold element refs (Element::ref()).
  nlohmann::json execute(std::string_view script,
                         const nlohmann::json& args = nlohmann::json::array());
  // Asynchronous script: it ends by calling its last argument with the result.
  nlohmann::json execute_async(std::string_view script,
                               const nlohmann::json& args = nlohmann::json::array());
  std::optional<Element> execute_element(std::string_view script,
                                         const nlohmann::json& args = nlohmann::json::array());
  std::optional<Element> element_from(const nlohmann::json& value);
  std::vector<Element> elements_from(const nlohmann::json& value);

  void switch_to_frame(const Element& frame);
  void switch_to_frame(int index);
  void switch_to_parent_frame();
  void switch_to_default_content();

  void accept_alert();
  void dismiss_alert();
  std::string alert_text();

  std::string window_handle();
  std::vector<std::string> window_handles();
  void switch_to_window(const std::string& handle);

  void delete_all_cookies();
  // Seconds; negative leaves a value unchanged.
  void set_timeouts(double implicit_s, double page_load_s, double script_s);

  // Deletes the session (Chrome quits) and leaves the driver running, so that it can finish
  // removing the session's temporary profile. Safe to call twice; throws the delete's error.
  void end_session();
  // The temporary profile ChromeDriver made for this session; empty when Chrome named none.
  std::filesystem::path profile_dir() const;

  // end_session(), then stops the owned driver service, which removes its temporary folder;
  // a ChromeDriver profile still left elsewhere is removed too. Safe to call twice; errors of
  // the delete are thrown after the service has been stopped.
  void quit();

 private:
  friend class Element;
  nlohmann::json call(std::string_view method, const std::string& url, const nlohmann::json& body);
  nlohmann::json driver_cdp(std::string_view name, const nlohmann::json& params);
  // The direct socket when it is the path in force and usable now (no native dialog open).
  DevToolsChannel* channel();
  // A script run over the direct socket; nullopt when that path is not in force for it (the
  // caller asks the driver).
  std::optional<nlohmann::json> direct_script(std::string_view script,
                                              const nlohmann::json& args = nlohmann::json::array());
  // Elements found over the direct socket under `root` (the document when null).
  std::optional<std::vector<Element>> direct_find(const By& by, const Element* root);
  std::unique_ptr<DevToolsChannel> connect_channel();
  void give_up_channel(const std::string& why);

  std::string driver_url_;
  std::string id_;
  nlohmann::json capabilities_;
  HttpClient http_;
  std::unique_ptr<ChromeDriverService> service_;
  std::atomic<std::uint64_t> commands_sent_{0};
  std::atomic<std::uint64_t> devtools_commands_sent_{0};
  bool devtools_available_ = true;
  CommandObserver observer_;
  DevToolsPath wanted_path_ = DevToolsPath::driver;
  std::unique_ptr<DevToolsChannel> channel_;
  bool channel_reopened_ = false;
  bool channel_given_up_ = false;
  // Frames entered below the top one; scripts inside frames go through the driver.
  int frame_depth_ = 0;
  std::string window_;  // the window (DevTools target) the session is on; "" until asked
};

}  // namespace kestrano::webdriver
