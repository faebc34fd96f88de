#pragma once
// The figures the member types into the traffic-light screen, read as numbers.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "scoring/traffic_stats.h"

namespace kestrano::app {

// A plain decimal ("12", "-3", "95.5", ".5") and nothing else: no exponent, hex, "nan" or
// "inf", which common number readers accept and which would score or show as nonsense.
std::optional<double> plain_decimal(std::string_view text);

// Entry texts by metric key -> figures: trimmed, commas and spaces and trailing "%" dropped;
// empty or unreadable text is no data for that metric.
scoring::TrafficStats read_tl_stats(const std::map<std::string, std::string>& entries);

// The text after a step button: unreadable counts as 0, never below 0, whole when it is one.
std::string tl_bump(std::string_view text, double delta);

}  // namespace kestrano::app
