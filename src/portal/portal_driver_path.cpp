// Fixes for the ChromeDriver path that the driver manager hands to the browser start.
#include <filesystem>
#include <sstream>

#include "portal/session.h"
#include "webdriver/process.h"

namespace kestrano::portal {

namespace fs = std::filesystem;

// Looks beside a file of another name for the driver itself: "drv/LICENSE.chromedriver" gives
// "drv/chromedriver" when that is a regular file. With no such neighbour the path comes back
// unchanged, so a result does not prove that a driver exists.
std::string resolve_chromedriver_path(const std::string& path) {
  const fs::path p(path);
  const std::string file = p.filename().string();
  if (file == "chromedriver" || file == "chromedriver.exe") return path;
  for (const char* name : {"chromedriver", "chromedriver.exe"}) {
    const fs::path candidate = p.parent_path() / name;
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    // The driver must be executable to start. A failure here only fills ec, and the candidate is
    // still returned.
    fs::permissions(candidate,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace, ec);
    return candidate.string();
  }
  return path;
}

namespace {

bool is_macos() {
#if defined(__APPLE__)
  return true;
#else
  return false;
#endif
}

}  // namespace

// True also covers the cases with nothing to do: another platform, an empty path, or no regular
// file there.
bool strip_macos_quarantine(const std::string& path) {
  if (!is_macos() || path.empty()) return true;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return true;
  try {
    fs::permissions(path,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace, ec);
    auto listed = webdriver::run_command({"xattr", path}, 5);
    if (listed.exit_code < 0) return false;
    std::istringstream names(listed.output);
    std::string name;
    while (std::getline(names, name)) {
      // Attributes outside com.apple. are left on the file.
      if (name.rfind("com.apple.", 0) != 0) continue;
      webdriver::run_command({"xattr", "-d", name, path}, 5);
    }
    // The dash asks codesign for an ad-hoc signature, which needs no certificate.
    webdriver::run_command({"codesign", "--force", "--sign", "-", path}, 10);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kestrano::portal
