// Sign-in on the portal's form and the form dump written to the log when it cannot be found.
#include "core/logging.h"
#include "portal/form_filler.h"
#include "portal/session.h"
#include "webdriver/errors.h"

namespace kestrano::portal {

namespace wd = webdriver;

// Navigates, returns early if the dashboard is already there, and otherwise submits the form and
// waits. Only the final timeout carries a reason; other failures return an empty one and leave the
// details in the log.
Outcome Session::login() {
  try {
    // Thrown into the handler below, so a missing browser is logged and reported like the other
    // failures.
    if (!driver_) throw std::runtime_error("瀏覽器尚未啟動");
    const std::string base_url = login_setting("base_url", DEFAULT_BASE_URL);
    logger_->info("正在訪問: {}", base_url);
    driver_->navigate(base_url);
    // dashboard_ready looks only once, so redirects and rendering get time first; otherwise a
    // signed-in browser could be sent to the form.
    pace().sleep(3);
    if (dashboard_ready()) {
      logger_->info("BNI 工作台已登入");
      return Outcome::success();
    }
    logger_->info("載入後 URL: {}", driver_->current_url());
    if (!sign_in_form(login_setting("email"), login_setting("password")))
      return Outcome::failure({});
    // A click on the button does not prove the sign-in worked, so the dashboard test is repeated
    // until it holds or the time runs out.
    if (!pace().watch(30, [&] { return dashboard_ready(); })) {
      logger_->error("{}", DASHBOARD_NOT_READY_REASON);
      return Outcome::failure(DASHBOARD_NOT_READY_REASON);
    }
    logger_->info("登入後 URL: {}", driver_->current_url());
    logger_->info("登錄成功");
    return Outcome::success();
  } catch (const std::exception& e) {
    logger_->error("登錄失敗: {}", e.what());
    return Outcome::failure({});
  }
}

// True means the form was filled and the button clicked, not that the portal accepted the
// credentials; login() finds that out.
bool Session::sign_in_form(const std::string& email, const std::string& password) {
  try {
    // A password field in the page signals that the form has rendered. Only the timeout is
    // swallowed; other driver errors end up in login().
    wait_->until([&] { return !driver_->find_all(By::css("input[type='password']")).empty(); });
  } catch (const wd::TimeoutError&) {
    // A page without the field yet is judged by the field search below.
  }
  // Both fields are located before anything is typed, so a half-recognised form is left untouched.
  auto account = find_first(ACCOUNT_FIELD_LOCATORS());
  auto secret = find_first(PASSWORD_FIELD_LOCATORS());
  if (!account || !secret) {
    logger_->error("找不到登入表單欄位，dump 當前頁面 input 以供除錯");
    dump_inputs();
    return false;
  }
  FormFiller forms(*this);
  // Either value failing to go in stops the sign-in before the button is pressed, so incomplete
  // credentials are not submitted.
  if (!forms.replace_element_value(*account, email, "登入帳號")) {
    logger_->error("登入帳號欄位無法正確清空並填入");
    return false;
  }
  if (!forms.replace_element_value(*secret, password, "登入密碼")) {
    logger_->error("登入密碼欄位無法正確清空並填入");
    return false;
  }
  // Looked up after filling because find_first skips disabled buttons, and a form may enable its
  // button only once both fields have content.
  auto button = find_first(SIGN_IN_BUTTON_LOCATORS());
  if (!button) {
    logger_->error("找不到登入按鈕，dump 當前頁面 input/button 以供除錯");
    dump_inputs();
    return false;
  }
  forms.click_element(*button);
  return true;
}

// Logs attributes that help to write locators and leaves out the value attribute. Errors stay
// inside, so a failed dump does not change the sign-in result.
void Session::dump_inputs() {
  try {
    auto inputs = driver_->find_all(By::tag("input"));
    logger_->info("頁面 input 欄位數量: {}", inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      try {
        const auto& e = inputs[i];
        logger_->info("  [{}] type={} name={} id={} placeholder={} autocomplete={}", i,
                      e.attribute("type").value_or(""), e.attribute("name").value_or(""),
                      e.attribute("id").value_or(""), e.attribute("placeholder").value_or(""),
                      e.attribute("autocomplete").value_or(""));
      } catch (const wd::WebDriverError& err) {
        logger_->debug("  [{}] unreadable: {}", i, err.what());
      }
    }
    auto buttons = driver_->find_all(By::tag("button"));
    logger_->info("頁面 button 數量: {}", buttons.size());
    // The count above covers all buttons but only the first ten are described: with 25 buttons the
    // log shows 25, then entries 0 to 9.
    for (std::size_t i = 0; i < buttons.size() && i < 10; ++i) {
      try {
        logger_->info("  [{}] text={} type={}", i, buttons[i].text(),
                      buttons[i].attribute("type").value_or(""));
      } catch (const wd::WebDriverError& err) {
        logger_->debug("  [{}] unreadable: {}", i, err.what());
      }
    }
  } catch (const std::exception& e) {
    logger_->warn("dump_inputs 失敗: {}", e.what());
  }
}

}  // namespace kestrano::portal
