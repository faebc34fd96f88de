#pragma once
#include <spdlog/spdlog.h>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kestrano::logging {

// Categories of the program's log.
inline constexpr const char* PORTAL = "orvale";
inline constexpr const char* GUI = "gui_app";
inline constexpr const char* DRIVER = "browser_driver";
inline constexpr const char* UPDATE = "update_checker";
inline constexpr const char* TRAY = "tray";
inline constexpr const char* REMOTE = "bni.remote_agent";

// The logger of one category. Until configure() has run, only warnings and errors reach
// standard error; afterwards every record at the configured level goes to the log file and
// standard error.
std::shared_ptr<spdlog::logger> get(const std::string& category);

// The one process-wide configuration, made by the first caller: level from logging.level
// (default INFO), file from logging.log_file (relative paths inside data_dir, parent folders
// created; default "orvale.log"), appended. Later calls change nothing and return false. Throws
// std::invalid_argument for an unknown level name, naming it.
bool configure(const nlohmann::ordered_json& config, const std::filesystem::path& data_dir);
// Same, with the data folder (or the home folder when that cannot be made).
bool configure(const nlohmann::ordered_json& config);
bool is_configured();

// DEBUG, INFO, WARNING, ERROR, CRITICAL (case-insensitive; WARN accepted). Throws
// std::invalid_argument naming the level otherwise.
spdlog::level::level_enum parse_level(std::string_view name);

// "2026-12-15 09:05:03,042 - orvale - INFO - message"
std::unique_ptr<spdlog::formatter> make_formatter();

// For log lines about typed values: says how long a value is, never what it is.
struct Length {
  std::size_t chars;
};
Length length_of(std::string_view utf8);

// Tests only: drop the configuration and every sink so a test can configure again.
void reset_for_tests();

}  // namespace kestrano::logging

template <>
struct fmt::formatter<kestrano::logging::Length> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const kestrano::logging::Length& l, Ctx& ctx) const {
    return fmt::format_to(ctx.out(), "{}", l.chars);
  }
};
