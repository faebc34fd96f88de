#pragma once
// Small ASCII text helpers shared by every layer (settings keys, e-mail addresses, codes).
#include <string>
#include <string_view>
#include <vector>

namespace kestrano::core::text {

// ASCII white space: space, \t, \n, \v, \f, \r.
bool is_ascii_space(char c);
// Without leading and trailing ASCII white space.
std::string_view trim_view(std::string_view s);
std::string trim(std::string_view s);
// ASCII letters changed; every other byte (UTF-8 included) kept.
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
// The parts between separators, empty parts included ("a,,b" -> "a", "", "b").
std::vector<std::string> split(std::string_view s, char separator);

}  // namespace kestrano::core::text
