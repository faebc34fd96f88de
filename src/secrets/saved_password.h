#pragma once
#include <functional>
#include <string>

#include "core/config_store.h"

// The member's remembered portal password: the vault first, then a legacy obfuscated value of
// older settings files, which is moved into the vault on its first lookup.
namespace kestrano::secrets {

// The vault operations the lookup uses; tests put a refusing or forgetful vault in their place.
struct PasswordVault {
  std::function<std::string(const std::string& email)> load;
  std::function<void(const std::string& email, const std::string& password)> store;  // throws
  static PasswordVault local();  // the vault file of the data folder
};

// users.<user key>.password_obf if that key is present, else login.password_obf, else "".
std::string user_password_obf(const ConfigMap& config);

// Removes password_obf from the current user's entry and from `login`, in the file and in
// memory (creating the user's entry like user_set). The program never writes one, so this
// only ever clears.
void save_user_password_obf(ConfigStore& store);

// The saved password for the in-memory login.email, or "".
std::string saved_bni_password(ConfigStore& store, const PasswordVault& vault);
std::string saved_bni_password(ConfigStore& store);

// A remembered e-mail and a saved password exist, so Chrome can be reopened without the
// member; any error gives false.
bool can_safely_auto_close(ConfigStore& store, const PasswordVault& vault);
bool can_safely_auto_close(ConfigStore& store);

}  // namespace kestrano::secrets
