/*
 * Opens encrypted jobs and seals their results. A job carries an AES key wrapped for the device's
 * RSA key, and that AES key protects the payload with GCM. Decryption checks the header, unwraps
 * the key, opens the payload and compares its purpose; it returns the AES key too, so that a
 * result can be sealed with it. Purpose and key id are authenticated in both directions without
 * being encrypted. Enrolment uses the remaining functions to create an RSA pair or rebuild its
 * public half.
 */
#include "remote/envelope.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "remote/b64url.h"
#include "remote/constants.h"
#include "remote/errors.h"
#include "remote/text.h"

namespace kestrano::remote {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Part of the authenticated data, so both ends must use the identical text; changing it makes
// envelopes from the other side fail to open.
constexpr const char* kAadLabel = "bni-remote-v1|";
constexpr const char* kVerifyFailed = "無法驗證或解開加密工作";
constexpr const char* kOpenFailed = "無法解開加密工作";

// A job that fails to verify, versus one that fails for another reason.
struct VerifyFailure {};
// Has no handler of its own: the catch-all in decrypt_job_envelope turns it into the kOpenFailed
// message.
struct OpenFailure {};

// The memory belongs to the BIO, so the text is copied out before the BIO is freed.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

// Never asks for a pass phrase: an encrypted key simply fails to load.
int no_password(char*, int, int, void*) {
  return 0;
}

// The BIO reads straight from the string without copying it. Unreadable PEM gives a null key,
// which each caller has to check.
Pkey load_private(const std::string& pem) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  EVP_PKEY* key =
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, &no_password, nullptr) : nullptr;
  return Pkey(key, &EVP_PKEY_free);
}

// The key id is the base64url SHA-256 of the DER public key, so it depends on the key alone:
// rebuilding it from the saved private key gives the same id as at generation.
PublicKeyInfo describe_public(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
  unsigned char* der = nullptr;
  int der_len = i2d_PUBKEY(key, &der);
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1 || der_len <= 0) {
    // i2d_PUBKEY allocates this buffer, so both paths must free it; OPENSSL_free accepts null.
    OPENSSL_free(der);
    throw crypto::CryptoError("public key encoding failed");
  }
  std::string der_text(reinterpret_cast<char*>(der), static_cast<std::size_t>(der_len));
  OPENSSL_free(der);
  return {bio_text(bio.get()), b64url_encode(crypto::sha256(der_text))};
}

std::string unwrap_key(EVP_PKEY* key, const std::string& wrapped) {
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) throw OpenFailure{};
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr), &EVP_PKEY_CTX_free);
  // RSA-OAEP-256 needs SHA-256 for the OAEP digest and for MGF1. OpenSSL defaults to SHA-1, with
  // which unwrapping would fail.
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1) {
    throw OpenFailure{};
  }
  const auto* in = reinterpret_cast<const unsigned char*>(wrapped.data());
  std::size_t out_len = 0;
  // The first call only asks for an upper bound, 256 bytes for a 2048-bit key. The second sets the
  // real length, such as 32, and the resize below cuts the string to it.
  if (EVP_PKEY_decrypt(ctx.get(), nullptr, &out_len, in, wrapped.size()) != 1) throw OpenFailure{};
  std::string out(out_len, '\0');
  if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &out_len, in,
                       wrapped.size()) != 1) {
    throw OpenFailure{};
  }
  out.resize(out_len);
  return out;
}

std::string field_text(const Json& envelope, const char* name) {
  auto it = envelope.find(name);
  return it != envelope.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The key id "taken as text": absent or null is empty; other values as their JSON text.
std::string key_id_text(const Json& envelope) {
  auto it = envelope.find("key_id");
  if (it == envelope.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Text of a base64url member; anything but a string counts as missing.
std::string b64_field(const Json& envelope, const char* name, std::size_t max_bytes) {
  return b64url_decode(field_text(envelope, name), name, max_bytes);
}

void check_header(const Json& envelope) {
  if (!envelope.is_object()) throw RemoteAPIError("invalid_envelope", "加密工作信封格式錯誤");
  auto version = envelope.find("version");
  // The number 1 is accepted, also when written 1.0, but the string "1" is not.
  bool version_ok = version != envelope.end() && version->is_number() && *version == 1;
  if (!version_ok || field_text(envelope, "alg") != ENVELOPE_ALGORITHM) {
    throw RemoteAPIError("invalid_envelope", "不支援的加密信封版本");
  }
  // A numeric id is taken as text, so 7 becomes "7"; the same text later enters the authenticated
  // data.
  std::string key_id = key_id_text(envelope);
  if (key_id.empty() || text::utf8_length(key_id) > MAX_KEY_ID_CHARS) {
    throw RemoteAPIError("invalid_envelope", "key_id 格式錯誤");
  }
}

// aes_key is filled before the payload has been authenticated, so it may be used only if this
// function returns. On a throw, decrypt_job_envelope drops it along with its local job.
Json open_payload(const Json& envelope, const std::string& private_pem, const std::string& purpose,
                  const std::string& key_id, std::string& aes_key) {
  Pkey key = load_private(private_pem);
  if (!key) throw VerifyFailure{};
  // A wrapped key is as long as the RSA modulus: 256 bytes for the keys generated here, while the
  // limit of 512 leaves room for 4096 bits.
  std::string wrapped = b64_field(envelope, "wrapped_key", 512);
  aes_key = unwrap_key(key.get(), wrapped);
  // AES-256 takes a key of exactly 32 bytes.
  if (aes_key.size() != 32) throw VerifyFailure{};
  std::string iv = b64_field(envelope, "iv", 32);
  std::string sealed = b64_field(envelope, "ciphertext", 65'536);
  std::string plain;
  try {
    // The authenticated data is rebuilt from the expected purpose, so a job sealed for another
    // purpose or key id fails here even with the right AES key.
    plain = crypto::aes_gcm_open(aes_key, iv, sealed, envelope_aad(purpose, key_id));
  } catch (const crypto::AuthenticationError&) {
    throw VerifyFailure{};
  }
  Json parsed = Json::parse(plain, nullptr, false);  // also refuses invalid UTF-8
  // Wiped before the parse result is examined, so malformed JSON does not leave the decrypted text
  // in this buffer.
  crypto::cleanse(plain);
  if (parsed.is_discarded()) throw VerifyFailure{};
  return parsed;
}

}  // namespace

// Purpose "x" with key id "k1" gives "bni-remote-v1|x|k1"; its result uses
// "bni-remote-v1|x-result|k1".
std::string envelope_aad(const std::string& purpose, const std::string& key_id) {
  return kAadLabel + purpose + "|" + key_id;
}

// Writes no whitespace and replaces invalid UTF-8 instead of throwing.
std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The private key is written as PEM without a pass phrase, which load_private relies on, so its
// secrecy rests on where the caller keeps it.
EncryptionKeyPair generate_encryption_keypair() {
  Pkey key(EVP_RSA_gen(2048), &EVP_PKEY_free);
  Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!key || !bio ||
      PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw crypto::CryptoError("RSA key generation failed");
  }
  PublicKeyInfo pub = describe_public(key.get());
  return {bio_text(bio.get()), pub.public_pem, pub.key_id};
}

// The type check matters because PEM can hold other kinds of key, which would load but could not
// unwrap a job.
PublicKeyInfo public_key_from_private(const std::string& private_pem) {
  Pkey key = load_private(private_pem);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    throw RemoteAgentError("裝置加密私鑰已損壞，請重新註冊裝置");
  }
  return describe_public(key.get());
}

OpenedJob decrypt_job_envelope(const Json& envelope, const std::string& private_pem,
                               const std::string& expected_purpose) {
  // An empty key can get this far because DeviceState::load accepts a state without one.
  if (private_pem.empty()) {
    throw RemoteAPIError("encryption_key_missing", "這台電腦尚未建立加密金鑰，請重新 enroll");
  }
  check_header(envelope);
  OpenedJob job;
  job.key_id = key_id_text(envelope);
  try {
    job.plaintext = open_payload(envelope, private_pem, expected_purpose, job.key_id, job.aes_key);
  } catch (const RemoteAPIError&) {
    // Rethrown so that an error with its own code keeps it; the catch-all below would otherwise
    // replace it.
    throw;
  } catch (const VerifyFailure&) {
    throw RemoteAPIError("payload_decryption_failed", kVerifyFailed);
  } catch (...) {
    throw RemoteAPIError("payload_decryption_failed", kOpenFailed);
  }
  const Json& p = job.plaintext;
  // The purpose must also stand inside the decrypted payload; matching authenticated data alone is
  // not enough.
  if (!p.is_object() || !p.contains("purpose") || !p["purpose"].is_string() ||
      p["purpose"].get<std::string>() != expected_purpose) {
    throw RemoteAPIError("invalid_payload", "加密工作用途不符");
  }
  return job;
}

Json encrypt_result_envelope(const Json& result, const std::string& aes_key,
                             const std::string& key_id, const std::string& purpose) {
  // Each result gets a fresh 12-byte IV, because using an IV twice under the same AES key breaks
  // GCM's protection.
  std::string iv = crypto::random_bytes(12);
  std::string plain = compact_json(result);
  // The limit applies to the serialized bytes before encryption; base64url later makes the sent
  // text about a third longer.
  if (plain.size() > MAX_RESULT_PLAINTEXT_BYTES) {
    throw RemoteAPIError("result_too_large", "待處理清單超過手機傳輸上限");
  }
  // The "-result" suffix separates the directions, so a sealed job cannot pass as a result under
  // the same key.
  std::string sealed =
      crypto::aes_gcm_seal(aes_key, iv, plain, envelope_aad(purpose + "-result", key_id));
  crypto::cleanse(plain);
  // There is no wrapped_key in the output, so the reader must already hold the AES key.
  Json out = Json::object();
  out["version"] = 1;
  out["alg"] = ENVELOPE_ALGORITHM;
  out["key_id"] = key_id;
  out["iv"] = b64url_encode(iv);
  out["ciphertext"] = b64url_encode(sealed);
  return out;
}

}  // namespace kestrano::remote
