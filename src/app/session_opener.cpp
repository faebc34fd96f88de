#include "app/session_opener.h"

#include "portal/portal_client.h"

namespace kestrano::app {

PortalClientSession::PortalClientSession(std::unique_ptr<portal::PortalClient> client)
    : client_(std::move(client)) {}

PortalClientSession::~PortalClientSession() = default;

void PortalClientSession::close() {
  client_->close();
}

SignInResult PortalClientOpener::sign_in(ConfigMap& config, const std::string& email,
                                         const std::string& password) {
  auto client = portal::make_portal_client(config);
  client->set_credentials(email, password);
  const portal::SessionOpening opening = client->open_session();
  if (opening.ok) return {std::make_shared<PortalClientSession>(std::move(client)), "", ""};
  // A failed sign-in leaves no browser open; close() is the client's own guarantee of that.
  client->close();
  return {nullptr, opening.stage, opening.browser_error};
}

std::shared_ptr<SessionOpener> make_session_opener() {
  return std::make_shared<PortalClientOpener>();
}

}  // namespace kestrano::app
