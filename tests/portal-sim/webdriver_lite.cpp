/*
 * Runs a chromedriver process with one headless Chromium session and drives it through JSON
 * requests over local HTTP. The constructor makes a temporary folder, starts the driver on a free
 * port, waits until it answers and opens the session; the destructor ends all of these again. Page
 * commands go through call(), which puts the session id into the path, throws on failure and
 * unwraps the answer's value. The ids returned by the find methods are what the other element
 * methods take.
 */
#include "webdriver_lite.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace kestrano::sim::test {

namespace {

const char* const kElementKey = "element-6066-11e4-a52e-4f735466cecf";

std::string chromedriver_path() {
  const char* env = std::getenv("KESTRANO_CHROMEDRIVER");
  return env ? env : "/usr/bin/chromedriver";
}

// The port in addr stays zero, so bind() lets the kernel pick an unused one and getsockname()
// reads it back. The socket is closed before returning so that chromedriver can bind the port
// itself.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace

bool WebDriverLite::available() {
  return std::filesystem::exists(chromedriver_path()) &&
         std::filesystem::exists("/usr/bin/chromium");
}

WebDriverLite::WebDriverLite() {
  // Everything the driver and Chrome put in the temporary folder (profile, singleton socket)
  // goes into one folder of ours, removed with the session.
  std::string tmpl = (std::filesystem::temp_directory_path() / "ksim-browser-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  profile_dir_ = tmpl;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    // An inherited TMPDIR is left out, since with two entries it would be unclear which one the
    // child reads.
    if (entry.rfind("TMPDIR=", 0) != 0) env.push_back(entry);
  }
  env.push_back("TMPDIR=" + profile_dir_);
  // These pointers refer into the strings of env, so env must not change from here until the
  // spawn; the null pointer marks the end of the list.
  std::vector<char*> cenv;
  for (auto& entry : env) cenv.push_back(entry.data());
  cenv.push_back(nullptr);
  int port = free_port();
  std::string port_arg = "--port=" + std::to_string(port);
  std::string path = chromedriver_path();
  char* argv[] = {path.data(), port_arg.data(), nullptr};
  if (posix_spawn(&driver_pid_, path.c_str(), nullptr, nullptr, argv, cenv.data()) != 0)
    throw std::runtime_error("cannot start " + path);
  http_ = std::make_unique<httplib::Client>("127.0.0.1", port);
  http_->set_read_timeout(60, 0);
  bool up = eventually(
      [&] {
        auto res = http_->Get("/status");
        return res && res->status == 200;
      },
      10);
  if (!up) throw std::runtime_error("chromedriver did not come up");
  json args = {"--headless=new",
               "--no-sandbox",
               "--disable-dev-shm-usage",
               "--disable-gpu",
               "--no-first-run",
               "--disable-background-networking",
               "--disable-component-update",
               "--disable-sync",
               "--window-size=1280,900",
               "--user-data-dir=" + profile_dir_ + "/profile"};
  json caps = {{"capabilities",
                {{"alwaysMatch",
                  {{"browserName", "chrome"},
                   // Confirm boxes stay open until a test answers them.
                   {"unhandledPromptBehavior", "ignore"},
                   {"goog:chromeOptions", {{"binary", "/usr/bin/chromium"}, {"args", args}}}}}}}};
  session_ = call("POST", "/session", caps)["sessionId"].get<std::string>();
}

// The session is ended first, while the driver is still there to close Chromium. waitpid() then
// reaps the driver, so that it has exited before its folder is removed. Nothing may escape a
// destructor, hence the catch and the error_code form of remove_all().
WebDriverLite::~WebDriverLite() {
  try {
    if (!session_.empty()) http_->Delete("/session/" + session_);
  } catch (...) {
  }
  if (driver_pid_ > 0) {
    ::kill(driver_pid_, SIGTERM);
    ::waitpid(driver_pid_, nullptr, 0);
  }
  std::error_code ec;
  if (!profile_dir_.empty()) std::filesystem::remove_all(profile_dir_, ec);
}

// Callers write paths without the id: "/session" is 8 characters, so with session abc
// "/session/url" becomes "/session/abc/url". Any method but GET is sent as POST, with an empty
// JSON object as the default body.
json WebDriverLite::call(const std::string& method, const std::string& path, const json& body) {
  std::string full = path.rfind("/session", 0) == 0 && !session_.empty()
                         ? "/session/" + session_ + path.substr(8)
                         : path;
  if (path == "/session") full = path;
  httplib::Result res =
      method == "GET" ? http_->Get(full) : http_->Post(full, body.dump(), "application/json");
  if (!res) throw std::runtime_error("webdriver request failed: " + full);
  json answer = json::parse(res->body);
  if (res->status >= 400) throw std::runtime_error("webdriver: " + answer["value"].dump());
  return answer["value"];
}

json WebDriverLite::ref(const std::string& element) {
  return {{kElementKey, element}};
}

void WebDriverLite::go(const std::string& url) {
  call("POST", "/session/url", {{"url", url}});
}
std::string WebDriverLite::url() {
  return call("GET", "/session/url").get<std::string>();
}

std::string WebDriverLite::find(const std::string& css) {
  json v = call("POST", "/session/element", {{"using", "css selector"}, {"value", css}});
  return v[kElementKey].get<std::string>();
}

// No match gives an empty list here, whereas find() gets an error status from the driver and
// throws in call().
std::vector<std::string> WebDriverLite::find_all(const std::string& css) {
  std::vector<std::string> out;
  for (const json& v :
       call("POST", "/session/elements", {{"using", "css selector"}, {"value", css}}))
    out.push_back(v[kElementKey].get<std::string>());
  return out;
}

std::vector<std::string> WebDriverLite::find_all_in(const std::string& element,
                                                    const std::string& css) {
  std::vector<std::string> out;
  for (const json& v : call("POST", "/session/element/" + element + "/elements",
                            {{"using", "css selector"}, {"value", css}}))
    out.push_back(v[kElementKey].get<std::string>());
  return out;
}

void WebDriverLite::click(const std::string& element) {
  call("POST", "/session/element/" + element + "/click");
}

void WebDriverLite::type(const std::string& element, const std::string& keys) {
  call("POST", "/session/element/" + element + "/value", {{"text", keys}});
}

// Non-string values come back as JSON text, so a checked box reads "true" and a missing property
// "null".
std::string WebDriverLite::property(const std::string& element, const std::string& name) {
  json v = call("GET", "/session/element/" + element + "/property/" + name);
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// An absent attribute arrives as null and becomes an empty string, the same as an attribute that
// is present but empty.
std::string WebDriverLite::attribute(const std::string& element, const std::string& name) {
  json v = call("GET", "/session/element/" + element + "/attribute/" + name);
  return v.is_string() ? v.get<std::string>() : "";
}

std::string WebDriverLite::text(const std::string& element) {
  return call("GET", "/session/element/" + element + "/text").get<std::string>();
}

bool WebDriverLite::displayed(const std::string& element) {
  return call("GET", "/session/element/" + element + "/displayed").get<bool>();
}

// body is the inside of a function: it needs its own return to give a value and reads args as
// arguments[0] and so on. Elements go in through ref().
json WebDriverLite::script(const std::string& body, const json& args) {
  return call("POST", "/session/execute/sync", {{"script", body}, {"args", args}});
}

void WebDriverLite::frame(const std::optional<std::string>& element) {
  call("POST", "/session/frame", {{"id", element ? ref(*element) : json(nullptr)}});
}

std::string WebDriverLite::body_text() {
  return text(find("body"));
}

std::string WebDriverLite::alert_text() {
  return call("GET", "/session/alert/text").get<std::string>();
}
// Because the session ignores prompts, commands such as find() fail while a box is open, until it
// is accepted or dismissed.
void WebDriverLite::accept_alert() {
  call("POST", "/session/alert/accept");
}
void WebDriverLite::dismiss_alert() {
  call("POST", "/session/alert/dismiss");
}

}  // namespace kestrano::sim::test
