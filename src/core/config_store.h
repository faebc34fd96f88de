#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace kestrano {

using ConfigMap = nlohmann::ordered_json;

// Personal sections kept under users.<user key>, in this order.
inline constexpr const char* PER_USER_SECTIONS[] = {
    "create_referral", "one2one",       "traffic_light", "thank_you_amount",
    "business_type",   "referral_type", "thank_you_note"};

// config.yaml is unreadable (bad YAML, or not a mapping). Writes refuse with this error so
// that the member's file is never replaced by a guess.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Held around every read-modify-write of config.yaml in this process.
std::mutex& config_file_mutex();

// Reads config.yaml as a mapping: missing file or empty document -> {}. Throws ConfigError
// naming the file and line when it does not parse or is not a mapping.
ConfigMap read_config_file(const std::filesystem::path& file);

// The settings store: owns the in-memory configuration map and writes config.yaml by
// read-modify-write of its own keys only.
class ConfigStore {
 public:
  explicit ConfigStore(std::filesystem::path file);

  const std::filesystem::path& path() const { return file_; }
  ConfigMap& config() { return config_; }
  const ConfigMap& config() const { return config_; }

  // The file's mapping with `login` always present and `login.password` dropped. An unreadable
  // file gives {"login": {}} and leaves its reason in load_error().
  ConfigMap load_config();
  void reload() { config_ = load_config(); }
  const std::string& load_error() const { return load_error_; }

  void persist_email_and_strip_password(const std::string& email);
  // Each pair: empty/null/false removes login.<key>, anything else stores it; then mirrored.
  void persist_login_setting(const ConfigMap& pairs);
  std::string current_user_key() const;
  ConfigMap user_get(const std::string& section, const ConfigMap& fallback = nullptr) const;
  void user_set(const std::string& section, const ConfigMap& value);
  // Moves top-level personal sections under users.<email> once; returns true if it wrote.
  bool migrate_to_per_user(std::ostream& console);
  bool migrate_to_per_user();
  void save_automation_config(const ConfigMap& automation);

  // Read-modify-write under the process lock; `change` edits the file's mapping.
  void update_file(const std::function<void(ConfigMap&)>& change);
  // Same, but written through `temp_name` in the same folder with mode 0600 and renamed.
  void update_file_atomic(const std::function<void(ConfigMap&)>& change,
                          const std::string& temp_name);

 private:
  std::filesystem::path file_;
  ConfigMap config_ = ConfigMap::object();
  std::string load_error_;
};

// Normalised user key: lower-cased, trimmed e-mail, or "default" when empty.
std::string user_key_for(const std::string& email);

}  // namespace kestrano
