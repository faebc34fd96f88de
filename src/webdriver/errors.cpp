/*
 * Turns the error codes of driver replies into typed exceptions and exceptions into names for log
 * lines. throw_for_code() looks the code up in a constant table of function pointers, where an
 * entry throws one subclass of WebDriverError; the exception keeps code, message and HTTP status
 * for the catcher.
 */
#include "webdriver/errors.h"

#include <functional>
#include <map>

namespace kestrano::webdriver {
namespace {

template <typename E>
[[noreturn]] void raise(const std::string& code, const std::string& message, long status) {
  throw E(code, message, status);
}

using Raiser = void (*)(const std::string&, const std::string&, long);

const std::map<std::string, Raiser>& raisers() {
  // Built on the first call, so the table is ready even when an error is raised during static
  // initialization.
  static const std::map<std::string, Raiser> table = {
      {"no such element", &raise<NoSuchElementError>},
      {"stale element reference", &raise<StaleElementReferenceError>},
      {"element click intercepted", &raise<ElementClickInterceptedError>},
      {"element not interactable", &raise<ElementNotInteractableError>},
      {"timeout", &raise<TimeoutError>},
      {"script timeout", &raise<TimeoutError>},
      {"no such alert", &raise<NoSuchAlertError>},
      {"unexpected alert open", &raise<UnexpectedAlertOpenError>},
      {"invalid session id", &raise<InvalidSessionIdError>},
      {"no such frame", &raise<NoSuchFrameError>},
      {"no such window", &raise<NoSuchWindowError>},
      {"invalid selector", &raise<InvalidSelectorError>},
      {"invalid argument", &raise<InvalidArgumentError>},
      {"javascript error", &raise<JavascriptError>},
      {"session not created", &raise<SessionNotCreatedError>},
  };
  return table;
}

}  // namespace

void throw_for_code(const std::string& code, const std::string& message, long http_status) {
  auto it = raisers().find(code);
  // The raiser does not return, so the plain WebDriverError below is left for codes without an
  // entry.
  if (it != raisers().end()) it->second(code, message, http_status);
  throw WebDriverError(code, message, http_status);
}

std::string error_type_name(const std::exception& e) {
  // WebDriverError derives from std::runtime_error and must be tested before it, or a
  // NoSuchElementError would be logged as "runtime_error".
  if (auto* w = dynamic_cast<const WebDriverError*>(&e)) return w->type_name();
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "invalid_argument";
  if (dynamic_cast<const std::runtime_error*>(&e)) return "runtime_error";
  return "exception";
}

}  // namespace kestrano::webdriver
