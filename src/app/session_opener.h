#pragma once
#include <memory>

#include "app/portal_session.h"

namespace kestrano::portal {
class PortalClient;
}

namespace kestrano::app {

// A signed-in portal client as the shell holds it.
class PortalClientSession : public PortalSession {
 public:
  explicit PortalClientSession(std::unique_ptr<portal::PortalClient> client);
  ~PortalClientSession() override;
  void close() override;
  portal::PortalClient& client() { return *client_; }

 private:
  std::unique_ptr<portal::PortalClient> client_;
};

// Signs in with a new portal client on a copy of the shell's settings map.
class PortalClientOpener : public SessionOpener {
 public:
  SignInResult sign_in(ConfigMap& config, const std::string& email,
                       const std::string& password) override;
};

std::shared_ptr<SessionOpener> make_session_opener();

}  // namespace kestrano::app
