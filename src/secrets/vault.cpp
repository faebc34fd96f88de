/*
 * Keeps named secrets in one encrypted file, as a JSON object of account names and strings sealed
 * with AES-256-GCM. Storing or deleting a secret reads the whole map, changes it and writes it all
 * back under vault_lock(). The key is derived from a random key file and the machine's
 * fingerprint, so the vault file alone cannot be opened. Tokens, private keys and portal passwords
 * share the map and are kept apart by their account names.
 */
#include "secrets/vault.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/machine_id.h"
#include "core/paths.h"
#include "core/text.h"
#include "secrets/crypto.h"

namespace fs = std::filesystem;

namespace kestrano::secrets {
namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kKeyFileBytes = 32;
constexpr const char* kVaultWriteRefused = "無法寫入本機加密保險庫，為避免明碼落地已取消儲存";

// Why a read failed; only this name ever reaches the log.
struct VaultReadFailure {
  const char* type;
};

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  // Counts the bytes that are not continuation bytes, which gives characters: the bytes C3 A9 40
  // 78 count as 3.
  for (char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool env_is_one(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && std::string(v) == "1";
}

void restrict_to_owner(const fs::path& file) {
  // The call replaces the whole permission set, so on POSIX systems group and others lose access.
  std::error_code ec;  // permission failures are ignored
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
}

void write_secret_file(const fs::path& target, const std::string& data) {
  AtomicWriteOptions options;
  options.temp_name = target.filename().string() + ".tmp";
  write_file_atomic(target, data, options);
  restrict_to_owner(target);
}

std::string derive_key(const std::string& key_file_bytes) {
  // Both parts enter the hash, so a vault can be opened only with the same key file and the same
  // fingerprint. The 32-byte digest is exactly the key size AES-256 needs.
  std::string material = key_file_bytes + machine_fingerprint();
  std::string key = crypto::sha256(material);
  crypto::cleanse(material);
  return key;
}

SecretMap parse_items(const std::string& plain) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which is turned into the
  // named failure.
  auto json = nlohmann::json::parse(plain, nullptr, false);
  if (json.is_discarded()) throw VaultReadFailure{"JSONDecodeError"};
  if (!json.is_object()) throw VaultReadFailure{"TypeError"};
  SecretMap items;
  // Entries that are not strings are skipped, so the map holds nothing but usable secrets.
  for (auto& [name, value] : json.items())
    if (value.is_string()) items[name] = value.get<std::string>();
  return items;
}

SecretMap read_vault_file() {
  std::string data;
  if (!read_file(vault_path(), data)) throw VaultReadFailure{"OSError"};
  // The file is a 12-byte nonce, the ciphertext and a 16-byte tag. Up to 12 bytes read as an empty
  // vault, while 13 to 27 bytes are too short for the tag and end as "InvalidTag".
  if (data.size() <= kNonceBytes) return {};
  std::string key;
  try {
    key = vault_key();
  } catch (const std::exception&) {
    throw VaultReadFailure{"KeyError"};
  }
  std::string plain;
  try {
    plain = crypto::aes_gcm_open(key, std::string_view(data).substr(0, kNonceBytes),
                                 std::string_view(data).substr(kNonceBytes), VAULT_AAD);
  } catch (const std::exception&) {
    crypto::cleanse(key);
    throw VaultReadFailure{"InvalidTag"};
  }
  crypto::cleanse(key);
  SecretMap items = parse_items(plain);
  crypto::cleanse(plain);
  return items;
}

}  // namespace

// Serialises the read-change-write cycles within this process. The mutex is not recursive, so code
// that holds it must not call vault_store_secret or vault_delete_secret.
std::mutex& vault_lock() {
  static std::mutex lock;
  return lock;
}

bool vault_disabled() {
  // Either variable is enough, and only the exact text "1" counts; "true" leaves the vault
  // enabled.
  return env_is_one("BNI_REMOTE_DISABLE_VAULT") || env_is_one("BNI_REMOTE_DISABLE_KEYRING");
}

fs::path vault_path() {
  return user_data_dir() / VAULT_FILENAME;
}
fs::path vault_key_path() {
  return user_data_dir() / VAULT_KEY_FILENAME;
}

// This value feeds the vault key, so it has to come out the same on each run. The cached id is
// trimmed and upper-cased, which makes stray blanks and letter case irrelevant; one shorter than
// 16 characters is ignored and the id is derived from the host instead.
std::string machine_fingerprint() {
  std::string cached;
  if (read_file(user_data_dir() / ".machine_id", cached)) {
    cached = core::text::ascii_upper(core::text::trim(cached));
    if (cached.size() >= 16) return cached;
  }
  return derive_machine_id(host_node_name(), hardware_address(), os_name());
}

std::string vault_key() {
  std::string bytes;
  if (!read_file(vault_key_path(), bytes) || bytes.size() != kKeyFileBytes) {
    // On first use the key file is created here, so asking for the key can write to disk.
    bytes = crypto::random_bytes(kKeyFileBytes);
    write_secret_file(vault_key_path(), bytes);
  }
  std::string key = derive_key(bytes);
  crypto::cleanse(bytes);
  return key;
}

SecretMap vault_read_all() {
  std::error_code ec;
  // A vault that does not exist yet is a normal state and returns an empty map without a log
  // entry.
  if (!fs::exists(vault_path(), ec)) return {};
  try {
    return read_vault_file();
  } catch (const VaultReadFailure& f) {
    logging::get(logging::REMOTE)->debug("Local vault unreadable: {}", f.type);
  } catch (const std::exception&) {
    logging::get(logging::REMOTE)->debug("Local vault unreadable: {}", "Exception");
  }
  return {};
}

bool vault_write_all(const SecretMap& items) {
  std::string sealed;
  try {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [name, secret] : items) json[name] = secret;
    // Invalid UTF-8 is replaced here, since the default handler would throw and the write would
    // fail.
    std::string plain = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string key = vault_key();
    // Each write draws a new nonce, because GCM loses its protection when a nonce is used twice
    // with one key. It is stored in front of the ciphertext, where read_vault_file expects it.
    std::string nonce = crypto::random_bytes(kNonceBytes);
    sealed = nonce + crypto::aes_gcm_seal(key, nonce, plain, VAULT_AAD);
    crypto::cleanse(plain);
    crypto::cleanse(key);
  } catch (const std::exception&) {
    logging::get(logging::REMOTE)->debug("Cannot encrypt local vault: {}", "CryptoError");
    return false;
  }
  // Sealing is finished before the vault file is touched, so a failed encryption leaves the
  // existing file as it was.
  try {
    fs::create_directories(vault_path().parent_path());
    write_secret_file(vault_path(), sealed);
  } catch (const std::exception&) {
    logging::get(logging::REMOTE)->debug("Cannot write local vault: {}", "OSError");
    return false;
  }
  return true;
}

bool vault_store_secret(const std::string& account, const std::string& secret) {
  if (vault_disabled() || account.empty() || secret.empty()) return false;
  // The lock spans both the read and the write; otherwise two threads could start from the same
  // map and the later write would drop the other's secret.
  std::lock_guard guard(vault_lock());
  SecretMap items = vault_read_all();
  items[account] = secret;
  return vault_write_all(items);
}

std::string vault_load_secret(const std::string& account) {
  if (vault_disabled() || account.empty()) return {};
  SecretMap items = vault_read_all();
  auto it = items.find(account);
  return it == items.end() ? std::string() : it->second;
}

void vault_delete_secret(const std::string& account) {
  if (vault_disabled() || account.empty()) return;
  std::lock_guard guard(vault_lock());
  SecretMap items = vault_read_all();
  // An unknown account causes no write.
  if (items.erase(account) > 0) vault_write_all(items);
}

bool vault_store_token(const std::string& device_id, const std::string& token) {
  return vault_store_secret(device_id, token);
}

std::string vault_load_token(const std::string& device_id) {
  return vault_load_secret(device_id);
}

std::string private_key_account(const std::string& device_id) {
  // The suffix keeps this entry apart from the token, which is stored under the bare device id.
  return device_id + ":encryption-private-key";
}

std::string normalize_email(const std::string& email) {
  return core::text::ascii_lower(core::text::trim(email));
}

std::string bni_password_account(const std::string& email) {
  // Normalising here makes every spelling of an address reach one entry: " A@B " and "a@b" both
  // give "bni-password:a@b".
  return "bni-password:" + normalize_email(email);
}

// Unlike vault_store_secret, which returns false, this throws for each failure, including a
// disabled vault. The limit of 254 counts characters, not bytes.
void store_bni_password(const std::string& email, const std::string& password) {
  std::string normalized = normalize_email(email);
  if (normalized.empty() || normalized.find('@') == std::string::npos ||
      utf8_length(normalized) > 254) {
    throw VaultError("BNI Email 格式錯誤");
  }
  if (password.empty()) throw VaultError("BNI 密碼不可為空");
  if (!vault_store_secret(bni_password_account(normalized), password)) {
    throw VaultError(kVaultWriteRefused);
  }
}

bool has_bni_password(const std::string& email) {
  return !normalize_email(email).empty() && !load_bni_password(email).empty();
}

std::string load_bni_password(const std::string& email) {
  // The e-mail must be tested here: with an empty one the account name would still be
  // "bni-password:", which passes the empty check in vault_load_secret.
  if (normalize_email(email).empty()) return {};
  return vault_load_secret(bni_password_account(email));
}

void delete_bni_password(const std::string& email) {
  if (normalize_email(email).empty()) return;
  vault_delete_secret(bni_password_account(email));
}

}  // namespace kestrano::secrets
