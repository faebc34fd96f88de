#pragma once
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "webdriver/errors.h"

namespace kestrano::webdriver {

// The channel's socket failed or gave no answer in time. `sent()`: the request had gone out,
// so the page may have acted on it and it must not be sent again.
class DevToolsChannelError : public WebDriverError {
 public:
  DevToolsChannelError(const std::string& message, bool sent)
      : WebDriverError("transport error", message), sent_(sent) {}
  bool sent() const { return sent_; }
  const char* type_name() const override { return "DevToolsChannelError"; }

 private:
  bool sent_;
};

// Chrome answered the command with an error (unknown node, bad parameters, ...).
class DevToolsCommandError : public WebDriverError {
 public:
  using WebDriverError::WebDriverError;
  const char* type_name() const override { return "DevToolsCommandError"; }
};

// A WebSocket of our own to one page target of the session's Chrome: commands by id, answered
// in well under a millisecond, where ChromeDriver's goog/cdp/execute costs several. Keeps the
// page's main frame and document ids and whether a native dialog is open, from the page's
// events. Connects to the loopback interface only. Not thread-safe: the session's thread.
class DevToolsChannel {
 public:
  struct Timeouts {
    std::chrono::milliseconds connect{3000};
    std::chrono::milliseconds call{30000};
  };

  // `ws_url`: "ws://127.0.0.1:<port>/devtools/page/<id>" (also "localhost"); any other host is
  // refused. Throws DevToolsChannelError (not sent) when the socket cannot be opened.
  explicit DevToolsChannel(const std::string& ws_url, Timeouts timeouts);
  ~DevToolsChannel();
  DevToolsChannel(const DevToolsChannel&) = delete;
  DevToolsChannel& operator=(const DevToolsChannel&) = delete;

  // Sends one command and waits for its answer (`result`). Throws DevToolsCommandError for an
  // error answer, DevToolsChannelError when the socket fails or the time runs out (the channel
  // is closed from then on), and UnexpectedAlertOpenError when a native dialog opens while a
  // command other than input waits; input that opened a dialog was delivered and returns {}.
  nlohmann::json call(std::string_view method,
                      const nlohmann::json& params = nlohmann::json::object());
  // Sends a command whose answer nobody needs (releasing objects); errors are ignored.
  void notify(std::string_view method, const nlohmann::json& params);

  // Subscribes to the page's events (dialogs, navigations) and reads which document is loaded.
  void follow_page();

  bool is_open() const;
  // Reads what the page sent meanwhile, without waiting.
  void drain();
  bool dialog_open() const { return dialog_open_; }
  // Waits while the main frame is on its way to another document, as ChromeDriver does before
  // each command, so that a read never sees the page being left; at most `bound`. False when
  // the navigation had not ended by then.
  bool settle(std::chrono::milliseconds bound);
  // The page's main frame and the document loaded in it ("" until known).
  const std::string& main_frame_id() const { return main_frame_id_; }
  const std::string& main_loader_id() const { return main_loader_id_; }

  // Called with each command after it has been written; a test closes the socket from here.
  using SendHook = std::function<void(std::string_view method, const nlohmann::json& params)>;
  void set_after_send(SendHook hook) { after_send_ = std::move(hook); }
  // Shuts the socket down at once (a test's dropped connection).
  void break_connection();

 private:
  struct Impl;
  // Handles what arrived, in order; stops at the awaited answer.
  void read_inbox();
  void handle(const std::string& message);
  void remember_frame(const nlohmann::json& frame);

  std::unique_ptr<Impl> impl_;
  Timeouts timeouts_;
  long next_id_ = 1;
  long waiting_for_ = 0;
  std::optional<nlohmann::json> answer_;
  bool dialog_open_ = false;
  bool dialog_opened_while_waiting_ = false;
  bool navigating_ = false;
  std::string main_frame_id_;
  std::string main_loader_id_;
  SendHook after_send_;
};

// Host and port of a debuggerAddress ("localhost:33319"); nullopt unless the host is the
// loopback interface and the port a number.
std::optional<std::pair<std::string, std::string>> loopback_address(std::string_view address);

}  // namespace kestrano::webdriver
