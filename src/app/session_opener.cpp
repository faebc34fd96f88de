/*
 * Puts a portal client behind the session interface that the shell uses. The opener builds a
 * client on the given settings, hands it the credentials and opens it; on success the client moves
 * into a PortalClientSession, which owns it from then on and forwards the shell's calls to it.
 * Settings reach a running session through refresh_settings().
 */
#include "app/session_opener.h"

#include "portal/portal_bot.h"

namespace kestrano::app {

PortalClientSession::PortalClientSession(std::unique_ptr<portal::PortalBot> client)
    : client_(std::move(client)) {}

// Defined here because the header only declares PortalBot, and unique_ptr needs the complete type
// to delete it.
PortalClientSession::~PortalClientSession() = default;

void PortalClientSession::close() {
  client_->close();
}

void PortalClientSession::refresh_settings(const ConfigMap& shell_settings) {
  // A reference, so the assignment below changes the map the client itself works with.
  ConfigMap& own = client_->session().config();
  own = settings_keeping_login(own, shell_settings);
}

bool PortalClientSession::is_on_tracking_sheet() {
  return client_->sheet().is_on_tracking_sheet();
}

portal::Outcome PortalClientSession::enter_tracking_sheet() {
  return client_->enter_tracking_sheet();
}

std::vector<portal::TrackingRow> PortalClientSession::fetch_pending() {
  return client_->fetch_pending();
}

portal::SubmitResult PortalClientSession::submit_one(const portal::TrackingRow& row,
                                                     const portal::ThankYouOverrides& overrides) {
  // The desktop honours the settings' dry_run / explore_only keys.
  const bool dry_run = portal::dry_run_setting(client_->session().config());
  // The flag is read again for each row, so a changed setting in the session's map counts from the
  // next submit.
  return client_->submit_one(row, overrides, {.dry_run = dry_run});
}

std::map<std::string, double> PortalClientSession::fetch_palms_stats(int months) {
  return client_->fetch_palms_stats(months);
}

BniIdentity PortalClientSession::extract_bni_identity() {
  const nlohmann::json found = client_->directory().extract_bni_identity();
  // A missing key, a value that is not a string or a result that is not an object becomes an empty
  // string instead of an exception.
  auto text = [&found](const char* key) {
    return found.is_object() && found.contains(key) && found[key].is_string()
               ? found[key].get<std::string>()
               : std::string();
  };
  return {text("name"), text("chapter")};
}

SignInResult PortalClientOpener::sign_in(ConfigMap& config, const std::string& email,
                                         const std::string& password) {
  auto client = std::make_unique<portal::PortalBot>(config);
  client->set_credentials(email, password);
  const portal::SessionOpening opening = client->open_session();
  // Ownership moves to the session here; on the failure path below the client is still local and
  // is destroyed on return.
  if (opening.ok) return {std::make_shared<PortalClientSession>(std::move(client)), "", ""};
  // A failed sign-in leaves no browser open; close() is the client's own guarantee of that.
  client->close();
  return {nullptr, opening.stage, opening.browser_error};
}

std::shared_ptr<SessionOpener> make_session_opener() {
  return std::make_shared<PortalClientOpener>();
}

}  // namespace kestrano::app
