/*
 * Plays the phone's part for the tests: it seals a job for the device's public key and opens the
 * result that comes back. Sealing draws a fresh AES key and IV, encrypts the plaintext under them
 * and wraps the AES key with RSA. The caller gets both the envelope and the bare key, and must
 * keep the key because opening the reply needs it. Binary fields travel as unpadded base64url,
 * converted on the way in and out. Bad base64, a failed RSA encryption and a wrong tag surface as
 * std::runtime_error.
 */
#pragma once
// The phone's half of the envelope protocol, written directly against OpenSSL (standard
// base64 turned into base64url by hand) so the tests check the device against an independent
// implementation rather than against itself.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kestrano::remote::testing {

inline std::string std_b64_to_url(std::string s) {
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

inline std::string b64url(const std::string& bytes) {
  // EVP_EncodeBlock writes 4 characters for each started group of 3 bytes and then a NUL, hence
  // the extra byte, which the resize to n drops. One input byte gives a 5-byte buffer and n = 4.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return std_b64_to_url(out);
}

inline std::string unb64url(std::string s) {
  for (char& c : s) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (s.size() % 4) s += '=';
  std::string out(s.size(), '\0');
  int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  if (n < 0) throw std::runtime_error("bad base64");
  // EVP_DecodeBlock counts padding as zero bytes in n, so they are taken off here. "QQ" is padded
  // to "QQ==", decodes with n = 3 and pad = 2, and leaves the single byte "A".
  std::size_t pad = s.size() >= 2 && s[s.size() - 1] == '=' ? (s[s.size() - 2] == '=' ? 2 : 1) : 0;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

inline std::string rsa_oaep_encrypt(const std::string& public_pem, const std::string& data) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(public_pem.data(), static_cast<int>(public_pem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
  EVP_PKEY_encrypt_init(ctx.get());
  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING);
  EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256());
  EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256());
  std::size_t len = 0;
  auto* in = reinterpret_cast<const unsigned char*>(data.data());
  // With a null output this call only reports the largest size the result may take. The second
  // call writes the data and sets len to the size actually used.
  EVP_PKEY_encrypt(ctx.get(), nullptr, &len, in, data.size());
  std::string out(len, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in,
                       data.size()) != 1)
    throw std::runtime_error("RSA-OAEP encryption failed");
  out.resize(len);
  return out;
}

// AES-256-GCM; returns ciphertext || tag. open=true checks and returns plaintext instead
// (throws on a bad tag).
inline std::string gcm(bool seal, const std::string& key, const std::string& iv,
                       const std::string& data, const std::string& aad) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  auto u = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, seal);
  // The IV length must be set after the cipher is chosen and before the key and IV are loaded,
  // which is why initialisation is split into two calls.
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
  EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, u(key), u(iv), seal);
  int len = 0;
  // A null output buffer marks this input as AAD: it is covered by the tag but yields no output,
  // and it must go in before the body.
  EVP_CipherUpdate(ctx.get(), nullptr, &len, u(aad), static_cast<int>(aad.size()));
  std::string body = seal ? data : data.substr(0, data.size() - 16);
  std::string out(body.size() + 16, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EVP_CipherUpdate(ctx.get(), o, &len, u(body), static_cast<int>(body.size()));
  int fin = 0;
  if (!seal) {
    std::string tag = data.substr(data.size() - 16);
    // The expected tag has to be in place before the final call, since that call does the
    // comparison. When sealing, the order is reversed: the tag can be read only after the final
    // call.
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data());
    if (EVP_CipherFinal_ex(ctx.get(), o + len, &fin) != 1) throw std::runtime_error("bad tag");
    out.resize(static_cast<std::size_t>(len + fin));
    return out;
  }
  EVP_CipherFinal_ex(ctx.get(), o + len, &fin);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, o + len + fin);
  out.resize(static_cast<std::size_t>(len + fin) + 16);
  return out;
}

struct SealedJob {
  nlohmann::ordered_json envelope;
  std::string aes_key;
};

// Seals `plaintext` as the phone does; `aad_purpose` is the job type bound into the AAD.
inline SealedJob phone_seal(const std::string& public_pem, const std::string& key_id,
                            const std::string& aad_purpose, const std::string& plaintext) {
  std::string key(32, '\0'), iv(12, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), 32);
  RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 12);
  // The AAD is not sent in the envelope, so the device has to rebuild the same string. For a
  // referral job it reads "bni-remote-v1|create_referral|" followed by the key id.
  std::string aad = "bni-remote-v1|" + aad_purpose + "|" + key_id;
  nlohmann::ordered_json env = {
      {"version", 1},     {"alg", "RSA-OAEP-256+A256GCM"},
      {"key_id", key_id}, {"wrapped_key", b64url(rsa_oaep_encrypt(public_pem, key))},
      {"iv", b64url(iv)}, {"ciphertext", b64url(gcm(true, key, iv, plaintext, aad))}};
  return {env, key};
}

// Opens a result envelope as the phone does; throws on a bad tag.
inline std::string phone_open_result(const nlohmann::ordered_json& env, const std::string& key,
                                     const std::string& aad) {
  return gcm(false, key, unb64url(env["iv"]), unb64url(env["ciphertext"]), aad);
}

}  // namespace kestrano::remote::testing
