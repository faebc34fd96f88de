#pragma once
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// UTF-8 helpers of the remote subsystem, where lengths are counted in characters (the ASCII
// helpers are core::text).
namespace kestrano::remote::text {

inline std::size_t utf8_length(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first `chars` characters.
inline std::string utf8_prefix(std::string_view s, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((s[i] & 0xC0) != 0x80 && seen++ == chars) return std::string(s.substr(0, i));
  }
  return std::string(s);
}

}  // namespace kestrano::remote::text
