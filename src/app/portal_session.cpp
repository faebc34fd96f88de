/*
 * Turns a failed sign-in into member-facing text, supplies the default dashboard read for sessions
 * that have none, and merges refreshed shell settings with a session's own login.
 */
#include "app/portal_session.h"

#include <stdexcept>

namespace kestrano::app {

std::string sign_in_error_text(const SignInResult& result) {
  if (result.stage == "browser") {
    const std::string detail =
        result.browser_error.empty() ? std::string("見 orvale.log") : result.browser_error;
    return "瀏覽器啟動失敗(不是帳密問題)。\n" + detail;
  }
  if (result.stage == "login")
    return "瀏覽器有起來但 BNI Connect 登入未通過,請檢查帳密與網路,並查看 orvale.log";
  return "開啟連線失敗,請查看 orvale.log";
}

BniIdentity PortalSession::extract_bni_identity() {
  throw std::runtime_error("this session has no dashboard to read");
}

ConfigMap settings_keeping_login(const ConfigMap& own, const ConfigMap& shell_settings) {
  ConfigMap fresh = shell_settings.is_object() ? shell_settings : ConfigMap::object();
  // Without a login in `own`, the shell's is erased too, so its credentials never pass into the
  // session's copy.
  if (own.is_object() && own.contains("login"))
    fresh["login"] = own.at("login");
  else
    fresh.erase("login");
  return fresh;
}

}  // namespace kestrano::app
