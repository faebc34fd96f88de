#pragma once
#include <string>
#include <string_view>

namespace kestrano::portal {

// Pieces of an absolute URL "scheme://authority/path?query#fragment".
// url_origin: "scheme://authority" (lower-cased); url_authority: "host[:port]" (lower-cased,
// user info dropped); url_path: the path, "/" when empty. Texts without "://" give "" / "".
std::string url_origin(std::string_view url);
std::string url_authority(std::string_view url);
std::string url_path(std::string_view url);

}  // namespace kestrano::portal
