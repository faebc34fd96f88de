// Sign-in, the form dump and the replace-and-verify primitive of PortalBot.
#include "core/logging.h"
#include "portal/portal_bot.h"
#include "webdriver/errors.h"
#include "webdriver/keys.h"

namespace kestrano::portal {

using nlohmann::json;
namespace wd = webdriver;
using logging::length_of;

// Strings are returned as they are because dump() would wrap them in quotes. Null becomes empty
// text, and other values their JSON form: 1200 gives "1200".
std::string value_text(const json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// Returns true only when _dashboard_ready() has confirmed the result. A session that is still
// signed in returns early, without touching the form. The exception for a missing driver is caught
// by the handler at the end, so callers see false.
bool PortalBot::login() {
  try {
    if (!driver) throw std::runtime_error("瀏覽器尚未啟動");
    const std::string base_url = login_setting("base_url", DEFAULT_BASE_URL);
    const std::string email = login_setting("email");
    const std::string password = login_setting("password");
    logger->info("正在訪問: {}", base_url);
    driver->navigate(base_url);
    pace().sleep(3);
    if (_dashboard_ready()) {
      logger->info("BNI 工作台已登入");
      return true;
    }
    logger->info("載入後 URL: {}", driver->current_url());
    try {
      // A timeout is ignored on purpose: _find_first() decides next whether the form is there, and
      // its failure leaves a dump in the log.
      wait->until([&] { return !driver->find_all(By::css("input[type='password']")).empty(); });
    } catch (const wd::TimeoutError&) {
    }

    // Both fields are located before anything is typed, so an incomplete form is left untouched.
    auto account = _find_first(ACCOUNT_FIELD_LOCATORS());
    auto secret = _find_first(PASSWORD_FIELD_LOCATORS());
    if (!account || !secret) {
      logger->error("找不到登入表單欄位，dump 當前頁面 input 以供除錯");
      _dump_inputs();
      return false;
    }
    if (!_replace_element_value(*account, email, "登入帳號")) {
      logger->error("登入帳號欄位無法正確清空並填入");
      return false;
    }
    if (!_replace_element_value(*secret, password, "登入密碼")) {
      logger->error("登入密碼欄位無法正確清空並填入");
      return false;
    }
    // Looked up only after both fields are filled: _find_first() skips disabled buttons, and a
    // form may enable its button only once it has input.
    auto button = _find_first(SIGN_IN_BUTTON_LOCATORS());
    if (!button) {
      logger->error("找不到登入按鈕，dump 當前頁面 input/button 以供除錯");
      _dump_inputs();
      return false;
    }
    _click_element(*button);

    // The dashboard, not the click, proves the sign-in. Rejected credentials and a page slower
    // than 30 seconds both end with the same reason.
    if (!pace().poll(30, 0.5, [&] { return _dashboard_ready(); })) {
      last_submit_reason = DASHBOARD_NOT_READY_REASON;
      logger->error("{}", last_submit_reason);
      return false;
    }
    logger->info("登入後 URL: {}", driver->current_url());
    logger->info("登錄成功");
    return true;
  } catch (const std::exception& e) {
    logger->error("登錄失敗: {}", e.what());
    return false;
  }
}

// Logs descriptive attributes and leaves out the value, so text already typed into a field does
// not appear in these lines.
void PortalBot::_dump_inputs() {
  try {
    auto inputs = driver->find_all(By::tag("input"));
    logger->info("頁面 input 欄位數量: {}", inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // The handler sits inside the loop so that an element gone stale loses its own line and the
      // rest are still listed.
      try {
        const auto& e = inputs[i];
        logger->info("  [{}] type={} name={} id={} placeholder={} autocomplete={}", i,
                     e.attribute("type").value_or(""), e.attribute("name").value_or(""),
                     e.attribute("id").value_or(""), e.attribute("placeholder").value_or(""),
                     e.attribute("autocomplete").value_or(""));
      } catch (const wd::WebDriverError&) {
      }
    }
    auto buttons = driver->find_all(By::tag("button"));
    logger->info("頁面 button 數量: {}", buttons.size());
    for (std::size_t i = 0; i < buttons.size() && i < 10; ++i) {
      try {
        logger->info("  [{}] text={} type={}", i, buttons[i].text(),
                     buttons[i].attribute("type").value_or(""));
      } catch (const wd::WebDriverError&) {
      }
    }
  } catch (const std::exception& e) {
    logger->warn("dump_inputs 失敗: {}", e.what());
  }
}

// Tries a native click first. If another element covers the target or it is not interactable, a
// script click follows, which does not depend on what lies on top. Other errors reach the caller.
void PortalBot::_click_element(const Element& element) {
  try {
    element.click();
  } catch (const wd::ElementClickInterceptedError&) {
    driver->execute("arguments[0].click();", json::array({element.ref()}));
  } catch (const wd::ElementNotInteractableError&) {
    driver->execute("arguments[0].click();", json::array({element.ref()}));
  }
}

namespace {

// Clears through the prototype's value setter so React takes the change into its state.
constexpr const char* kScriptReset = R"JS(
const el = arguments[0];
const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
const desc = Object.getOwnPropertyDescriptor(proto, 'value');
if (desc && desc.set) { desc.set.call(el, ''); } else { el.value = ''; }
el.dispatchEvent(new Event('input', { bubbles: true }));
el.dispatchEvent(new Event('change', { bubbles: true }));
)JS";

// Lets each clearing step fail on its own, since the field is read back afterwards. Exceptions
// other than WebDriverError still pass through.
template <typename F>
void ignoring_errors(F&& step) {
  try {
    step();
  } catch (const wd::WebDriverError&) {
  }
}

}  // namespace

// The null key releases the held modifier; without it the Backspace sent after this chord would
// arrive as a modified Backspace.
std::string select_all_chord() {
#if defined(__APPLE__)
  return std::string(wd::keys::COMMAND) + "a" + wd::keys::NULL_KEY;
#else
  return std::string(wd::keys::CONTROL) + "a" + wd::keys::NULL_KEY;
#endif
}

// Each attempt clears the field in three ways, checks that it is empty, types, and compares what
// the field holds. The log messages give lengths and not the text, as the value may be a password.
// With attempts below 1 the result is false and the element is untouched.
bool PortalBot::_replace_element_value(const Element& element, const json& value,
                                       const std::string& field_label, int attempts) {
  const std::string expected = value_text(value);
  const auto expected_length = length_of(expected);
  std::size_t actual_length = 0;
  std::string last_error;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      try {
        element.click();
      } catch (const wd::WebDriverError&) {
        // Typing needs the focus, so a failed click is replaced by focusing through script.
        driver->execute("arguments[0].focus();", json::array({element.ref()}));
      }
      ignoring_errors([&] { element.send_keys(select_all_chord() + wd::keys::BACKSPACE); });
      ignoring_errors([&] { element.clear(); });
      ignoring_errors([&] { driver->execute(kScriptReset, json::array({element.ref()})); });
      std::string left = element.property_text("value");
      actual_length = length_of(left).chars;
      if (!left.empty()) {
        logger->warn("{} 第 {} 次清空未生效，重新嘗試", field_label, attempt);
        // Uses up an attempt instead of typing onto leftovers: "500" typed after a remaining "12"
        // would give "12500".
        continue;
      }
      // An empty value needs no typing; the cleared field already equals it and passes the
      // comparison below.
      if (!expected.empty()) element.send_keys(expected);
      pace().sleep(0.05);
      std::string actual = element.property_text("value");
      actual_length = length_of(actual).chars;
      // The match is exact, so a field that reformats its input, say 1000 to 1,000, fails every
      // attempt.
      if (actual == expected) return true;
      logger->warn("{} 第 {} 次輸入後讀回不一致（預期長度 {}，實際長度 {}），重新填寫", field_label,
                   attempt, expected_length, actual_length);
    } catch (const std::exception& e) {
      // Kept across attempts, so the final error can quote an exception from an earlier attempt
      // than the last.
      last_error = e.what();
    }
  }
  if (last_error.empty())
    logger->error("{} 無法穩定填入（預期長度 {}，實際長度 {}）", field_label, expected_length,
                  actual_length);
  else
    logger->error("{} 無法穩定填入（預期長度 {}，實際長度 {}）: {}", field_label, expected_length,
                  actual_length, last_error);
  return false;
}

}  // namespace kestrano::portal
