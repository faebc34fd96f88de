/*
 * Reads and writes the app.language setting, either from a path or through a ConfigStore. Both
 * load overloads end in language_of, which yields a value only if normalize_locale accepts it.
 * Both persist overloads end in the one taking a store, which changes the file first and the
 * in-memory map second.
 */
#include <system_error>

#include "core/config_store.h"
#include "i18n/translator.h"

namespace kestrano::i18n {
namespace {

std::optional<std::string> language_of(const ConfigMap& map) {
  if (!map.is_object()) return std::nullopt;
  auto app = map.find("app");
  if (app == map.end() || !app->is_object()) return std::nullopt;
  auto lang = app->find("language");
  if (lang == app->end() || !lang->is_string()) return std::nullopt;
  return normalize_locale(lang->get<std::string>());
}

void set_language(ConfigMap& map, const std::string& code) {
  ConfigMap& app = map["app"];
  if (!app.is_object()) app = ConfigMap::object();
  app["language"] = code;
}

}  // namespace

std::optional<std::string> load_saved_language(const std::filesystem::path& config_path) {
  try {
    return language_of(read_config_file(config_path));
  } catch (const ConfigError&) {
    return std::nullopt;
  }
}

std::optional<std::string> load_saved_language(const ConfigStore& store) {
  return language_of(store.config());
}

std::string persist_language(const std::filesystem::path& config_path, std::string_view language) {
  ConfigStore store(config_path);
  return persist_language(store, language);
}

std::string persist_language(ConfigStore& store, std::string_view language) {
  const std::string code = normalize_locale(language).value_or(std::string(DEFAULT_LOCALE));
  // A bare file name has an empty parent path and so no folder to create.
  if (auto parent = store.path().parent_path(); !parent.empty())
    std::filesystem::create_directories(parent);
  store.update_file([&](ConfigMap& map) { set_language(map, code); });
  // Reached only if update_file did not throw, so a failed write leaves the in-memory map as it
  // was.
  set_language(store.config(), code);
  return code;
}

}  // namespace kestrano::i18n
