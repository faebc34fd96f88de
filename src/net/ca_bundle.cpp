#include "core/paths.h"
#include "net/https_client.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrano::net {

fs::path ca_bundle_path() {
  const char* env = std::getenv("KESTRANO_CA_BUNDLE");
  if (env != nullptr && *env != '\0') return fs::path(env);
  std::error_code ec;
  fs::path shipped = resource_dir() / "ca-bundle.pem";
  if (fs::is_regular_file(shipped, ec)) return shipped;
  return {};
}

}  // namespace kestrano::net
