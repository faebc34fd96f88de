#pragma once

namespace kestrano {
// The program's version, reported to the relay and compared by the update checker.
inline constexpr const char* CURRENT_VERSION = "1.0.69";
}  // namespace kestrano
