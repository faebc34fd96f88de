#pragma once
// The shell's view of a signed-in portal session, kept behind a small interface so that the
// screens can be driven without a browser.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "portal/outcome.h"
#include "portal/thank_you_settings.h"
#include "portal/tracking_row.h"

namespace kestrano::app {

// The signed-in member as the portal's dashboard names them.
struct BniIdentity {
  std::string name;
  std::string chapter;
};

// Every call except close() runs on the portal lane's worker thread, one at a time.
class PortalSession {
 public:
  virtual ~PortalSession() = default;
  // Closes the browser; may throw, callers ignore the failure.
  virtual void close() = 0;
  // Takes the shell's current settings, keeping the session's own sign-in credentials.
  virtual void refresh_settings(const ConfigMap& shell_settings) = 0;
  // True when the browser already shows the referral tracking sheet.
  virtual bool is_on_tracking_sheet() = 0;
  virtual portal::Outcome enter_tracking_sheet() = 0;
  // Portal failures are thrown.
  virtual std::vector<portal::TrackingRow> fetch_pending() = 0;
  virtual portal::SubmitResult submit_one(const portal::TrackingRow& row,
                                          const portal::ThankYouOverrides& overrides) = 0;
  // Metric key -> figure of the dashboard's last `months` months; empty when nothing reads.
  virtual std::map<std::string, double> fetch_palms_stats(int months) = 0;
  // Name and chapter from the dashboard (empty when it did not load); leaves the browser there.
  // A session without a dashboard throws.
  virtual BniIdentity extract_bni_identity();
};

// The outcome of one sign-in attempt. On failure `session` is null and `stage` says where it
// stopped ("browser", "login", or anything else).
struct SignInResult {
  std::shared_ptr<PortalSession> session;
  std::string stage;
  std::string browser_error;
};

class SessionOpener {
 public:
  virtual ~SessionOpener() = default;
  // Runs on a worker thread: signs in a new portal client on a copy of `config`.
  virtual SignInResult sign_in(ConfigMap& config, const std::string& email,
                               const std::string& password) = 0;
};

// The member-facing text of a failed sign-in.
std::string sign_in_error_text(const SignInResult& result);

// `shell_settings` with the `login` section of `own` kept: the bot's copy after a refresh.
ConfigMap settings_keeping_login(const ConfigMap& own, const ConfigMap& shell_settings);

}  // namespace kestrano::app
