/*
 * Builds and sends a POST whose body is authenticated by an HMAC-SHA256 under the vendor key. The
 * signature is computed over the same string that becomes the request body, so the body must not
 * be reformatted between the two steps.
 */
#include "scoring/signed_request.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <stdexcept>

namespace kestrano::scoring {

std::string hmac_sha256_hex(std::string_view key, std::string_view body) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac.data(), &len)) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    // High nibble first, so the byte 0xA5 becomes "a5" and the 32-byte MAC gives 64 characters.
    hex += kHex[mac[i] >> 4];
    hex += kHex[mac[i] & 0xF];
  }
  return hex;
}

net::HttpResponse post_signed_json(const VendorSettings& settings, std::string_view path,
                                   const std::string& body, std::size_t max_response_bytes) {
  net::HttpRequest r;
  r.method = "POST";
  r.url = settings.base_url + std::string(path);
  r.headers = {{"Content-Type", "application/json"},
               {"X-Sig", hmac_sha256_hex(settings.signing_key, body)}};
  r.body = body;
  // The same limit is set for connecting and for the request as a whole.
  r.connect_timeout = settings.timeout;
  r.timeout = settings.timeout;
  r.max_response_bytes = max_response_bytes;
  return net::perform(r);
}

}  // namespace kestrano::scoring
