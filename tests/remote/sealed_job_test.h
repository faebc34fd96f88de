/*
 * Plays the phone's half of a job against an executor that holds the private key of device_keys().
 * seal() returns the job together with its AES key, and open() needs that same job to read the
 * result.
 */
#pragma once
// Fixture of the executor tests: jobs sealed as the phone seals them, results opened as the
// phone opens them, refusals as "code|message".
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/paths.h"
#include "remote/app_env.h"
#include "remote/envelope.h"
#include "remote/errors.h"
#include "remote/phone_side.h"
#include "remote_test_env.h"

namespace kestrano::remote::testing {

inline const EncryptionKeyPair& device_keys() {
  static const EncryptionKeyPair keys = generate_encryption_keypair();
  return keys;
}

class SealedJobTest : public RemoteTest {
 protected:
  SealedJob seal(const std::string& type, Json plaintext) {
    plaintext["purpose"] = type;
    // A time set by the test is kept, so a job can be given another age; the purpose is always
    // overwritten.
    if (!plaintext.contains("requested_at")) plaintext["requested_at"] = utc_now();
    SealedJob job =
        phone_seal(device_keys().public_pem, device_keys().key_id, type, plaintext.dump());
    secret(job.aes_key);
    return job;
  }
  Json open(const std::string& type, const Json& env, const SealedJob& job) {
    // The result is bound to its type and key id, so opening it under another type does not work.
    std::string aad = "bni-remote-v1|" + type + "-result|" + device_keys().key_id;
    return Json::parse(phone_open_result(env, job.aes_key, aad));
  }
  // Other exceptions pass through to the caller.
  static std::string refusal(const std::function<void()>& call) {
    try {
      call();
    } catch (const RemoteAPIError& e) {
      return e.code() + "|" + e.what();
    }
    return "no error";
  }
  void write_config(const std::string& yaml) {
    std::filesystem::create_directories(config_path().parent_path());
    std::ofstream(config_path()) << yaml;
  }
};

}  // namespace kestrano::remote::testing
