#pragma once
#include <memory>

#include "app/portal_session.h"

namespace kestrano::portal {
class PortalBot;
}

namespace kestrano::app {

// A signed-in portal bot as the shell holds it, working on its own copy of the settings.
class PortalClientSession : public PortalSession {
 public:
  explicit PortalClientSession(std::unique_ptr<portal::PortalBot> client);
  ~PortalClientSession() override;
  void close() override;
  void refresh_settings(const ConfigMap& shell_settings) override;
  bool is_on_tracking_sheet() override;
  portal::Outcome enter_tracking_sheet() override;
  std::vector<portal::TrackingRow> fetch_pending() override;
  portal::SubmitResult submit_one(const portal::TrackingRow& row,
                                  const portal::ThankYouOverrides& overrides) override;
  std::map<std::string, double> fetch_palms_stats(int months) override;
  BniIdentity extract_bni_identity() override;
  portal::PortalBot& client() { return *client_; }

 private:
  std::unique_ptr<portal::PortalBot> client_;
};

// Signs in with a new portal bot on a copy of the shell's settings map.
class PortalClientOpener : public SessionOpener {
 public:
  SignInResult sign_in(ConfigMap& config, const std::string& email,
                       const std::string& password) override;
};

std::shared_ptr<SessionOpener> make_session_opener();

}  // namespace kestrano::app
