#pragma once
#include <filesystem>

namespace kestrano {

// Set to "1" for a practice run (kestrano --demo) and the processes it starts: the data folder
// is then "Kestrano-practice", so the member's own settings, vault and log are never touched.
inline constexpr const char* PRACTICE_ENV = "KESTRANO_PRACTICE";
bool practice_mode();

// The per-user data folder "Kestrano" ("Kestrano-practice" in practice mode), created (with
// parents) on every call.
std::filesystem::path user_data_dir();

// Read-only folder of files installed with the program: $KESTRANO_RESOURCE_DIR, else
// "resources" beside the executable, else ../share/kestrano from it. May not exist.
std::filesystem::path resource_dir();

// config.yaml in the data folder; created on first use from the resource folder's
// config.default.yaml (or config.yaml), else as the two-line minimal file.
std::filesystem::path config_path();
std::filesystem::path config_path(const std::filesystem::path& data_dir,
                                  const std::filesystem::path& resources);

// The data folder's "orvale.log".
std::filesystem::path log_path();

}  // namespace kestrano
