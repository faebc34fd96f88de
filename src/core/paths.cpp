/*
 * Works out where the program keeps its per-user files and where it finds its installed ones. The
 * environment is read again on each call, with no cached result, and an empty variable counts as
 * unset. config_path() joins the two sides: it takes the data folder and the resource folder and
 * fills in a missing config.yaml.
 */
#include "core/paths.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrano {
namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

fs::path home_dir() {
  std::string home = env_or_empty("HOME");
  return home.empty() ? fs::current_path() : fs::path(home);
}

fs::path data_parent() {
#if defined(__APPLE__)
  return home_dir() / "Library" / "Application Support";
#elif defined(_WIN32)
  std::string appdata = env_or_empty("APPDATA");
  return appdata.empty() ? home_dir() : fs::path(appdata);
#else
  std::string xdg = env_or_empty("XDG_CONFIG_HOME");
  return xdg.empty() ? home_dir() / ".config" : fs::path(xdg);
#endif
}

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

constexpr const char* kMinimalConfig = "login:\n  email: ''\n";

// False when the source isn't a regular file or the copy fails; copy_options::none makes an
// existing target a failure, so nothing is overwritten.
bool copy_default(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return false;
  return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
}

}  // namespace

bool practice_mode() {
  // Only exactly "1" counts; "true" does not.
  return env_or_empty(PRACTICE_ENV) == "1";
}

fs::path user_data_dir() {
  fs::path dir = data_parent() / (practice_mode() ? "Kestrano-practice" : "Kestrano");
  // An existing folder is no error, but a folder that can't be created throws filesystem_error.
  fs::create_directories(dir);
  return dir;
}

// For /opt/k/bin/app this tries /opt/k/bin/resources, then gives /opt/k/share/kestrano. The
// override is returned without a check that it exists.
fs::path resource_dir() {
  std::string over = env_or_empty("KESTRANO_RESOURCE_DIR");
  if (!over.empty()) return over;
  fs::path exe = executable_dir();
  std::error_code ec;
  if (fs::is_directory(exe / "resources", ec)) return exe / "resources";
  return exe.parent_path() / "share" / "kestrano";
}

// data_dir must exist already, since only user_data_dir creates it. An existing file is returned
// unread.
fs::path config_path(const fs::path& data_dir, const fs::path& resources) {
  fs::path file = data_dir / "config.yaml";
  std::error_code ec;
  if (fs::exists(file, ec)) return file;
  if (copy_default(resources / "config.default.yaml", file)) return file;
  if (copy_default(resources / "config.yaml", file)) return file;
  fs::remove(file, ec);  // a half-made copy must not survive
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << kMinimalConfig;
  return file;
}

fs::path config_path() {
  return config_path(user_data_dir(), resource_dir());
}

fs::path log_path() {
  return user_data_dir() / "orvale.log";
}

}  // namespace kestrano
