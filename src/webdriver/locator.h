#pragma once
#include <string>
#include <string_view>

namespace kestrano::webdriver {

// A location strategy and its value. id and name become CSS selectors, since W3C WebDriver only
// knows css selector, link text, partial link text, tag name and xpath.
struct By {
  std::string strategy;  // W3C "using"
  std::string value;

  static By id(std::string_view v);
  static By name(std::string_view v);
  static By tag(std::string_view v) { return {"tag name", std::string(v)}; }
  static By css(std::string_view v) { return {"css selector", std::string(v)}; }
  static By xpath(std::string_view v) { return {"xpath", std::string(v)}; }
  static By link_text(std::string_view v) { return {"link text", std::string(v)}; }

  bool operator==(const By&) const = default;
};

// CSS.escape() of an identifier, so any id can be matched by "#<escaped>".
std::string css_escape_identifier(std::string_view ident);
// A CSS double-quoted string literal, e.g. for [name="..."].
std::string css_string(std::string_view text);

}  // namespace kestrano::webdriver
