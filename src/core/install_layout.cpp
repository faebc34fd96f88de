/*
 * Locates resources and companion programs by trying the installed place first and then a build
 * tree found by climbing from the executable's folder. A failed search gives an empty path, and
 * file system errors during the checks count as not found. The short overloads pass the real
 * folders to the ones that do the search.
 */
#include "core/install_layout.h"

#include <unistd.h>

#include <system_error>

#include "core/paths.h"

namespace fs = std::filesystem;

namespace kestrano {
namespace {

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // An empty path switches off the build tree search and makes find_program return empty.
  return ec ? fs::path() : exe.parent_path();
}

bool present(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

bool is_executable_file(const fs::path& path) {
  std::error_code ec;
  // Folders can pass X_OK too, hence the regular file test.
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

fs::path build_tree_root(const fs::path& exe_dir) {
  if (exe_dir.empty()) return {};
  std::error_code ec;
  fs::path dir = fs::weakly_canonical(exe_dir, ec);
  if (ec) dir = exe_dir;
  for (;;) {
    if (fs::is_regular_file(dir / "CMakeCache.txt", ec)) return dir;
    // The root is its own parent, so the climb has to end here. From /w/build/bin the loop tries
    // that folder, then /w/build, and returns the first one with the cache file.
    if (!dir.has_relative_path()) return {};
    dir = dir.parent_path();
  }
}

fs::path find_resource(const fs::path& relative, const fs::path& resources,
                       const fs::path& exe_dir) {
  // Joining to an empty base would give a path relative to the working directory.
  if (!resources.empty() && present(resources / relative)) return resources / relative;
  fs::path root = build_tree_root(exe_dir);
  if (!root.empty() && present(root / "share" / "kestrano" / relative))
    return root / "share" / "kestrano" / relative;
  return {};
}

fs::path find_resource(const fs::path& relative) {
  return find_resource(relative, resource_dir(), executable_dir());
}

fs::path find_program(const std::string& name, const fs::path& exe_dir) {
  if (exe_dir.empty()) return {};
  if (is_executable_file(exe_dir / name)) return exe_dir / name;
  fs::path root = build_tree_root(exe_dir);
  if (!root.empty() && is_executable_file(root / "bin" / name)) return root / "bin" / name;
  return {};
}

fs::path find_program(const std::string& name) {
  return find_program(name, executable_dir());
}

}  // namespace kestrano
