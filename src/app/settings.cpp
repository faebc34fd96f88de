/*
 * Reads and writes the program's settings through one ConfigStore, which holds both the file and
 * the in-memory map. Getters look at the map and fall back to a default when a section is missing
 * or has the wrong type. Setters that persist go through the store first and emit `changed`
 * afterwards, so a write that throws sends no signal. The remembered address is kept apart from
 * the session's address in the map, since the two differ while another member tries to sign in.
 */
#include "app/settings.h"

#include "core/logging.h"
#include "core/machine_id.h"
#include "core/paths.h"
#include "core/vendor.h"
#include "portal/thank_you_settings.h"

namespace kestrano::app {
namespace {

// Looks up without inserting, which a const map needs: operator[] on a missing key is undefined
// there. The result points into the map, so it holds only until that map is changed or reloaded.
const ConfigMap* member_of(const ConfigMap& map, const char* section, const char* key) {
  const auto s = map.find(section);
  if (s == map.end() || !s->is_object()) return nullptr;
  const auto k = s->find(key);
  return k == s->end() ? nullptr : &*k;
}

std::string text_of(const ConfigMap* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Only a real boolean counts: the string "true" or the number 1 reads as off.
bool is_true(const ConfigMap* value) {
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace

Settings::Settings(std::filesystem::path file, QObject* parent)
    : QObject(parent), store_(std::move(file)) {}

void Settings::load() {
  try {
    store_.reload();
    store_.migrate_to_per_user();
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->warn("設定載入失敗: {}", e.what());
  }
  // Taken at load, before a sign-in attempt can overwrite login.email in memory. It runs after a
  // failed load too, with whatever the map then holds.
  remembered_email_ = session_email();
}

void Settings::reload() {
  store_.reload();
}

std::string Settings::session_email() const {
  return text_of(member_of(map(), "login", "email"));
}

void Settings::set_session_email(const std::string& email) {
  // Changes the map alone, with no file write and no signal.
  store_.config()["login"]["email"] = email;
}

void Settings::remember_email(const std::string& email) {
  store_.persist_email_and_strip_password(email);
  // Reached only if the write did not throw; an empty address leaves the remembered one as it was.
  if (!email.empty()) remembered_email_ = email;
  emit changed(QStringLiteral("login"));
}

bool Settings::auto_login_on_startup() const {
  return is_true(member_of(map(), "login", "auto_login_on_startup"));
}

void Settings::set_auto_login_on_startup(bool on) {
  store_.persist_login_setting({{"auto_login_on_startup", on}});
  emit changed(QStringLiteral("login"));
}

std::string Settings::user_key() const {
  return store_.current_user_key();
}

ConfigMap Settings::user_section(const std::string& name, const ConfigMap& fallback) const {
  return store_.user_get(name, fallback);
}

void Settings::set_user_section(const std::string& name, const ConfigMap& value) {
  store_.user_set(name, value);
  emit changed(QStringLiteral("users"));
}

bool Settings::wizard_done() const {
  const ConfigMap done = user_section("wizard_done", false);
  // Anything but a stored true, including a missing value, means the wizard has not been
  // completed.
  return done.is_boolean() && done.get<bool>();
}

void Settings::set_wizard_done() {
  set_user_section("wizard_done", true);
}

ConfigMap Settings::create_referral() const {
  const ConfigMap section = user_section("create_referral", ConfigMap::object());
  // Callers can index the result by key without checking, as a section of another type comes back
  // as an empty object.
  return section.is_object() ? section : ConfigMap::object();
}

ConfigMap Settings::one2one() const {
  const ConfigMap section = user_section("one2one", ConfigMap::object());
  return section.is_object() ? section : ConfigMap::object();
}

void Settings::persist_section_(const std::string& name, const ConfigMap& keys) {
  // Starts from the stored section so that keys not given survive: {"a": 1, "b": 2} with {"b": 3}
  // becomes {"a": 1, "b": 3}. The merge is one level deep, so a nested object is replaced whole.
  ConfigMap section = store_.user_get(name, ConfigMap::object());
  if (!section.is_object()) section = ConfigMap::object();
  for (const auto& [key, value] : keys.items()) section[key] = value;
  set_user_section(name, section);
}

void Settings::persist_create_referral(const ConfigMap& keys) {
  persist_section_("create_referral", keys);
}

void Settings::persist_one2one(const ConfigMap& keys) {
  persist_section_("one2one", keys);
}

bool Settings::traffic_light_enabled() const {
  // The migration moves the section under the member's own key, so that copy counts too.
  const ConfigMap section = traffic_light();
  // On unless told otherwise: a missing section or a missing key counts as enabled.
  return !(section.is_object() && section.value("enabled", true) == false);
}

ConfigMap Settings::traffic_light() const {
  // The top-level section is the fallback, so a member without a copy of their own still gets
  // shared values.
  return user_section("traffic_light", map().value("traffic_light", ConfigMap()));
}

void Settings::set_scoring_version(const std::string& version) {
  // Builds on the effective section, so the member's copy also keeps the values that came from the
  // top level.
  ConfigMap section = traffic_light();
  if (!section.is_object()) section = ConfigMap::object();
  section["scoring_version"] = version;
  set_user_section("traffic_light", section);
}

std::string Settings::thank_you_text(const std::string& key, const std::string& fallback) const {
  return portal::thank_you_text_setting(map(), key, fallback);
}

bool Settings::dry_run() const {
  return portal::dry_run_setting(map());
}

ConfigMap Settings::remote() const {
  const auto section = map().find("remote");
  return section != map().end() && section->is_object() ? *section : ConfigMap::object();
}

bool Settings::remote_enabled() const {
  return is_true(member_of(map(), "remote", "enabled"));
}

void Settings::merge_remote(const ConfigMap& values) {
  ConfigMap merged = ConfigMap::object();
  // The merge runs on the file's section, not the one in memory, so keys that exist only in the
  // file are kept. The result is copied out and mirrored afterwards; if the update throws, memory
  // stays unchanged.
  store_.update_file([&](ConfigMap& file) {
    ConfigMap& section = file["remote"];
    if (!section.is_object()) section = ConfigMap::object();
    for (const auto& [key, value] : values.items()) section[key] = value;
    merged = section;
  });
  store_.config()["remote"] = merged;
  emit changed(QStringLiteral("remote"));
}

bool Settings::tray_enabled() const {
  return is_true(member_of(map(), "background", "tray_enabled"));
}

bool Settings::prevent_sleep() const {
  return is_true(member_of(map(), "background", "prevent_sleep"));
}

bool Settings::browser_headless() const {
  return is_true(member_of(map(), "browser", "headless"));
}

void Settings::set_background_options(bool tray_enabled, bool prevent_sleep, bool headless) {
  // One function serves both the file and the map, so the two get the same three values. Sections
  // that are not objects are replaced first, because indexing a scalar by key would throw.
  const auto apply = [&](ConfigMap& config) {
    for (const char* name : {"background", "browser"})
      if (!config[name].is_object()) config[name] = ConfigMap::object();
    config["background"]["tray_enabled"] = tray_enabled;
    config["background"]["prevent_sleep"] = prevent_sleep;
    config["browser"]["headless"] = headless;
  };
  store_.update_file(apply);
  apply(store_.config());
  // Two sections were written, so listeners to either name are told.
  emit changed(QStringLiteral("background"));
  emit changed(QStringLiteral("browser"));
}

std::string Settings::vendor_base_url() const {
  return kestrano::vendor_base_url(map());
}

std::string Settings::machine_id() const {
  return effective_machine_id(map(), user_data_dir());
}

}  // namespace kestrano::app
