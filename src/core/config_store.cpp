/*
 * Keeps settings in a YAML file and in the in-memory config_. Each write reads the file again
 * under one process-wide mutex, edits that fresh mapping and replaces the file, so keys the edit
 * does not touch keep their values on disk. Methods that mirror a change into config_ do so after
 * the write, so a failed write leaves memory as it was. Personal sections live in a per-user entry
 * under users, keyed by the login email held in config_.
 */
#include "core/config_store.h"
#include "core/text.h"

#include <algorithm>
#include <iostream>

#include "core/atomic_file.h"
#include "core/config_text.h"
#include "core/yaml_io.h"

namespace fs = std::filesystem;

namespace kestrano {
namespace {

// Null, false and the empty string mean removal. A 0, true or an empty object does not, so those
// values are stored.
bool is_removal(const ConfigMap& v) {
  return v.is_null() || (v.is_boolean() && !v.get<bool>()) ||
         (v.is_string() && v.get_ref<const std::string&>().empty());
}

// Replaces a child that is not an object, dropping its old value. ordered_json keeps members in a
// vector, so the returned reference holds only until the parent gains or loses a key.
ConfigMap& ensure_object(ConfigMap& parent, const std::string& key) {
  ConfigMap& child = parent[key];
  if (!child.is_object()) child = ConfigMap::object();
  return child;
}

// Checks each level before access, so a missing or wrongly typed section or value gives an empty
// string instead of an exception.
std::string string_or_empty(const ConfigMap& map, const char* section, const char* key) {
  if (!map.is_object() || !map.contains(section)) return {};
  const ConfigMap& s = map.at(section);
  if (!s.is_object() || !s.contains(key) || !s.at(key).is_string()) return {};
  return s.at(key).get<std::string>();
}

void write_config(const fs::path& file, const ConfigMap& map, const AtomicWriteOptions& opts) {
  // empty() is also true for null, so a null map is still written as a mapping.
  write_file_atomic(file, yaml_emit(map.empty() ? ConfigMap::object() : map), opts);
}

}  // namespace

// Not recursive: a change callback must not call update_file or another writing method, which
// would lock it a second time.
std::mutex& config_file_mutex() {
  static std::mutex m;
  return m;
}

std::string user_key_for(const std::string& email) {
  std::string key = core::text::ascii_lower(core::text::trim_view(email));
  return key.empty() ? "default" : key;
}

ConfigMap parse_config_text(const std::string& text, const fs::path& file) {
  ConfigMap map;
  try {
    map = yaml_parse(text);
  } catch (const YamlError& e) {
    throw ConfigError("設定檔 " + file.string() + " 第 " + std::to_string(e.line()) +
                      " 行格式錯誤：" + e.what());
  }
  if (map.is_null()) return ConfigMap::object();
  if (!map.is_object())
    throw ConfigError("設定檔 " + file.string() + " 第 1 行格式錯誤：最上層必須是設定項目的對應表");
  return map;
}

ConfigMap read_config_file(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return ConfigMap::object();
  std::string text;
  // Returning {} here would let the next update write back only its own keys and lose the rest of
  // the file.
  if (!read_file(file, text)) throw ConfigError("設定檔 " + file.string() + " 無法讀取");
  return parse_config_text(text, file);
}

// Does not read the file; config_ starts as an empty object and reload() fills it.
ConfigStore::ConfigStore(fs::path file) : file_(std::move(file)) {}

ConfigMap ConfigStore::load_config() {
  ConfigMap map;
  // Cleared first so that a successful load drops the reason left by an earlier failure.
  load_error_.clear();
  try {
    map = read_config_file(file_);
  } catch (const ConfigError& e) {
    load_error_ = e.what();
    map = ConfigMap::object();
  }
  ConfigMap& login = ensure_object(map, "login");
  login.erase("password");  // a plain password from old files is never used
  return map;
}

// An exception from the read or from change leaves the file unwritten. config_ is not touched
// here; callers that need it in step update it themselves.
void ConfigStore::update_file(const std::function<void(ConfigMap&)>& change) {
  std::lock_guard lock(config_file_mutex());
  ConfigMap map = read_config_file(file_);
  change(map);
  write_config(file_, map, {});
}

void ConfigStore::update_file_atomic(const std::function<void(ConfigMap&)>& change,
                                     const std::string& temp_name) {
  std::lock_guard lock(config_file_mutex());
  ConfigMap map = read_config_file(file_);
  change(map);
  AtomicWriteOptions opts;
  opts.temp_name = temp_name;
  write_config(file_, map, opts);
}

void ConfigStore::persist_email_and_strip_password(const std::string& email) {
  update_file([&](ConfigMap& map) {
    ConfigMap& login = ensure_object(map, "login");
    // An empty email leaves the stored one in place.
    if (!email.empty()) login["email"] = email;
    login.erase("password");
  });
}

void ConfigStore::persist_login_setting(const ConfigMap& pairs) {
  // One lambda edits both the file's mapping and config_, so the two follow the same removal rule.
  auto apply = [&](ConfigMap& login) {
    for (const auto& [key, value] : pairs.items()) {
      if (is_removal(value))
        login.erase(key);
      else
        login[key] = value;
    }
  };
  update_file([&](ConfigMap& map) { apply(ensure_object(map, "login")); });
  apply(ensure_object(config_, "login"));
}

std::string ConfigStore::current_user_key() const {
  return user_key_for(string_or_empty(config_, "login", "email"));
}

// Looks in the current user's entry, then at the top level, then uses the fallback. The contains()
// checks must come first because the const operator[] requires the key to exist.
ConfigMap ConfigStore::user_get(const std::string& section, const ConfigMap& fallback) const {
  const std::string key = current_user_key();
  if (config_.contains("users") && config_["users"].is_object()) {
    const ConfigMap& users = config_["users"];
    if (users.contains(key) && users[key].is_object() && users[key].contains(section))
      return users[key][section];
  }
  if (config_.contains(section)) return config_[section];
  return fallback;
}

// Replaces the whole section instead of merging into it. The key is taken once, so file and memory
// store it under the same user.
void ConfigStore::user_set(const std::string& section, const ConfigMap& value) {
  const std::string key = current_user_key();
  update_file(
      [&](ConfigMap& map) { ensure_object(ensure_object(map, "users"), key)[section] = value; });
  ensure_object(ensure_object(config_, "users"), key)[section] = value;
}

bool ConfigStore::migrate_to_per_user() {
  return migrate_to_per_user(std::cout);
}

// Does nothing when memory already has user entries, the email is blank or the file is absent. It
// calls write_config directly because update_file would lock the same mutex again and would write
// even when nothing moved.
bool ConfigStore::migrate_to_per_user(std::ostream& console) {
  if (config_.contains("users") && config_["users"].is_object() && !config_["users"].empty())
    return false;
  const std::string email =
      core::text::ascii_lower(core::text::trim_view(string_or_empty(config_, "login", "email")));
  std::error_code ec;
  if (email.empty() || !fs::exists(file_, ec)) return false;

  std::lock_guard lock(config_file_mutex());
  ConfigMap map = read_config_file(file_);
  std::vector<std::string> moved;
  // Starts from a copy of the entry the file may already have; a moved section overwrites one of
  // the same name. It has to be a copy, since erasing keys from map shifts its members.
  ConfigMap entry = map.contains("users") && map["users"].is_object() &&
                            map["users"].contains(email) && map["users"][email].is_object()
                        ? map["users"][email]
                        : ConfigMap::object();
  for (const char* section : PER_USER_SECTIONS) {
    if (!map.contains(section)) continue;
    entry[section] = map[section];
    map.erase(section);
    moved.emplace_back(section);
  }
  if (map.contains("login") && map["login"].is_object() && map["login"].contains("password_obf")) {
    entry["password_obf"] = map["login"]["password_obf"];
    map["login"].erase("password_obf");
    moved.emplace_back("login.password_obf");
  }
  if (moved.empty()) return false;
  ensure_object(map, "users")[email] = entry;
  write_config(file_, map, {});

  // Memory takes over the file's new mapping, with login treated as in load_config(), so edits
  // held only in config_ are dropped.
  config_ = map;
  ensure_object(config_, "login").erase("password");
  std::string list;
  for (const auto& m : moved) list += (list.empty() ? "" : ", ") + m;
  console << "[migrate] 已搬遷個人資料到 users." << email << ": " << list << std::endl;
  return true;
}

// The given map replaces the whole automation section; keys missing from it are gone afterwards.
void ConfigStore::save_automation_config(const ConfigMap& automation) {
  update_file([&](ConfigMap& map) { map["automation"] = automation; });
  config_["automation"] = automation;
}

}  // namespace kestrano
