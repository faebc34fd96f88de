#pragma once
#include <filesystem>
#include <string>

namespace kestrano::webdriver {

// Writes the first entry of the zip archive `archive` whose name is `file_name` or ends with
// "/" + file_name to `target`. Stored and deflated entries only. Throws std::runtime_error.
void extract_zip_entry(const std::filesystem::path& archive, const std::string& file_name,
                       const std::filesystem::path& target);

}  // namespace kestrano::webdriver
