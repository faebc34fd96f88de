/*
 * Merges new settings into a client's configuration while its login section, present or absent,
 * stays as it was.
 */
#include "portal/portal_client.h"

namespace kestrano::portal {

ConfigMap settings_keeping_login(const ConfigMap& own, const ConfigMap& settings) {
  ConfigMap fresh = settings.is_object() ? settings : ConfigMap::object();
  if (own.is_object() && own.contains("login"))
    fresh["login"] = own.at("login");
  else
    fresh.erase("login");
  return fresh;
}

}  // namespace kestrano::portal
