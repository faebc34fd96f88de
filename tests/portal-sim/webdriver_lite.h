#pragma once
// Just enough W3C WebDriver to drive the simulator's pages from its own tests, so they do not
// depend on the program's WebDriver client (which is tested against this simulator).
#include <sys/types.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Client;
}

namespace kestrano::sim::test {

using nlohmann::json;

class WebDriverLite {
 public:
  // Starts chromedriver and a headless Chromium session; throws when that fails.
  WebDriverLite();
  ~WebDriverLite();
  WebDriverLite(const WebDriverLite&) = delete;
  WebDriverLite& operator=(const WebDriverLite&) = delete;

  // Whether chromedriver and chromium are installed here.
  static bool available();

  void go(const std::string& url);
  std::string url();
  // Element ids; find() throws when nothing matches.
  std::string find(const std::string& css);
  std::vector<std::string> find_all(const std::string& css);
  std::vector<std::string> find_all_in(const std::string& element, const std::string& css);
  void click(const std::string& element);
  void type(const std::string& element, const std::string& keys);
  std::string property(const std::string& element, const std::string& name);
  std::string attribute(const std::string& element, const std::string& name);
  std::string text(const std::string& element);
  bool displayed(const std::string& element);
  json script(const std::string& body, const json& args = json::array());
  void frame(const std::optional<std::string>& element);  // nullopt: back to the top
  std::string body_text();
  // The open alert or confirm box; alert_text() throws when there is none.
  std::string alert_text();
  void accept_alert();
  void dismiss_alert();

  static json ref(const std::string& element);

 private:
  pid_t driver_pid_ = -1;
  std::unique_ptr<httplib::Client> http_;
  std::string session_;
  std::string profile_dir_;

  json call(const std::string& method, const std::string& path, const json& body = json::object());
};

// Polls `check` every 100 ms for up to `seconds`; true as soon as it holds.
template <typename F>
bool eventually(F check, double seconds = 5.0);

}  // namespace kestrano::sim::test

#include <chrono>
#include <thread>

template <typename F>
bool kestrano::sim::test::eventually(F check, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    try {
      if (check()) return true;
    } catch (const std::exception&) {
      // a stale element or a page in the middle of a load: try again
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
