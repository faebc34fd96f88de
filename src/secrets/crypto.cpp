/*
 * Wraps OpenSSL's random source, SHA-256 and AES-256-GCM for callers that pass raw bytes in
 * strings. Sealing and opening share the same setup and the same order: key and IV, then the
 * additional data, then the payload, then the tag. Opening succeeds only with the key, IV and
 * additional data used for sealing.
 */
#include "secrets/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

namespace kestrano::secrets::crypto {
namespace {

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
constexpr int kTagBytes = 16;

const unsigned char* u8(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Prepares a context for either direction. A wrong key size or an empty IV is reported as
// AuthenticationError, so sealing can throw that type too, while a failing OpenSSL call gives
// CryptoError. The smart pointer frees the context on every exit.
Ctx start(std::string_view key, std::string_view iv, bool encrypt) {
  if (key.size() != 32) throw AuthenticationError("AES key must be 32 bytes");
  if (iv.empty()) throw AuthenticationError("empty IV");
  Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int enc = encrypt ? 1 : 0;
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, u8(key), u8(iv), enc) != 1) {
    throw CryptoError("AES-GCM setup failed");
  }
  return ctx;
}

void add_aad(EVP_CIPHER_CTX* ctx, std::string_view aad) {
  int len = 0;
  if (!aad.empty() &&
      EVP_CipherUpdate(ctx, nullptr, &len, u8(aad), static_cast<int>(aad.size())) != 1) {
    throw CryptoError("AES-GCM AAD failed");
  }
}

}  // namespace

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw CryptoError("random source failed");
  }
  return out;
}

std::string sha256(std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  SHA256(u8(data), data.size(), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string aes_gcm_seal(std::string_view key, std::string_view iv, std::string_view plaintext,
                         std::string_view aad) {
  Ctx ctx = start(key, iv, true);
  add_aad(ctx.get(), aad);
  // GCM does not pad, so the ciphertext is as long as the plaintext: 100 bytes seal to 116, and an
  // empty plaintext to the 16-byte tag alone.
  std::string out(plaintext.size() + kTagBytes, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0, fin = 0;
  if (EVP_CipherUpdate(ctx.get(), o, &len, u8(plaintext), static_cast<int>(plaintext.size())) !=
          1 ||
      EVP_CipherFinal_ex(ctx.get(), o + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, o + len + fin) != 1) {
    throw CryptoError("AES-GCM encryption failed");
  }
  out.resize(static_cast<std::size_t>(len + fin) + kTagBytes);
  return out;
}

std::string aes_gcm_open(std::string_view key, std::string_view iv, std::string_view sealed,
                         std::string_view aad) {
  if (sealed.size() < kTagBytes) throw AuthenticationError("sealed data shorter than the tag");
  Ctx ctx = start(key, iv, false);
  add_aad(ctx.get(), aad);
  std::string_view body = sealed.substr(0, sealed.size() - kTagBytes);
  std::string tag(sealed.substr(body.size()));
  std::string out(body.size(), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0, fin = 0;
  if (EVP_CipherUpdate(ctx.get(), o, &len, u8(body), static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1) {
    throw CryptoError("AES-GCM decryption failed");
  }
  if (EVP_CipherFinal_ex(ctx.get(), o + len, &fin) != 1) {
    // The update call has already written decrypted bytes to `out`, so they are wiped before the
    // failure is reported.
    cleanse(out);
    throw AuthenticationError("authentication failed");
  }
  out.resize(static_cast<std::size_t>(len + fin));
  return out;
}

void cleanse(std::string& s) {
  // OPENSSL_cleanse is used because a plain memset on a buffer about to die may be optimised away.
  // The string keeps its length, now filled with zero bytes.
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
}

}  // namespace kestrano::secrets::crypto
