#pragma once
#include <memory>

#include "app/portal_session.h"

namespace kestrano::portal {
class PortalBot;
}

namespace kestrano::app {

// A signed-in PortalBot as the shell holds it.
class PortalBotSession : public PortalSession {
 public:
  explicit PortalBotSession(std::unique_ptr<portal::PortalBot> bot);
  ~PortalBotSession() override;
  void close() override;
  portal::PortalBot& portal() { return *bot_; }

 private:
  std::unique_ptr<portal::PortalBot> bot_;
};

// Signs in with a new PortalBot on the shell's settings map (kept by reference).
class PortalBotOpener : public SessionOpener {
 public:
  SignInResult sign_in(ConfigMap& config, const std::string& email,
                       const std::string& password) override;
};

std::shared_ptr<SessionOpener> make_session_opener();

}  // namespace kestrano::app
