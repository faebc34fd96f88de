#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

namespace kestrano::yaml_scalars {

// The value a YAML 1.1 safe loader gives an unquoted scalar (null, bool, int, float), or the
// text itself. Base-60 numbers and timestamps stay text.
nlohmann::ordered_json resolve_plain(std::string_view text);

// True when some common YAML 1.1 or 1.2 reader would read `text`, unquoted, as anything but
// this string (a number, bool, null, base-60 number, date, ...).
bool looks_like_other_type(std::string_view text);

}  // namespace kestrano::yaml_scalars
