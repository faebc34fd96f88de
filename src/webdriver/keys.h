#pragma once
#include <string>

// W3C WebDriver key codes (Private Use Area characters, UTF-8 encoded) for send_keys.
namespace kestrano::webdriver::keys {
inline constexpr const char* NULL_KEY = "\xee\x80\x80";    // U+E000, releases held modifiers
inline constexpr const char* BACKSPACE = "\xee\x80\x83";   // U+E003
inline constexpr const char* TAB = "\xee\x80\x84";         // U+E004
inline constexpr const char* ENTER = "\xee\x80\x87";       // U+E007
inline constexpr const char* SHIFT = "\xee\x80\x88";       // U+E008
inline constexpr const char* CONTROL = "\xee\x80\x89";     // U+E009
inline constexpr const char* ESCAPE = "\xee\x80\x8c";      // U+E00C
inline constexpr const char* DELETE_KEY = "\xee\x80\x97";  // U+E017
inline constexpr const char* COMMAND = "\xee\x80\xbd";     // U+E03D (Meta)
}  // namespace kestrano::webdriver::keys

namespace kestrano::webdriver {
// Command+A on macOS, Control+A elsewhere, with the modifier released after it.
inline std::string select_all_chord() {
#if defined(__APPLE__)
  return std::string(keys::COMMAND) + "a" + keys::NULL_KEY;
#else
  return std::string(keys::CONTROL) + "a" + keys::NULL_KEY;
#endif
}
}  // namespace kestrano::webdriver
