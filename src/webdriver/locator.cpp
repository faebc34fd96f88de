/*
 * Builds the CSS selectors behind By::id and By::name, escaping the given text so that it is
 * matched literally. An id is escaped as an identifier after "#", a name as a quoted string inside
 * an attribute selector.
 */
#include "webdriver/locator.h"

#include <cstdio>

namespace kestrano::webdriver {
namespace {

// The space ends the hex escape; without it a following hex digit would be read as part of it. The
// id "12" becomes "\31 2".
void append_code_point_escape(std::string& out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\%x ", static_cast<unsigned>(c));
  out += buf;
}

}  // namespace

// Follows the CSSOM serialize-an-identifier rules; bytes >= 0x80 (non-ASCII) pass unchanged.
std::string css_escape_identifier(std::string_view ident) {
  std::string out;
  for (std::size_t i = 0; i < ident.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(ident[i]);
    bool digit = c >= '0' && c <= '9';
    if (c == 0) {
      out += "\xef\xbf\xbd";
    } else if ((c >= 0x01 && c <= 0x1f) || c == 0x7f || (i == 0 && digit) ||
               (i == 1 && digit && ident[0] == '-')) {
      // A digit cannot start an identifier, nor follow a leading hyphen: "-1a" becomes "-\31 a".
      append_code_point_escape(out, c);
    } else if (i == 0 && c == '-' && ident.size() == 1) {
      // A hyphen alone is no valid identifier, though it may start a longer one.
      out += "\\-";
    } else if (c >= 0x80 || c == '-' || c == '_' || digit || (c >= 'a' && c <= 'z') ||
               (c >= 'A' && c <= 'Z')) {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string css_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == 0) {
      out += "\xef\xbf\xbd";
    } else if ((c >= 0x01 && c <= 0x1f) || c == 0x7f) {
      // A raw line feed would break off the string; it is written as "\a ".
      append_code_point_escape(out, c);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

By By::id(std::string_view v) {
  return {"css selector", "#" + css_escape_identifier(v)};
}
By By::name(std::string_view v) {
  return {"css selector", "[name=" + css_string(v) + "]"};
}

}  // namespace kestrano::webdriver
