// libFuzzer: decrypt_job_envelope on arbitrary JSON must only ever refuse with RemoteAPIError.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/b64url.h"
#include "remote/constants.h"
#include "remote/envelope.h"
#include "remote/errors.h"

namespace {

const kestrano::remote::EncryptionKeyPair& keys() {
  static const auto k = kestrano::remote::generate_encryption_keypair();
  return k;
}

void open(const kestrano::remote::Json& envelope) {
  try {
    kestrano::remote::decrypt_job_envelope(envelope, keys().private_pem, "fetch_pending");
  } catch (const kestrano::remote::RemoteAPIError&) {
    // the expected refusal
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  auto parsed = kestrano::remote::Json::parse(input, nullptr, false);
  if (!parsed.is_discarded()) open(parsed);
  // The same bytes as each base64url field of an otherwise well-formed envelope.
  for (const char* field : {"wrapped_key", "iv", "ciphertext"}) {
    kestrano::remote::Json env = {{"version", 1},
                                  {"alg", kestrano::remote::ENVELOPE_ALGORITHM},
                                  {"key_id", keys().key_id},
                                  {"wrapped_key", "AAAA"},
                                  {"iv", "AAAAAAAAAAAAAAAA"},
                                  {"ciphertext", "AAAAAAAAAAAAAAAAAAAAAA"}};
    env[field] = kestrano::remote::b64url_encode(input);
    open(env);
  }
  return 0;
}
