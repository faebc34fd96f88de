#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

// Small OpenSSL helpers shared by the vault and the remote envelopes. Byte strings travel as
// std::string.
namespace kestrano::secrets::crypto {

// Authentication failed, or a key / IV of the wrong size: the data cannot be trusted.
class AuthenticationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Any other OpenSSL failure.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string random_bytes(std::size_t n);  // OS random source; throws CryptoError
std::string sha256(std::string_view data);

// AES-256-GCM; the result is ciphertext followed by the 16-byte tag.
std::string aes_gcm_seal(std::string_view key, std::string_view iv, std::string_view plaintext,
                         std::string_view aad);
// Checks the tag before returning anything; throws AuthenticationError.
std::string aes_gcm_open(std::string_view key, std::string_view iv, std::string_view sealed,
                         std::string_view aad);

// Wipes a buffer that held key material.
void cleanse(std::string& s);

}  // namespace kestrano::secrets::crypto
