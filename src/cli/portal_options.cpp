// The portal session options the portal commands share.
#include "cli/portal_options.h"

#include "core/paths.h"
#include "secrets/vault.h"

namespace kestrano::cli {

void add_portal_session_options(ArgParser& p) {
  p.option("--base-url", "URL", "portal sign-in page (default: login.base_url of the settings)");
  p.option("--email", "EMAIL", "sign-in e-mail (default: login.email of the settings)");
  p.flag("--password-stdin",
         "read the password from the first line of standard input "
         "(default: the password kept in the vault)");
  p.flag("--headless", "run Chrome without a window");
}

ConfigMap portal_session_config(const ArgParser& p) {
  ConfigStore store(config_path());
  ConfigMap config = store.load_config();
  // Makes login an object whatever the settings held, so that base_url can be set below and
  // session_email can look up keys in it.
  if (!config.contains("login") || !config["login"].is_object())
    config["login"] = ConfigMap::object();
  if (auto url = p.get("--base-url")) config["login"]["base_url"] = *url;
  if (p.has("--headless")) {
    // Any other JSON type would throw when "headless" is set on it.
    if (!config.contains("browser") || !config["browser"].is_object())
      config["browser"] = ConfigMap::object();
    config["browser"]["headless"] = true;
  }
  return config;
}

std::string session_email(const ArgParser& p, const ConfigMap& config) {
  std::string email = p.get_or("--email", "");
  // contains() has to come before the lookup: config is const, so operator[] cannot add a missing
  // key. The map must come from portal_session_config, which guarantees the login object.
  if (email.empty() && config["login"].contains("email") && config["login"]["email"].is_string())
    email = config["login"]["email"].get<std::string>();
  if (email.empty()) throw UsageError("--email is required (no login.email in the settings)");
  return email;
}

std::string session_password(const ArgParser& p, Io& io, const std::string& email) {
  // Without the flag standard input is not touched, and the e-mail selects the vault entry.
  if (!p.has("--password-stdin")) return secrets::load_bni_password(email);
  std::string password;
  std::getline(io.in, password);
  // getline leaves the "\r" of a Windows line ending, which would become part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

bool sign_in_bot(portal::PortalBot& bot, const std::string& email, const std::string& password,
                 Io& io) {
  // Stops before open_session, so no session is opened without a password.
  if (password.empty()) {
    io.err << "no password: give --password-stdin or keep one in the vault\n";
    return false;
  }
  bot.set_credentials(email, password);
  const portal::SessionOpening opening = bot.open_session();
  if (opening.ok) return true;
  // The browser's own error is preferred; reason is shown when there is none.
  io.err << "sign-in failed (" << opening.stage
         << "): " << (opening.browser_error.empty() ? opening.reason : opening.browser_error)
         << "\n";
  return false;
}

}  // namespace kestrano::cli
