#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

#include "webdriver/devtools_channel.h"

namespace kestrano::webdriver {

// Runs the body of a W3C "execute script" in the page's main frame through the channel, as
// ChromeDriver would: element references in the arguments become the page's elements, and
// elements in the result come back as references ChromeDriver's own commands accept. A
// disconnected element argument throws StaleElementReferenceError, a script that throws
// JavascriptError. nullopt when the channel cannot run it faithfully (an element nested inside
// an argument, or one of another document or frame): the caller asks the driver.
std::optional<nlohmann::json> run_page_script(DevToolsChannel& channel, std::string_view script,
                                              const nlohmann::json& args);

// The parts of a ChromeDriver element id "f.<frame>.d.<document>.e.<node>"; nullopt for any
// other shape.
struct ElementIdParts {
  std::string frame, document;
  long node = 0;
};
std::optional<ElementIdParts> parse_element_id(std::string_view id);
std::string element_id(const ElementIdParts& parts);

}  // namespace kestrano::webdriver
