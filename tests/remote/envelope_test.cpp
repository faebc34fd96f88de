#include "remote/envelope.h"

#include <gtest/gtest.h>

#include <functional>

#include "remote/b64url.h"
#include "remote/errors.h"
#include "remote/phone_side.h"
#include "remote/remote_test_env.h"

namespace kestrano::remote {
namespace {

using testing::phone_open_result;
using testing::phone_seal;
using testing::SealedJob;

const EncryptionKeyPair& device_keys() {
  static const EncryptionKeyPair keys = generate_encryption_keypair();
  return keys;
}

std::string job_text(const std::string& purpose) {
  return R"({"purpose":")" + purpose + R"(","requested_at":"2026-12-15T09:00:00+00:00","n":"名"})";
}

SealedJob sealed(const std::string& purpose = "fetch_pending") {
  const auto& k = device_keys();
  return phone_seal(k.public_pem, k.key_id, purpose, job_text(purpose));
}

// Runs the call and returns "code|message" of the RemoteAPIError it throws.
std::string failure(const std::function<void()>& call) {
  try {
    call();
  } catch (const RemoteAPIError& e) {
    return e.code() + "|" + e.what();
  }
  return "no error";
}

class EnvelopeTest : public testing::RemoteTest {};

TEST_F(EnvelopeTest, PhoneJobOpensAndResultOpensOnPhone) {
  SealedJob job = sealed();
  secret(job.aes_key);
  OpenedJob opened = decrypt_job_envelope(job.envelope, device_keys().private_pem, "fetch_pending");
  EXPECT_EQ(opened.plaintext["purpose"], "fetch_pending");
  EXPECT_EQ(opened.plaintext["n"], "名");
  EXPECT_EQ(opened.aes_key, job.aes_key);
  EXPECT_EQ(opened.key_id, device_keys().key_id);

  Json result = {{"purpose", "fetch_pending_result"}, {"items", {1, 2}}, {"t", "感謝"}};
  Json env = encrypt_result_envelope(result, opened.aes_key, opened.key_id, "fetch_pending");
  EXPECT_EQ(env["version"], 1);
  EXPECT_EQ(env["alg"], "RSA-OAEP-256+A256GCM");
  EXPECT_EQ(env["key_id"], device_keys().key_id);
  EXPECT_FALSE(env.contains("wrapped_key"));
  EXPECT_EQ(testing::unb64url(env["iv"]).size(), 12u);

  std::string aad = "bni-remote-v1|fetch_pending-result|" + device_keys().key_id;
  std::string plain = phone_open_result(env, job.aes_key, aad);
  EXPECT_EQ(plain, R"({"purpose":"fetch_pending_result","items":[1,2],"t":"感謝"})");
  std::string job_aad = "bni-remote-v1|fetch_pending|" + device_keys().key_id;
  EXPECT_THROW(phone_open_result(env, job.aes_key, job_aad), std::runtime_error);
}

TEST_F(EnvelopeTest, AadIsLabelTypeAndKeyId) {
  EXPECT_EQ(envelope_aad("fetch_traffic", "K"), "bni-remote-v1|fetch_traffic|K");
}

struct BadEnvelope {
  const char* name;
  std::function<void(Json&)> change;
  std::string expected;
};

std::string flip_first(const std::string& b64) {
  std::string raw = testing::unb64url(b64);
  raw[0] = static_cast<char>(raw[0] ^ 1);
  return testing::b64url(raw);
}

TEST_F(EnvelopeTest, RefusesEveryMalformedOrAlteredEnvelope) {
  const std::string verify = "payload_decryption_failed|無法驗證或解開加密工作";
  const auto& keys = device_keys();
  std::vector<BadEnvelope> cases = {
      {"not an object", [](Json& e) { e = Json::array(); },
       "invalid_envelope|加密工作信封格式錯誤"},
      {"version 2", [](Json& e) { e["version"] = 2; }, "invalid_envelope|不支援的加密信封版本"},
      {"version as text", [](Json& e) { e["version"] = "1"; },
       "invalid_envelope|不支援的加密信封版本"},
      {"other alg", [](Json& e) { e["alg"] = "RSA-OAEP+A128GCM"; },
       "invalid_envelope|不支援的加密信封版本"},
      {"no key_id", [](Json& e) { e.erase("key_id"); }, "invalid_envelope|key_id 格式錯誤"},
      {"key_id of 101", [](Json& e) { e["key_id"] = std::string(101, 'k'); },
       "invalid_envelope|key_id 格式錯誤"},
      {"no wrapped_key", [](Json& e) { e.erase("wrapped_key"); },
       "invalid_envelope|wrapped_key 格式錯誤"},
      {"wrapped_key of 1025 chars", [](Json& e) { e["wrapped_key"] = std::string(1025, 'A'); },
       "invalid_envelope|wrapped_key 格式錯誤"},
      {"wrapped_key of 513 bytes", [](Json& e) { e["wrapped_key"] = std::string(684, 'A'); },
       "invalid_envelope|wrapped_key 長度錯誤"},
      {"wrapped_key with *", [](Json& e) { e["wrapped_key"] = "AAAA*AAA"; },
       "invalid_envelope|wrapped_key 不是合法 base64url"},
      {"iv not text", [](Json& e) { e["iv"] = 12; }, "invalid_envelope|iv 格式錯誤"},
      {"iv of 33 bytes", [](Json& e) { e["iv"] = testing::b64url(std::string(33, 'i')); },
       "invalid_envelope|iv 長度錯誤"},
      {"ciphertext of 65537 bytes",
       [](Json& e) { e["ciphertext"] = testing::b64url(std::string(65537, 'c')); },
       "invalid_envelope|ciphertext 長度錯誤"},
      {"flipped ciphertext", [](Json& e) { e["ciphertext"] = flip_first(e["ciphertext"]); },
       verify},
      {"flipped iv", [](Json& e) { e["iv"] = flip_first(e["iv"]); }, verify},
      {"altered key_id", [](Json& e) { e["key_id"] = "x" + e["key_id"].get<std::string>(); },
       verify},
      {"16-byte AES key",
       [&](Json& e) {
         e["wrapped_key"] =
             testing::b64url(testing::rsa_oaep_encrypt(keys.public_pem, "0123456789abcdef"));
       },
       verify},
      {"wrapped key not for this device",
       [](Json& e) { e["wrapped_key"] = testing::b64url(std::string(256, 'w')); },
       "payload_decryption_failed|無法解開加密工作"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SealedJob job = sealed();
    c.change(job.envelope);
    EXPECT_EQ(
        failure([&] { decrypt_job_envelope(job.envelope, keys.private_pem, "fetch_pending"); }),
        c.expected);
  }
}

TEST_F(EnvelopeTest, WrongTypeOrPurposeIsRefused) {
  const auto& keys = device_keys();
  SealedJob job = sealed("fetch_pending");
  EXPECT_EQ(failure([&] { decrypt_job_envelope(job.envelope, keys.private_pem, "fetch_traffic"); }),
            "payload_decryption_failed|無法驗證或解開加密工作");

  // Sealed for fetch_traffic, but the plaintext claims another purpose.
  SealedJob lying =
      testing::phone_seal(keys.public_pem, keys.key_id, "fetch_traffic", job_text("fetch_pending"));
  EXPECT_EQ(
      failure([&] { decrypt_job_envelope(lying.envelope, keys.private_pem, "fetch_traffic"); }),
      "invalid_payload|加密工作用途不符");

  for (std::string text : {"[1,2]", "not json", "{\"purpose\":\"fetch_traffic\"", "\xff\xfe"}) {
    SCOPED_TRACE(text);
    SealedJob odd = testing::phone_seal(keys.public_pem, keys.key_id, "fetch_traffic", text);
    std::string expected = text == "[1,2]" ? "invalid_payload|加密工作用途不符"
                                           : "payload_decryption_failed|無法驗證或解開加密工作";
    EXPECT_EQ(
        failure([&] { decrypt_job_envelope(odd.envelope, keys.private_pem, "fetch_traffic"); }),
        expected);
  }
}

TEST_F(EnvelopeTest, MissingOrDamagedPrivateKey) {
  SealedJob job = sealed();
  EXPECT_EQ(failure([&] { decrypt_job_envelope(Json::array(), "", "fetch_pending"); }),
            "encryption_key_missing|這台電腦尚未建立加密金鑰，請重新 enroll");
  EXPECT_EQ(failure([&] {
              decrypt_job_envelope(job.envelope, "-----BEGIN PRIVATE KEY-----\nxx\n",
                                   "fetch_pending");
            }),
            "payload_decryption_failed|無法驗證或解開加密工作");
}

TEST_F(EnvelopeTest, KeyPairFormatAndKeyIdAgreement) {
  const auto& keys = device_keys();
  secret(keys.private_pem);
  EXPECT_TRUE(keys.private_pem.starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_TRUE(keys.public_pem.starts_with("-----BEGIN PUBLIC KEY-----\n"));
  EXPECT_EQ(keys.key_id.size(), 43u);
  PublicKeyInfo again = public_key_from_private(keys.private_pem);
  EXPECT_EQ(again.key_id, keys.key_id);
  EXPECT_EQ(again.public_pem, keys.public_pem);
  for (std::string bad : {std::string("garbage"), std::string()}) {
    try {
      public_key_from_private(bad);
      FAIL();
    } catch (const RemoteAgentError& e) {
      EXPECT_STREQ(e.what(), "裝置加密私鑰已損壞，請重新註冊裝置");
    }
  }
}

TEST_F(EnvelopeTest, EncryptedPrivateKeyIsDamagedNotPrompted) {
  const auto& keys = device_keys();
  std::unique_ptr<BIO, decltype(&BIO_free)> in(
      BIO_new_mem_buf(keys.private_pem.data(), static_cast<int>(keys.private_pem.size())),
      &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  char pass[] = "pw";
  PEM_write_bio_PKCS8PrivateKey(out.get(), key.get(), EVP_aes_256_cbc(), pass, 2, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(out.get(), &data);
  EXPECT_THROW(public_key_from_private(std::string(data, static_cast<std::size_t>(n))),
               RemoteAgentError);
}

TEST_F(EnvelopeTest, ResultSizeLimitIsSixtyThousandBytes) {
  std::string key(32, 'k');
  Json exact = {{"p", std::string(59992, 'a')}};  // {"p":"..."} is 8 bytes + the text
  ASSERT_EQ(compact_json(exact).size(), 60000u);
  EXPECT_NO_THROW(encrypt_result_envelope(exact, key, "kid", "fetch_pending"));
  Json over = {{"p", std::string(59993, 'a')}};
  EXPECT_EQ(failure([&] { encrypt_result_envelope(over, key, "kid", "fetch_pending"); }),
            "result_too_large|待處理清單超過手機傳輸上限");
}

TEST(B64Url, PaddingOptionalAndStrictAlphabet) {
  for (std::string bytes : {std::string("a"), std::string("ab"), std::string("abc"),
                            std::string("\xfb\xff\xfe", 3), std::string()}) {
    std::string enc = b64url_encode(bytes);
    EXPECT_EQ(enc.find('='), std::string::npos);
    EXPECT_EQ(enc.find_first_of("+/"), std::string::npos);
    EXPECT_EQ(enc, testing::b64url(bytes));
    if (bytes.empty()) continue;
    std::string padded = enc;
    while (padded.size() % 4) padded += '=';
    EXPECT_EQ(b64url_decode(enc, "f", 10), bytes);
    EXPECT_EQ(b64url_decode(padded, "f", 10), bytes);
  }
  struct Case {
    std::string input;
    std::size_t max;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"", 10, "invalid_envelope|f 格式錯誤"},
      {"AAAAA", 2, "invalid_envelope|f 格式錯誤"},  // 5 chars > 2 * 2
      {"AA+A", 10, "invalid_envelope|f 不是合法 base64url"},
      {"AA/A", 10, "invalid_envelope|f 不是合法 base64url"},
      {"A=AA", 10, "invalid_envelope|f 不是合法 base64url"},
      {"AAAAA", 10, "invalid_envelope|f 不是合法 base64url"},  // one leftover character
      {"AAA===", 10, "invalid_envelope|f 不是合法 base64url"},
      {"AAAAAA", 3, "invalid_envelope|f 長度錯誤"},  // 4 bytes > 3
      {"==", 10, "invalid_envelope|f 不是合法 base64url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(failure([&] { b64url_decode(c.input, "f", c.max); }), c.expected);
  }
}

}  // namespace
}  // namespace kestrano::remote
