// libFuzzer: b64url_decode never crashes, refuses only with RemoteAPIError, and what it
// accepts re-encodes to the same text without padding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/b64url.h"
#include "remote/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  try {
    std::string bytes = kestrano::remote::b64url_decode(input, "f", 512);
    std::string again = kestrano::remote::b64url_encode(bytes);
    std::string unpadded = input.substr(0, input.find('='));
    // Trailing bits of the last character may differ; every full character must match.
    if (again.size() != unpadded.size() ||
        again.substr(0, again.size() - 1) != unpadded.substr(0, unpadded.size() - 1)) {
      std::abort();
    }
  } catch (const kestrano::remote::RemoteAPIError&) {
  }
  std::string enc = kestrano::remote::b64url_encode(input);
  std::string round;
  if (!input.empty() && (!kestrano::remote::b64url_decode_strict(enc, round) || round != input))
    std::abort();
  return 0;
}
