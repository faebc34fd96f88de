/*
 * Builds the portal's HTML as strings. React pages come from a table of paths and scripts through
 * page_shell(); the sign-in, verification, maintenance and not-found pages are written out here.
 * All of them end in document(), which escapes the title but inserts the body as it is, so whoever
 * builds a body must escape variable text first.
 */
#include "pages.h"

namespace kestrano::sim {

namespace {

// Works in one pass over the input, so the "&" of an inserted entity is not escaped again. UTF-8
// text passes through intact, because its multi-byte characters contain no ASCII bytes. Single
// quotes are kept, so the result fits element text and double-quoted attributes.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string document(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"zh-Hant\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         html_escape(title) +
         "</title>"
         "<link rel=\"stylesheet\" href=\"/static/portal.css\"></head>\n<body>" +
         body + "</body></html>\n";
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid. Rows that leave out the last field need a session; only the MUI test page turns that
// off.
const std::vector<PageDef>& pages() {
  using Scripts = std::vector<std::string>;  // never two bare literals: that is an iterator pair
  static const std::vector<PageDef> table = {
      {"/web/dashboard", "BNI Connect - 工作台",
       Scripts{"common.js", "member_forms.js", "cross_search.js", "referral_form.js",
               "one_to_one_form.js", "dashboard.js"}},
      {"/web/secure/referralTrackingSheet", "BNI Connect - 引薦追蹤表",
       Scripts{"common.js", "status_forms.js", "tracking_sheet.js"}},
      {"/web/secure/referralTrackingLineEdit", "BNI Connect - 更新引薦狀態",
       Scripts{"common.js", "status_forms.js", "line_edit.js"}},
      {"/__sim/mui-test", "MUI 測試頁", Scripts{"common.js", "mui_test.js"}, false},
  };
  return table;
}

// Order matters here: the root element exists before any script runs, and the libraries load
// before the scripts that use them.
std::string page_shell(const PageDef& page) {
  std::string body =
      "<div id=\"root\"></div>\n"
      "<script src=\"/vendor/react.js\"></script>\n"
      "<script src=\"/vendor/react-dom.js\"></script>\n"
      "<script src=\"/vendor/material-ui.js\"></script>\n";
  // Plain script tags run in document order, so the order in the table is the order of execution,
  // with common.js first in each row.
  for (const auto& s : page.scripts) body += "<script src=\"/static/" + s + "\"></script>\n";
  return document(page.title, body);
}

// Both forms post to the same path but name the account field differently: "email" in the hidden
// one, "username" in the visible one.
std::string sign_in_page(const std::string& error_text) {
  // The hidden legacy form comes first and uses the most common names on purpose: a client
  // that does not skip hidden fields fills the wrong form.
  std::string body = R"(
<div id="legacyLogin" style="display:none">
  <form action="/web/login" method="post" name="legacyLoginForm">
    <input type="text" name="email" id="email">
    <input type="password" name="password" id="password">
    <button type="submit">登入</button>
  </form>
</div>
<main class="signin-card">
  <h1>BNI Connect Global</h1>
  <p class="muted">會員登入</p>
  <form action="/web/login" method="post" id="loginForm">
    <label for="username">電子郵件</label>
    <input type="email" name="username" id="username" autocomplete="username" placeholder="Email">
    <label for="loginPassword">密碼</label>
    <input type="password" name="password" id="loginPassword" autocomplete="current-password">
)";
  // The form is still open at this point, so the message lands inside it, between the password
  // field and the button. An empty text adds nothing.
  if (!error_text.empty())
    body += "    <p class=\"error\" role=\"alert\">" + html_escape(error_text) + "</p>\n";
  body += R"(    <button type="submit" id="loginButton">登入</button>
  </form>
</main>
)";
  return document("BNI Connect - 登入", body);
}

// The form goes nowhere: its submit handler returns false and the button is not a submit button,
// so entering a code sends no request.
std::string verification_page() {
  return document("BNI Connect - 額外驗證", R"(
<main class="signin-card">
  <h1>需要額外驗證</h1>
  <p>我們已寄出驗證碼到您的電子郵件，請輸入驗證碼以繼續。</p>
  <form onsubmit="return false">
    <input type="text" name="otp" id="otp" placeholder="驗證碼">
    <button type="button">驗證</button>
  </form>
</main>
)");
}

std::string maintenance_page() {
  return document("BNI Connect - 系統維護", R"(
<main class="signin-card"><h1>系統維護中</h1><p>BNI Connect 正在進行系統維護，請稍後再試。</p></main>
)");
}

std::string not_found_page() {
  return document("BNI Connect - 找不到頁面",
                  "<main class=\"signin-card\"><h1>找不到頁面</h1></main>");
}

}  // namespace kestrano::sim
