#pragma once
#include <stdexcept>
#include <string>

namespace kestrano::webdriver {

// Every failure of the WebDriver layer. `code` is the W3C error code ("no such element", ...);
// transport failures use "transport error".
class WebDriverError : public std::runtime_error {
 public:
  WebDriverError(std::string code, const std::string& message, long http_status = 0)
      : std::runtime_error(message), code_(std::move(code)), http_status_(http_status) {}
  const std::string& code() const { return code_; }
  long http_status() const { return http_status_; }
  // Class name for log lines ("NoSuchElementError").
  virtual const char* type_name() const { return "WebDriverError"; }

 private:
  std::string code_;
  long http_status_;
};

#define KESTRANO_WEBDRIVER_ERROR(Name)                       \
  class Name : public WebDriverError {                       \
   public:                                                   \
    using WebDriverError::WebDriverError;                    \
    const char* type_name() const override { return #Name; } \
  };

KESTRANO_WEBDRIVER_ERROR(NoSuchElementError)
KESTRANO_WEBDRIVER_ERROR(StaleElementReferenceError)
KESTRANO_WEBDRIVER_ERROR(ElementClickInterceptedError)
KESTRANO_WEBDRIVER_ERROR(ElementNotInteractableError)
KESTRANO_WEBDRIVER_ERROR(TimeoutError)
KESTRANO_WEBDRIVER_ERROR(NoSuchAlertError)
KESTRANO_WEBDRIVER_ERROR(UnexpectedAlertOpenError)
KESTRANO_WEBDRIVER_ERROR(InvalidSessionIdError)
KESTRANO_WEBDRIVER_ERROR(NoSuchFrameError)
KESTRANO_WEBDRIVER_ERROR(NoSuchWindowError)
KESTRANO_WEBDRIVER_ERROR(InvalidSelectorError)
KESTRANO_WEBDRIVER_ERROR(InvalidArgumentError)
KESTRANO_WEBDRIVER_ERROR(JavascriptError)
KESTRANO_WEBDRIVER_ERROR(SessionNotCreatedError)
KESTRANO_WEBDRIVER_ERROR(HttpTransportError)
// The driver has no DevTools endpoint (not Chrome, or an old driver).
KESTRANO_WEBDRIVER_ERROR(DevToolsUnavailableError)
// A click failed after the mouse button went down: it may have landed, so it counts as done
// and must not be repeated.
KESTRANO_WEBDRIVER_ERROR(ClickUncertainError)

#undef KESTRANO_WEBDRIVER_ERROR

// Throws the typed error for a W3C error code; unknown codes give WebDriverError.
[[noreturn]] void throw_for_code(const std::string& code, const std::string& message,
                                 long http_status = 0);

// "NoSuchElementError" for our errors, "std::exception"-style names otherwise.
std::string error_type_name(const std::exception& e);

}  // namespace kestrano::webdriver
