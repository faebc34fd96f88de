/*
 * Finds the member's saved portal password, trying the vault first and the old settings field
 * second. A password found in the old field is handed to the caller and also moved into the vault,
 * so a lookup can change both the vault and the settings. The vault is reached through the two
 * functions of PasswordVault, and the overloads without that argument use the local one.
 */
#include "secrets/saved_password.h"

#include "core/logging.h"
#include "core/machine_id.h"
#include "core/text.h"
#include "secrets/crypto.h"
#include "secrets/legacy_obfuscation.h"
#include "secrets/vault.h"

namespace kestrano::secrets {
namespace {

// A missing key, a value of another type or a map that is no object all read as "", so hand-edited
// settings do not throw here.
std::string text_at(const ConfigMap& map, const std::string& key) {
  if (!map.is_object() || !map.contains(key) || !map.at(key).is_string()) return {};
  return map.at(key).get<std::string>();
}

const ConfigMap* object_at(const ConfigMap& map, const std::string& key) {
  if (!map.is_object() || !map.contains(key) || !map.at(key).is_object()) return nullptr;
  return &map.at(key);
}

std::string login_email(const ConfigMap& config) {
  const ConfigMap* login = object_at(config, "login");
  return login ? core::text::trim(text_at(*login, "email")) : std::string();
}

void strip_obf(ConfigMap& map, const std::string& user_key) {
  ConfigMap& users = map["users"];
  if (!users.is_object()) users = ConfigMap::object();
  ConfigMap& entry = users[user_key];
  if (!entry.is_object()) entry = ConfigMap::object();
  entry.erase("password_obf");
  // `login` is edited only if it exists, whereas the user's entry is created when missing.
  if (map.contains("login") && map["login"].is_object()) map["login"].erase("password_obf");
}

// Moves a decoded legacy password into the vault; the field goes only once the vault is
// known to give the same password back.
void move_into_vault(ConfigStore& store, const PasswordVault& vault, const std::string& email,
                     const std::string& password) {
  try {
    vault.store(email, password);
    // Reading the password back guards against a store that reports no error but keeps nothing. On
    // a mismatch or an exception the old field stays, and the next lookup tries again.
    if (vault.load(email) != password) return;
    save_user_password_obf(store);
  } catch (const std::exception&) {
    logging::get(logging::GUI)->debug("Legacy password not moved into the vault; kept for later");
  }
}

}  // namespace

PasswordVault PasswordVault::local() {
  return {load_bni_password, store_bni_password};
}

std::string user_password_obf(const ConfigMap& config) {
  const std::string key = user_key_for(login_email(config));
  if (const ConfigMap* users = object_at(config, "users")) {
    // A present key decides the result even if its value is not a string: that gives "" and does
    // not fall through to `login`.
    if (const ConfigMap* entry = object_at(*users, key); entry && entry->contains("password_obf"))
      return text_at(*entry, "password_obf");
  }
  const ConfigMap* login = object_at(config, "login");
  return login ? text_at(*login, "password_obf") : std::string();
}

void save_user_password_obf(ConfigStore& store) {
  // The key is read once, before either edit, so the file and the in-memory settings are changed
  // for the same user.
  const std::string key = store.current_user_key();
  store.update_file([&](ConfigMap& map) { strip_obf(map, key); });
  strip_obf(store.config(), key);
}

std::string saved_bni_password(ConfigStore& store, const PasswordVault& vault) {
  const std::string email = login_email(store.config());
  std::string saved = vault.load(email);
  if (!saved.empty()) return saved;
  const std::string obfuscated = user_password_obf(store.config());
  if (obfuscated.empty()) return {};
  // The old value was tied to the machine id, so the same id is needed to decode it.
  const std::string key_text = effective_machine_id(store.config(), store.path().parent_path());
  std::string password = deobfuscate_password(obfuscated, key_text);
  if (password.empty()) return {};
  // The outcome of the move does not affect the result: the decoded password is returned even when
  // the vault refuses it.
  move_into_vault(store, vault, email, password);
  return password;
}

std::string saved_bni_password(ConfigStore& store) {
  return saved_bni_password(store, PasswordVault::local());
}

bool can_safely_auto_close(ConfigStore& store, const PasswordVault& vault) {
  try {
    // The e-mail is tested separately because an old `login` value can yield a password without
    // one. The lookup may also move that value into the vault, so this check is not read-only.
    return !login_email(store.config()).empty() && !saved_bni_password(store, vault).empty();
  } catch (const std::exception&) {
    logging::get(logging::GUI)->debug("Saved password lookup failed");
    return false;
  }
}

bool can_safely_auto_close(ConfigStore& store) {
  return can_safely_auto_close(store, PasswordVault::local());
}

}  // namespace kestrano::secrets
