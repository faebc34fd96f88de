/*
 * Replaces a file by writing a temporary sibling and renaming it over the target, and reads whole
 * files into a string. The write keeps a fixed order: create, set the mode, write, fsync, close,
 * rename. An exception after creation triggers removal of the temporary file and is rethrown,
 * while reading reports failure through its return value.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrano {
namespace {

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Creates the temporary file with the final mode from the start, so secrets are never
// readable by others, even for a moment.
int open_temp(const fs::path& target, const AtomicWriteOptions& options, fs::path& temp) {
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  auto mode = static_cast<mode_t>(options.mode);
  if (!options.temp_name.empty()) {
    temp = dir / options.temp_name;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw_errno("cannot create " + temp.string());
    return fd;
  }
  // The temporary file sits beside the target because rename cannot cross file systems. mkstemp
  // replaces the six X characters in place.
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw_errno("cannot create a temporary file beside " + target.string());
  temp = pattern;
  return fd;
}

void write_all(int fd, std::string_view data, const fs::path& temp) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw_errno("cannot write " + temp.string());
    // write may take fewer bytes than asked: of 10 bytes with 4 accepted, the last 6 go round
    // again.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void write_file_atomic(const fs::path& target, std::string_view data,
                       const AtomicWriteOptions& options) {
  fs::path temp;
  int fd = open_temp(target, options, temp);
  try {
    // The umask narrows the mode given to open, and mkstemp never sees options.mode, so the exact
    // mode is set here.
    if (::fchmod(fd, static_cast<mode_t>(options.mode)) != 0) throw_errno("chmod " + temp.string());
    write_all(fd, data, temp);
    if (::fsync(fd) != 0) throw_errno("cannot flush " + temp.string());
    if (::close(fd) != 0) {
      // Marks the descriptor as gone so the handler does not close it again; its number may
      // already belong to another thread.
      fd = -1;
      throw_errno("cannot close " + temp.string());
    }
    fd = -1;
    if (options.before_rename) options.before_rename();
    if (::rename(temp.c_str(), target.c_str()) != 0)
      throw_errno("cannot replace " + target.string());
  } catch (...) {
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

bool read_file(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return false;
  // Assigned only here, so a false return leaves the caller's string as it was.
  out = buf.str();
  return true;
}

}  // namespace kestrano
