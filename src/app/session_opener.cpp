#include "app/session_opener.h"

#include "portal/portal_bot.h"

namespace kestrano::app {

PortalBotSession::PortalBotSession(std::unique_ptr<portal::PortalBot> bot) : bot_(std::move(bot)) {}

PortalBotSession::~PortalBotSession() = default;

void PortalBotSession::close() {
  bot_->close();
}

SignInResult PortalBotOpener::sign_in(ConfigMap& config, const std::string& email,
                                      const std::string& password) {
  auto bot = std::make_unique<portal::PortalBot>(config);
  bot->set_credentials(email, password);
  if (bot->open_session()) return {std::make_shared<PortalBotSession>(std::move(bot)), "", ""};
  SignInResult failed{nullptr, bot->last_session_stage, bot->last_browser_error};
  // A browser left open by a failed sign-in is closed with the attempt.
  try {
    bot->close();
  } catch (...) {
  }
  return failed;
}

std::shared_ptr<SessionOpener> make_session_opener() {
  return std::make_shared<PortalBotOpener>();
}

}  // namespace kestrano::app
