/*
 * Produces an identifier for the host from a SHA-256 over its node name, a network hardware
 * address and the system name. A configured ID wins, then one cached in the data folder, and only
 * then is a new one derived and saved. The cache keeps the ID the same when the host name or
 * network interfaces change later.
 */
#include "core/machine_id.h"
#include "core/text.h"

#include <openssl/evp.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/atomic_file.h"
#include "core/paths.h"

namespace fs = std::filesystem;

namespace kestrano {
namespace {

std::string sha256_hex_upper(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  std::string hex;
  // Room for two hex digits and the terminating null.
  char buf[3];
  for (unsigned int i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", digest[i]);
    hex += buf;
  }
  return hex;
}

// "aa:bb:cc:dd:ee:ff" -> 48-bit value; 0 when malformed.
std::uint64_t parse_mac(const std::string& text) {
  std::uint64_t value = 0;
  int octets = 0;
  // Each step covers two digits and one separator, whose character is not checked. Four zero
  // octets followed by 01 and 02 give 258; more or fewer than six octets give 0.
  for (std::size_t i = 0; i < text.size(); i += 3, ++octets) {
    unsigned int octet = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &octet) != 1) return 0;
    value = (value << 8) | octet;
  }
  return octets == 6 ? value : 0;
}

}  // namespace

std::string derive_machine_id(const std::string& node, std::uint64_t mac, const std::string& os) {
  // Field order, separators and the decimal form of mac all feed the hash, so changing one gives
  // every uncached machine a new ID. The first 16 of the 64 digits are used, which makes 19
  // characters with the dashes.
  std::string hex = sha256_hex_upper(node + "|" + std::to_string(mac) + "|" + os);
  return hex.substr(0, 4) + "-" + hex.substr(4, 4) + "-" + hex.substr(8, 4) + "-" +
         hex.substr(12, 4);
}

std::string host_node_name() {
  struct utsname u {};
  return ::uname(&u) == 0 ? std::string(u.nodename) : std::string();
}

std::uint64_t hardware_address() {
  std::error_code ec;
  std::vector<fs::path> interfaces;
  // With ec, a folder that cannot be opened gives an empty loop and a final result of 0.
  for (const auto& entry : fs::directory_iterator("/sys/class/net", ec))
    interfaces.push_back(entry.path());
  // Directory order is unspecified; sorting lets the same interface win on each run while the set
  // of interfaces is unchanged.
  std::sort(interfaces.begin(), interfaces.end());
  for (const auto& dir : interfaces) {
    if (dir.filename() == "lo") continue;
    std::ifstream in(dir / "address");
    std::string text;
    if (!(in >> text)) continue;
    std::uint64_t mac = parse_mac(text);
    // Zero stands for a malformed or all-zero address, so the search moves on to the next
    // interface.
    if (mac != 0) return mac;
  }
  return 0;
}

std::string os_name() {
#if defined(__APPLE__)
  return "Darwin";
#elif defined(_WIN32)
  return "Windows";
#else
  return "Linux";
#endif
}

std::string get_machine_id(const fs::path& data_dir, const MachineIdOptions& options) {
  const fs::path cache = data_dir / ".machine_id";
  std::string cached;
  if (read_file(cache, cached)) {
    cached = core::text::trim(cached);
    // Only the length is checked. A derived ID has 19 characters and passes; anything under 16 is
    // derived again and overwritten.
    if (cached.size() >= 16) return core::text::ascii_upper(cached);
  }
  std::string id = derive_machine_id(host_node_name(), hardware_address(), os_name());
  try {
    fs::create_directories(data_dir);
    AtomicWriteOptions opts;
    // Strict keeps the default owner-only mode; otherwise everyone may read the cache.
    if (!options.strict)
      opts.mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read;
    write_file_atomic(cache, id, opts);
  } catch (const std::exception&) {
    // Without strict a failed save is ignored: the ID is still returned and is derived again on
    // the next call.
    if (options.strict) throw;
  }
  return id;
}

std::string get_machine_id() {
  return get_machine_id(user_data_dir());
}

std::string effective_machine_id(const nlohmann::ordered_json& config, const fs::path& data_dir) {
  if (config.is_object() && config.contains("automation") && config["automation"].is_object()) {
    const auto& automation = config["automation"];
    if (automation.contains("machine_id") && automation["machine_id"].is_string()) {
      std::string id = core::text::trim(automation["machine_id"].get<std::string>());
      // Apart from trimming, a configured ID is returned as written, neither upper-cased nor
      // cached. A blank one falls through to the cached or derived ID.
      if (!id.empty()) return id;
    }
  }
  return get_machine_id(data_dir);
}

}  // namespace kestrano
