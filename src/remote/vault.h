#pragma once
// The vault lives in the secrets layer; the remote subsystem keeps its names, and its users
// see a refused password as RemoteAgentError.
#include "remote/errors.h"
#include "secrets/vault.h"

namespace kestrano::remote {

using secrets::SecretMap;
using secrets::VAULT_AAD;

using secrets::bni_password_account;
using secrets::delete_bni_password;
using secrets::has_bni_password;
using secrets::load_bni_password;
using secrets::machine_fingerprint;
using secrets::normalize_email;
using secrets::private_key_account;
using secrets::vault_delete_secret;
using secrets::vault_disabled;
using secrets::vault_key;
using secrets::vault_key_path;
using secrets::vault_load_secret;
using secrets::vault_load_token;
using secrets::vault_lock;
using secrets::vault_path;
using secrets::vault_read_all;
using secrets::vault_store_secret;
using secrets::vault_store_token;
using secrets::vault_write_all;

inline void store_bni_password(const std::string& email, const std::string& password) {
  try {
    secrets::store_bni_password(email, password);
  } catch (const secrets::VaultError& e) {
    throw RemoteAgentError(e.what());
  }
}

}  // namespace kestrano::remote
