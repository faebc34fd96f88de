#pragma once
#include <string>
#include <string_view>

namespace kestrano {

// application/x-www-form-urlencoded: "+" is a space, %XX a byte; malformed escapes stay as text.
std::string form_decode(std::string_view s);
// The inverse: unreserved characters as they are, space as "+", every other byte as %XX.
std::string form_encode(std::string_view s);
// For a path or query value: like form_encode, but a space is %20.
std::string percent_encode(std::string_view s);

}  // namespace kestrano
