// Remote-control costs per job and per vault access.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "remote/b64url.h"
#include "remote/constants.h"
#include "remote/crypto.h"
#include "remote/envelope.h"
#include "remote/vault.h"

namespace {

using kestrano::remote::Json;

// Encrypts data to the public key with RSA-OAEP, using SHA-256 for both the OAEP and the MGF1
// digest. The smart pointers free the context first, then the key, then the BIO.
std::string rsa_encrypt(const std::string& public_pem, const std::string& data) {
  // The memory BIO reads the PEM text in place, so public_pem must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(public_pem.data(), static_cast<int>(public_pem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key.get(), nullptr), &EVP_PKEY_CTX_free);
  EVP_PKEY_encrypt_init(ctx.get());
  // OpenSSL accepts an OAEP digest only once the padding is OAEP, so this call comes before the
  // next two.
  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING);
  EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256());
  EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256());
  // len goes in as the buffer's capacity and comes out as the bytes written: a 2048-bit key gives
  // 256, and resize then cuts the 512 bytes to 256.
  std::size_t len = 512;
  std::string out(len, '\0');
  EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
  out.resize(len);
  return out;
}

// Open one job envelope (2 KB plaintext) and seal its result.
void BM_OpenJobAndSealResult(benchmark::State& state) {
  using namespace kestrano::remote;
  // Making the keys and sealing the job happen ahead of the loop, so neither is timed.
  EncryptionKeyPair keys = generate_encryption_keypair();
  std::string aes = crypto::random_bytes(32), iv = crypto::random_bytes(12);
  Json plain = {{"purpose", "fetch_pending"}, {"pad", std::string(2000, 'x')}};
  // The AES key travels RSA-wrapped, and the JSON is sealed under it with AES-GCM. The additional
  // data ties the ciphertext to the purpose and key_id, so opening it needs the same two values.
  Json env = {{"version", 1},
              {"alg", ENVELOPE_ALGORITHM},
              {"key_id", keys.key_id},
              {"wrapped_key", b64url_encode(rsa_encrypt(keys.public_pem, aes))},
              {"iv", b64url_encode(iv)},
              {"ciphertext",
               b64url_encode(crypto::aes_gcm_seal(aes, iv, compact_json(plain),
                                                   envelope_aad("fetch_pending", keys.key_id)))}};
  Json result = {{"purpose", "fetch_pending_result"}, {"pad", std::string(2000, 'y')}};
  for (auto _ : state) {
    OpenedJob job = decrypt_job_envelope(env, keys.private_pem, "fetch_pending");
    benchmark::DoNotOptimize(
        encrypt_result_envelope(result, job.aes_key, job.key_id, "fetch_pending"));
  }
}
BENCHMARK(BM_OpenJobAndSealResult)->Unit(benchmark::kMillisecond);

// Store one secret and load it back (a fresh data folder under /tmp).
void BM_VaultStoreLoad(benchmark::State& state) {
  // mkdtemp replaces the six X's inside dir itself, so dir then names the real folder that
  // remove_all deletes at the end.
  std::string dir = (std::filesystem::temp_directory_path() / "kestrano-bench-XXXXXX").string();
  ::setenv("XDG_CONFIG_HOME", ::mkdtemp(dir.data()), 1);
  for (auto _ : state) {
    kestrano::remote::vault_store_secret("bench", "secret-value");
    benchmark::DoNotOptimize(kestrano::remote::vault_load_secret("bench"));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_VaultStoreLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
