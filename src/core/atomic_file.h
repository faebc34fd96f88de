#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kestrano {

struct AtomicWriteOptions {
  std::filesystem::perms mode =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  // Temporary name in the target's folder; empty picks a unique one.
  std::string temp_name;
  // Runs after the data is flushed and before the rename; tests throw here to model a crash.
  std::function<void()> before_rename;
};

// Writes `data` to a temporary file in the target's folder, flushes it, restricts it to
// `mode` and renames it over `target`, so a reader sees the old or the new file, never half
// of one. Throws std::system_error; the temporary file is removed on failure.
void write_file_atomic(const std::filesystem::path& target, std::string_view data,
                       const AtomicWriteOptions& options = {});

// Reads a whole file; std::nullopt-like empty result is signalled by the return flag.
bool read_file(const std::filesystem::path& file, std::string& out);

}  // namespace kestrano
