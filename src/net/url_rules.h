#pragma once
#include <string>
#include <string_view>

// Which addresses the program fetches from or hands to the browser, and what a downloaded
// file may be called.
namespace kestrano::net {

// https, or http only for localhost, 127.0.0.1 and ::1 (a local server standing in for the
// vendor's); anything unparsable is refused.
bool is_allowed_url(std::string_view url);

// %XX escapes decoded; a malformed escape stays as text ("+" is not a space in a path).
std::string percent_decode(std::string_view s);

// The last segment of the URL's path (trailing "/" removed), percent-decoded, when it is a
// plain file name: not empty, ".", "..", and without "/", "\" or control characters. Else "".
std::string url_file_name(std::string_view url);

}  // namespace kestrano::net
