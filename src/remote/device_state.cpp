/*
 * Splits the enrolled device's state between a JSON file and the local vault. Saving puts the
 * token and private key in the vault, then writes a file with the identifiers and markers that say
 * where each secret is kept. Loading reads that file, follows the markers back to the vault and
 * validates the address. The device id joins the two halves, because the vault entries are looked
 * up by it. A missing or incomplete state is reported as a RemoteAgentError.
 */
#include "remote/device_state.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "core/atomic_file.h"
#include "remote/app_env.h"
#include "remote/errors.h"
#include "remote/vault.h"

namespace fs = std::filesystem;

namespace kestrano::remote {
namespace {

constexpr const char* kVaultWriteRefused = "無法寫入本機加密保險庫，為避免明碼落地已取消儲存";
constexpr const char* kKeyringHint =
    "舊版把這台電腦的遠端裝置憑證存在系統鑰匙圈。請執行 kestrano-remote migrate-vault "
    "搬進本機加密保險庫，或在手機控制台產生恢復碼後用 recover 重新註冊這台電腦";

// Absent and null both read as empty, so callers test one condition; a number such as 12 comes
// back as "12".
std::string text_of(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Files still marked "keyring" are looked up in the vault too, so secrets moved there are found
// without rewriting the marker.
bool stored_in_vault(const std::string& storage) {
  return storage == "vault" || storage == "keyring";
}

Json read_state_json(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) throw RemoteAgentError("尚未註冊遠端裝置，請先執行 enroll");
  std::string data;
  if (!read_file(file, data)) {
    throw RemoteAgentError("遠端裝置狀態檔損壞：無法讀取 " + file.string());
  }
  try {
    return Json::parse(data);
  } catch (const std::exception& e) {
    throw RemoteAgentError(std::string("遠端裝置狀態檔損壞：") + e.what());
  }
}

}  // namespace

DeviceState DeviceState::load(const std::optional<fs::path>& path) {
  Json data = read_state_json(path.value_or(state_path()));
  if (!data.is_object()) throw RemoteAgentError("遠端裝置狀態檔缺少必要欄位");
  DeviceState s;
  s.api_url = text_of(data, "api_url");
  s.device_id = text_of(data, "device_id");
  s.machine_id = text_of(data, "machine_id");
  if (s.api_url.empty() || s.device_id.empty() || s.machine_id.empty()) {
    throw RemoteAgentError("遠端裝置狀態檔缺少必要欄位");
  }
  std::string token_storage = text_of(data, "token_storage");
  // A token in the file wins; the vault is asked only when this field is empty.
  s.device_token = text_of(data, "device_token");  // files of earlier versions
  if (s.device_token.empty() && stored_in_vault(token_storage)) {
    s.device_token = vault_load_token(s.device_id);
  }
  if (s.device_token.empty()) {
    throw RemoteAgentError(token_storage == "keyring" ? kKeyringHint
                                                      : "找不到遠端裝置憑證，請重新註冊這台電腦");
  }
  // Unlike the token, a missing private key is no error here. It stays empty, and
  // decrypt_job_envelope refuses to work without it.
  s.encryption_private_key = text_of(data, "encryption_private_key");
  if (s.encryption_private_key.empty() && stored_in_vault(text_of(data, "private_key_storage"))) {
    s.encryption_private_key = vault_load_secret(private_key_account(s.device_id));
  }
  s.encryption_key_id = text_of(data, "encryption_key_id");
  s.api_url = validate_api_url(s.api_url);
  return s;
}

void DeviceState::save(const std::optional<fs::path>& path) const {
  fs::path file = path.value_or(state_path());
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  // If the file were written before the vault accepted the secrets, a refusal would leave markers
  // pointing at entries that do not exist.
  if (!vault_store_token(device_id, device_token)) throw RemoteAgentError(kVaultWriteRefused);
  if (!encryption_private_key.empty() &&
      !vault_store_secret(private_key_account(device_id), encryption_private_key)) {
    throw RemoteAgentError(kVaultWriteRefused);
  }
  Json data = Json::object();
  data["api_url"] = api_url;
  data["device_id"] = device_id;
  data["machine_id"] = machine_id;
  data["token_storage"] = "vault";
  // With "none", load does not look in the vault for a key and leaves the field empty.
  data["private_key_storage"] = encryption_private_key.empty() ? "none" : "vault";
  data["encryption_key_id"] = encryption_key_id;
  data["saved_at"] = utc_now();
  AtomicWriteOptions options;
  options.temp_name = file.stem().string() + ".tmp";
  // The replace handler substitutes invalid UTF-8, where the default would make dump throw.
  write_file_atomic(file, data.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", options);
  std::error_code ec;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
}

}  // namespace kestrano::remote
