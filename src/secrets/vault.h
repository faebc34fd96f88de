#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

// The local secret vault: one AES-256-GCM file ("secrets.vault") in the data folder, keyed by
// SHA-256(key file bytes || machine fingerprint). Anything unreadable counts as empty.
namespace kestrano::secrets {

using SecretMap = std::map<std::string, std::string>;

inline constexpr const char* VAULT_FILENAME = "secrets.vault";
inline constexpr const char* VAULT_KEY_FILENAME = ".vault_key";

// A password the vault cannot take; the message is meant for the member.
class VaultError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Authenticated data of every vault write and read; fixed for format version 1.
inline constexpr const char* VAULT_AAD = "kestrano-local-vault-v1";

std::mutex& vault_lock();

bool vault_disabled();
std::filesystem::path vault_path();
std::filesystem::path vault_key_path();
std::string machine_fingerprint();
std::string vault_key();  // 32 bytes; creates or replaces a malformed key file

SecretMap vault_read_all();
bool vault_write_all(const SecretMap& items);
bool vault_store_secret(const std::string& account, const std::string& secret);
std::string vault_load_secret(const std::string& account);
void vault_delete_secret(const std::string& account);
bool vault_store_token(const std::string& device_id, const std::string& token);
std::string vault_load_token(const std::string& device_id);

std::string private_key_account(const std::string& device_id);
std::string bni_password_account(const std::string& email);

// Trimmed, lower-cased e-mail.
std::string normalize_email(const std::string& email);

// The member's BNI Connect password. store throws VaultError (bad e-mail, empty password,
// vault refused the write); the others never throw.
void store_bni_password(const std::string& email, const std::string& password);
bool has_bni_password(const std::string& email);
std::string load_bni_password(const std::string& email);
void delete_bni_password(const std::string& email);

}  // namespace kestrano::secrets
