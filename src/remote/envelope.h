#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "remote/crypto.h"

// End-to-end job envelopes between the phone and this device: RSA-OAEP (SHA-256, MGF1-SHA-256)
// wraps a per-job AES-256-GCM key; the result is sealed under the same key.
namespace kestrano::remote {

using Json = nlohmann::ordered_json;

inline constexpr std::size_t MAX_RESULT_PLAINTEXT_BYTES = 60'000;
inline constexpr std::size_t MAX_KEY_ID_CHARS = 100;

struct EncryptionKeyPair {
  std::string private_pem;  // unencrypted PKCS #8
  std::string public_pem;   // SubjectPublicKeyInfo
  std::string key_id;       // base64url SHA-256 of the DER SubjectPublicKeyInfo
};

struct PublicKeyInfo {
  std::string public_pem;
  std::string key_id;
};

// An opened job: its plaintext, the job's AES key (wiped when this is destroyed) and key id.
struct OpenedJob {
  Json plaintext;
  std::string aes_key;
  std::string key_id;

  OpenedJob() = default;
  OpenedJob(OpenedJob&&) = default;
  OpenedJob& operator=(OpenedJob&&) = default;
  ~OpenedJob() { crypto::cleanse(aes_key); }
};

// RSA 2048, exponent 65537.
EncryptionKeyPair generate_encryption_keypair();

// Throws RemoteAgentError "裝置加密私鑰已損壞，請重新註冊裝置" for an unreadable or encrypted key.
PublicKeyInfo public_key_from_private(const std::string& private_pem);

// Opens a job delivered under `expected_purpose`. Throws RemoteAPIError with the codes
// encryption_key_missing, invalid_envelope, payload_decryption_failed, invalid_payload.
OpenedJob decrypt_job_envelope(const Json& envelope, const std::string& private_pem,
                               const std::string& expected_purpose);

// Seals the compact JSON of `result` (at most 60,000 bytes, else RemoteAPIError
// result_too_large) under the job's AES key.
Json encrypt_result_envelope(const Json& result, const std::string& aes_key,
                             const std::string& key_id, const std::string& purpose);

// "bni-remote-v1|" + purpose + "|" + key_id
std::string envelope_aad(const std::string& purpose, const std::string& key_id);

// Compact JSON, non-ASCII as is (the form sent to the relay and sealed in results).
std::string compact_json(const Json& value);

}  // namespace kestrano::remote
