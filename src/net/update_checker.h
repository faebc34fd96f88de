#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config_store.h"
#include "net/https_client.h"

// The program's update checker without any GUI: the version file, version comparison, the
// summary to show, and the time of the last automatic check.
namespace kestrano::net {

inline constexpr int CHECK_INTERVAL_HOURS = 24;
inline constexpr std::chrono::seconds TIMEOUT_SECONDS{8};
inline constexpr std::chrono::seconds DOWNLOAD_TIMEOUT_SECONDS{60};
inline constexpr std::size_t MAX_VERSION_FILE_BYTES = 65'536;
inline constexpr std::size_t MAX_SUMMARY_CHARS = 2'000;
inline constexpr const char* LAST_CHECK_FILENAME = ".last_update_check";

// "version-mac.json" on macOS, "version.json" elsewhere.
std::string version_file_name();
// VERSION_URL: the vendor base URL + "/tools/bni/kestrano/" + the file name.
std::string version_url(const ConfigMap& config);

struct VersionInfo {
  std::optional<ConfigMap> info;  // the version file's object; empty on failure
  std::string error;              // "Type: message" on failure, else ""
};

// GET `request.url` (user agent, timeout and size bound are set here), verifying the
// certificate. Records the outcome as LAST_ERROR and logs a failure as a warning.
VersionInfo fetch_version_info(HttpRequest request);
// LAST_ERROR: the error of the last finished fetch, "" after a success; any thread.
std::string last_error();

// The version as digit strings without leading zeros; {"0"} when any piece is not a number.
std::vector<std::string> version_tuple(std::string_view version);
// <0, 0, >0 as a is older, equal, newer than b.
int compare_versions(std::string_view a, std::string_view b);
bool is_newer_version(std::string_view latest, std::string_view current);

// summary_<locale> when that key is present (even if empty), else summary, else ""; at most
// MAX_SUMMARY_CHARS characters.
std::string localized_summary(const ConfigMap& info, const std::string& locale);
// A text field of the version file, or "".
std::string info_text(const ConfigMap& info, const std::string& key);

// The automatic check is due when the file is missing, unreadable, older than 24 hours, or
// in the future (the clock was wrong when it was written).
bool update_check_due(const std::filesystem::path& file, std::chrono::system_clock::time_point now);
// Local time "YYYY-MM-DDTHH:MM:SS"; a failure to write is ignored.
void record_update_check(const std::filesystem::path& file,
                         std::chrono::system_clock::time_point now);
std::string format_local_time(std::chrono::system_clock::time_point t);
std::optional<std::chrono::system_clock::time_point> parse_local_time(std::string_view text);

}  // namespace kestrano::net
