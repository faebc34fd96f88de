// The portal's sign-in vocabulary, in the order it is tried.
#include "portal/session.h"

namespace kestrano::portal {

// _find_first tries these from the top and returns the first displayed, enabled match, so the
// order is a priority: exact name and id matches go ahead of the broader type, autocomplete and
// placeholder tests.
const Locators& ACCOUNT_FIELD_LOCATORS() {
  // Built once, on the first call; the reference handed out stays valid until the program exits.
  static const Locators l = {
      By::name("email"),
      By::name("username"),
      By::name("userName"),
      By::name("user"),
      By::name("j_username"),
      By::name("loginId"),
      By::id("email"),
      By::id("username"),
      By::id("userName"),
      By::css("input[type='email']"),
      By::css("input[autocomplete='username']"),
      By::xpath("//input[contains(@placeholder, '使用者名稱')]"),
      By::xpath("//input[contains(@placeholder, '帳號')]"),
      By::xpath("//input[contains(@placeholder, 'Username')]"),
      By::xpath("//input[contains(@placeholder, 'Email')]"),
  };
  return l;
}

const Locators& PASSWORD_FIELD_LOCATORS() {
  static const Locators l = {
      By::name("password"),
      By::name("passwd"),
      By::name("j_password"),
      By::id("password"),
      By::css("input[type='password']"),
      By::css("input[autocomplete='current-password']"),
  };
  return l;
}

// Submit-typed controls come before the label matches, so such a button is chosen whatever
// language its text is in.
const Locators& SIGN_IN_BUTTON_LOCATORS() {
  static const Locators l = {
      By::xpath("//button[@type='submit']"),
      By::xpath("//input[@type='submit']"),
      By::xpath("//button[contains(., 'Login')]"),
      By::xpath("//button[contains(., 'Sign in')]"),
      By::xpath("//button[contains(., '登入')]"),
      By::xpath("//button[contains(., '登錄')]"),
      By::xpath("//a[contains(., '登入') or contains(., 'Login')]"),
  };
  return l;
}

// _dashboard_ready() needs just one of these in the page text, so either language suffices alone.
// The match is case-sensitive.
const std::vector<std::string>& DASHBOARD_MARKERS() {
  static const std::vector<std::string> m = {"提供引薦", "一對一會面", "Referrals Given",
                                             "One-to-Ones"};
  return m;
}

}  // namespace kestrano::portal
