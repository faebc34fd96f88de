/*
 * Copies secrets from the legacy store into the vault. The device id in the state file and the
 * login e-mail decide which accounts to look for; each one still empty in the vault is read,
 * stored and, on success, reported by its label. With neither known there are no candidates and
 * the result is empty.
 */
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "remote/app_env.h"
#include "remote/legacy_store.h"
#include "remote/vault.h"

namespace kestrano::remote {
namespace {

struct Candidate {
  std::string account;
  std::string label;
};

Json read_state_or_empty() {
  std::string data;
  if (!read_file(state_path(), data)) return Json::object();
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so it
  // ends as {} just like a missing file.
  Json parsed = Json::parse(data, nullptr, false);
  return parsed.is_object() ? parsed : Json::object();
}

std::string text_of(const Json& obj, const char* name) {
  auto it = obj.find(name);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string login_email(const std::string& given) {
  std::string email = normalize_email(given);
  if (!email.empty()) return email;
  // The configuration is read only when the given address normalises to nothing.
  Json config = read_app_config();
  auto login = config.find("login");
  if (login == config.end() || !login->is_object()) return {};
  return normalize_email(text_of(*login, "email"));
}

void mark_state_moved(Json state) {
  for (const char* key : {"token_storage", "private_key_storage"})
    if (text_of(state, key) == "keyring") state[key] = "vault";
  // A failed write is only logged, since by now the secrets that moved are already in the vault.
  try {
    write_file_atomic(state_path(),
                      state.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  } catch (const std::exception&) {
    logging::get(logging::REMOTE)->debug("Cannot rewrite device state: {}", "OSError");
  }
}

}  // namespace

std::vector<std::string> migrate_legacy_credentials(const std::string& email,
                                                    LegacyCredentialStore& store) {
  Json state = read_state_or_empty();
  std::string device_id = text_of(state, "device_id");
  std::vector<Candidate> candidates;
  if (!device_id.empty()) {
    candidates.push_back({device_id, "裝置憑證"});
    candidates.push_back({private_key_account(device_id), "裝置加密私鑰"});
  }
  std::string address = login_email(email);
  if (!address.empty()) candidates.push_back({bni_password_account(address), "BNI 密碼"});

  std::vector<std::string> moved;
  for (const Candidate& c : candidates) {
    if (!vault_load_secret(c.account).empty()) continue;
    std::string secret = legacy_store_load_secret(c.account, store);
    // The label is added only after the vault reports success. An item that failed is still
    // missing from the vault, so the next run tries it again.
    if (!secret.empty() && vault_store_secret(c.account, secret)) moved.push_back(c.label);
  }
  if (!moved.empty() && !device_id.empty()) mark_state_moved(state);
  return moved;
}

}  // namespace kestrano::remote
