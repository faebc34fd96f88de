/*
 * Speaks the W3C WebDriver protocol for one browser session and the elements found in it. Commands
 * go through command(), which adds the session id, to call(), which sends them, informs the
 * observer and returns the reply's "value" or throws. Finds, execute() and cdp() first try a
 * direct DevTools route and use the driver when that gives no result. frame_depth_ and window_
 * follow the driver's current frame and window, so they change after the command has succeeded.
 * quit() ends the session, then the driver; from then on command() throws InvalidSessionIdError.
 */
#include "webdriver/session.h"

#include <chrono>

#include "core/logging.h"
#include "core/text.h"
#include "webdriver/chrome_service.h"
#include "webdriver/devtools_channel.h"
#include "webdriver/devtools_script.h"

namespace kestrano::webdriver {

using nlohmann::json;

namespace {

// Commands that load pages or run scripts may take long; the driver enforces its own limits.
HttpTimeouts command_timeouts() {
  // In milliseconds: 5 s to connect, read_idle 0, and 330 s for the whole request. A driver
  // replies when the command is done, so a long silence is normal and the total is what bounds the
  // wait.
  return HttpTimeouts{5000, 0, 330000};
}

// Chrome and Chromium report "chrome"; a session that names another browser has no DevTools.
bool names_chrome(const json& capabilities) {
  // A missing browserName counts as Chrome, and so does a longer name such as
  // "chrome-headless-shell".
  const auto name = capabilities.value("browserName", std::string("chrome"));
  return core::text::ascii_lower(name).find("chrome") != std::string::npos;
}

std::string dump(const json& j) {
  // Invalid UTF-8 is replaced with U+FFFD; the default handler would throw before the command is
  // sent.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// If this constructor throws, ~Session() and with it quit() do not run; the members are destroyed,
// service_ among them.
Session::Session(std::string driver_url, const json& capabilities,
                 std::unique_ptr<ChromeDriverService> service)
    : driver_url_(std::move(driver_url)), http_(command_timeouts()), service_(std::move(service)) {
  json body = {{"capabilities", {{"alwaysMatch", capabilities}}}};
  json value = call("POST", driver_url_ + "/session", body);
  id_ = value.value("sessionId", "");
  capabilities_ = value.value("capabilities", json::object());
  // A first assumption from the browser's name. driver_cdp() takes it back when the driver turns
  // out not to know the command.
  devtools_available_ = names_chrome(capabilities_);
  if (id_.empty())
    throw SessionNotCreatedError("session not created", "driver returned no session id");
}

Session::~Session() {
  try {
    quit();
  } catch (...) {
    // A destructor must not throw; quit() has stopped the driver before rethrowing.
  }
}

json Session::call(std::string_view method, const std::string& url, const json& body) {
  // Relaxed order is enough for a plain counter: no other data is published through it.
  commands_sent_.fetch_add(1, std::memory_order_relaxed);
  const auto start = std::chrono::steady_clock::now();
  // Called once per command, on success and on failure alike. It runs before the reply is parsed,
  // so the time covers the HTTP exchange, and a driver error is reported to the observer before it
  // is thrown.
  auto tell = [&] {
    if (!observer_) return;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    observer_({method, url, body, took.count()});
  };
  HttpResponse r;
  try {
    r = http_.request(std::string(method), url, method == "GET" ? "" : dump(body));
  } catch (...) {
    tell();
    throw;
  }
  tell();
  json reply = json::parse(r.body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object())
    throw WebDriverError("unknown error",
                         "unreadable driver reply (HTTP " + std::to_string(r.status) + ")",
                         r.status);
  json value = reply.contains("value") ? reply["value"] : json();
  // Tested before the HTTP status, so that a 404 with "no such element" becomes NoSuchElementError
  // and not a bare "HTTP 404".
  if (value.is_object() && value.contains("error") && value["error"].is_string()) {
    std::string message = value.value("message", "");
    throw_for_code(value["error"].get<std::string>(), message, r.status);
  }
  if (r.status >= 400)
    throw WebDriverError("unknown error", "HTTP " + std::to_string(r.status), r.status);
  return value;
}

json Session::command(std::string_view method, std::string_view path, const json& body) {
  // An empty id would give a URL without a session; end_session() empties it.
  if (id_.empty()) throw InvalidSessionIdError("invalid session id", "session already quit");
  return call(method, driver_url_ + "/session/" + id_ + std::string(path), body);
}

void Session::navigate(const std::string& url) {
  command("POST", "/url", {{"url", url}});
  // Loading a page leaves the frames of the old one. When the command throws, the count stays as
  // it was.
  frame_depth_ = 0;
}
std::string Session::current_url() {
  // No value, or one that is no string, means the direct route gave no answer, and the driver is
  // asked.
  if (auto url = direct_script("return location.href;"); url && url->is_string())
    return url->get<std::string>();
  return command("GET", "/url").get<std::string>();
}
std::string Session::title() {
  return command("GET", "/title").get<std::string>();
}
std::string Session::page_source() {
  return command("GET", "/source").get<std::string>();
}
void Session::refresh() {
  command("POST", "/refresh");
  frame_depth_ = 0;
}

Element Session::find(const By& by) {
  // Three outcomes: no value sends the search to the driver, an empty list is a definite "not
  // found" and throws the same error type as a driver reply would, otherwise the first match wins.
  if (auto found = direct_find(by, nullptr)) {
    if (found->empty())
      throw NoSuchElementError("no such element",
                               "no such element: Unable to locate element: " + by.value);
    return found->front();
  }
  json v = command("POST", "/element", {{"using", by.strategy}, {"value", by.value}});
  return Element(this, v.at(ELEMENT_KEY).get<std::string>());
}

std::vector<Element> Session::find_all(const By& by) {
  // Here an empty list is a valid result and is returned as it is; no second search goes to the
  // driver.
  if (auto found = direct_find(by, nullptr)) return *found;
  return elements_from(command("POST", "/elements", {{"using", by.strategy}, {"value", by.value}}));
}

Element Session::active_element() {
  return Element(this, command("GET", "/element/active").at(ELEMENT_KEY).get<std::string>());
}

json Session::execute(std::string_view script, const json& args) {
  if (auto value = direct_script(script, args)) return *value;
  return command("POST", "/execute/sync", {{"script", std::string(script)}, {"args", args}});
}

// Goes through the driver in every case, since the direct route is used for synchronous scripts.
json Session::execute_async(std::string_view script, const json& args) {
  return command("POST", "/execute/async", {{"script", std::string(script)}, {"args", args}});
}

json Session::cdp(std::string_view name, const json& params) {
  if (!devtools_available_)
    throw DevToolsUnavailableError("unknown command", "the driver has no DevTools endpoint");
  // Counts the request once, however many attempts follow.
  devtools_commands_sent_.fetch_add(1, std::memory_order_relaxed);
  // A socket that failed before the command went out is reopened once, then the driver is used.
  for (int attempt = 0; attempt < 2; ++attempt) {
    DevToolsChannel* direct = channel();
    // Without a direct channel the command takes the driver's own endpoint below.
    if (!direct) break;
    try {
      return direct->call(name, params);
    } catch (const DevToolsChannelError& e) {
      if (e.sent()) throw;  // the page may have acted on it: never sent twice
    }
  }
  return driver_cdp(name, params);
}

json Session::driver_cdp(std::string_view name, const json& params) {
  try {
    return command("POST", "/goog/cdp/execute", {{"cmd", std::string(name)}, {"params", params}});
  } catch (const WebDriverError& e) {
    // Drivers refuse an unknown endpoint in several ways: with a W3C code, or with a reply that
    // call() could only class as "unknown error", where status 404 or 405 tells. Other errors mean
    // that the command itself failed, and they are passed on.
    const bool unknown =
        e.code() == "unknown command" || e.code() == "unknown method" ||
        (e.code() == "unknown error" && (e.http_status() == 404 || e.http_status() == 405));
    if (!unknown) throw;
    // From now on cdp() throws without sending, and Input::mode() answers W3C.
    devtools_available_ = false;
    logging::get(logging::DRIVER)
        ->info("The driver has no DevTools endpoint ({}); clicks and typing use W3C input",
               e.what());
    throw DevToolsUnavailableError("unknown command", e.what(), e.http_status());
  }
}

std::optional<Element> Session::execute_element(std::string_view script, const json& args) {
  return element_from(execute(script, args));
}

std::optional<Element> Session::element_from(const json& value) {
  if (value.is_object() && value.contains(ELEMENT_KEY) && value[ELEMENT_KEY].is_string())
    return Element(this, value[ELEMENT_KEY].get<std::string>());
  return std::nullopt;
}

std::vector<Element> Session::elements_from(const json& value) {
  std::vector<Element> out;
  if (!value.is_array()) return out;
  // Entries that are no element references are skipped, so the result can be shorter than the
  // array and positions may shift: element, null, element gives two.
  for (const auto& v : value)
    if (auto e = element_from(v)) out.push_back(*e);
  return out;
}

void Session::switch_to_frame(const Element& frame) {
  command("POST", "/frame", {{"id", frame.ref()}});
  ++frame_depth_;
}
void Session::switch_to_frame(int index) {
  command("POST", "/frame", {{"id", index}});
  ++frame_depth_;
}
void Session::switch_to_parent_frame() {
  command("POST", "/frame/parent");
  // At the top level the W3C command succeeds and changes nothing, so the count must not drop
  // below zero.
  if (frame_depth_ > 0) --frame_depth_;
}
void Session::switch_to_default_content() {
  // A null id selects the top-level page, from whatever depth.
  command("POST", "/frame", {{"id", nullptr}});
  frame_depth_ = 0;
}

void Session::accept_alert() {
  command("POST", "/alert/accept");
}
void Session::dismiss_alert() {
  command("POST", "/alert/dismiss");
}
std::string Session::alert_text() {
  // The page's own events say no dialog is open: no need to ask the driver.
  if (channel()) throw NoSuchAlertError("no such alert", "no such alert");
  json v = command("GET", "/alert/text");
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string Session::window_handle() {
  return command("GET", "/window").get<std::string>();
}
std::vector<std::string> Session::window_handles() {
  return command("GET", "/window/handles").get<std::vector<std::string>>();
}
void Session::switch_to_window(const std::string& handle) {
  command("POST", "/window", {{"handle", handle}});
  frame_depth_ = 0;
  // Switching to the handle already recorded keeps the open socket.
  if (handle != window_) channel_.reset();  // another page: its own socket
  window_ = handle;
}

void Session::delete_all_cookies() {
  command("DELETE", "/cookie");
}

void Session::set_timeouts(double implicit_s, double page_load_s, double script_s) {
  // A negative argument leaves that limit out of the request and so unchanged. Seconds become
  // whole milliseconds, fractions cut off: 1.5 gives 1500.
  json body = json::object();
  if (implicit_s >= 0) body["implicit"] = static_cast<long long>(implicit_s * 1000);
  if (page_load_s >= 0) body["pageLoad"] = static_cast<long long>(page_load_s * 1000);
  if (script_s >= 0) body["script"] = static_cast<long long>(script_s * 1000);
  command("POST", "/timeouts", body);
}

void Session::end_session() {
  channel_.reset();
  // The id is taken out before the request, so a second quit() sends no DELETE even if this one
  // throws.
  std::string id = std::exchange(id_, std::string());
  if (!id.empty()) call("DELETE", driver_url_ + "/session/" + id, json::object());
}

std::filesystem::path Session::profile_dir() const {
  // Chrome's driver reports the profile folder in its capabilities; without that entry the path is
  // empty and quit() removes nothing.
  auto chrome = capabilities_.find("chrome");
  if (chrome == capabilities_.end() || !chrome->is_object()) return {};
  return chrome->value("userDataDir", std::string());
}

void Session::quit() {
  // An error from ending the session is held back until the driver is stopped and the profile
  // handled, then rethrown.
  std::exception_ptr failure;
  try {
    end_session();
  } catch (...) {
    failure = std::current_exception();
  }
  // Without a service the driver was not handed to this session, so neither it nor the profile is
  // touched.
  if (service_) {
    // Stopping comes before the removal, as a running browser would go on writing into its
    // profile.
    service_->stop();
    service_.reset();
    // Only a profile ChromeDriver made itself (its "scoped_dir" folders), never one the
    // caller chose with --user-data-dir.
    const std::filesystem::path profile = profile_dir();
    if (profile.filename().string().find("scoped_dir") != std::string::npos) {
      // With an error code a folder that cannot be removed does not throw, and so cannot hide the
      // held failure.
      std::error_code ec;
      std::filesystem::remove_all(profile, ec);
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// ---- Element ----

std::string Element::path(std::string_view tail) const {
  return "/element/" + id_ + std::string(tail);
}

bool Element::is_displayed() const {
  return session_->command("GET", path("/displayed")).get<bool>();
}
bool Element::is_enabled() const {
  return session_->command("GET", path("/enabled")).get<bool>();
}
bool Element::is_selected() const {
  // Checkboxes and radio buttons answer with checked, options with selected, other elements with
  // false.
  if (auto v = session_->direct_script(R"JS(const e = arguments[0];
if (e.tagName === 'INPUT' && (e.type === 'checkbox' || e.type === 'radio')) return e.checked;
return e.tagName === 'OPTION' ? e.selected : false;)JS",
                                       json::array({ref()})))
    return v->is_boolean() && v->get<bool>();
  return session_->command("GET", path("/selected")).get<bool>();
}

std::optional<std::string> Element::attribute(std::string_view name) const {
  json v = session_->command("GET", path("/attribute/" + std::string(name)));
  // Null means that the attribute is absent, which callers can tell from one that is present but
  // empty.
  if (v.is_null()) return std::nullopt;
  return v.is_string() ? v.get<std::string>() : v.dump();
}

json Element::property(std::string_view name) const {
  // The name travels as a script argument and is not pasted into the source, so quotes in it need
  // no escaping.
  if (auto v = session_->direct_script("return arguments[0][arguments[1]];",
                                       json::array({ref(), std::string(name)})))
    return *v;
  return session_->command("GET", path("/property/" + std::string(name)));
}

std::string Element::property_text(std::string_view name) const {
  json v = property(name);
  if (v.is_null()) return {};
  // Values other than strings come back as JSON text: true gives "true" and 3 gives "3".
  return v.is_string() ? v.get<std::string>() : v.dump();
}

std::string Element::text() const {
  return session_->command("GET", path("/text")).get<std::string>();
}
std::string Element::tag_name() const {
  return session_->command("GET", path("/name")).get<std::string>();
}

Rect Element::rect() const {
  json v = session_->command("GET", path("/rect"));
  // A missing member counts as 0.
  return Rect{v.value("x", 0.0), v.value("y", 0.0), v.value("width", 0.0), v.value("height", 0.0)};
}

void Element::click() const {
  session_->command("POST", path("/click"));
}
void Element::clear() const {
  session_->command("POST", path("/clear"));
}
void Element::send_keys(std::string_view text) const {
  session_->command("POST", path("/value"), {{"text", std::string(text)}});
}

Element Element::find(const By& by) const {
  // Passing this limits the search to the element's descendants; the outcomes are those of
  // Session::find().
  if (auto found = session_->direct_find(by, this)) {
    if (found->empty())
      throw NoSuchElementError("no such element",
                               "no such element: Unable to locate element: " + by.value);
    return found->front();
  }
  json v =
      session_->command("POST", path("/element"), {{"using", by.strategy}, {"value", by.value}});
  // at() throws a JSON exception, not a WebDriverError, when the reply holds no element reference.
  return Element(session_, v.at(ELEMENT_KEY).get<std::string>());
}

std::vector<Element> Element::find_all(const By& by) const {
  if (auto found = session_->direct_find(by, this)) return *found;
  return session_->elements_from(
      session_->command("POST", path("/elements"), {{"using", by.strategy}, {"value", by.value}}));
}

}  // namespace kestrano::webdriver
