#pragma once
// The portal as the desktop program and the remote agent use it: one signed-in browser session
// and the operations they run on it.
#include <memory>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "portal/outcome.h"
#include "portal/palms_parse.h"
#include "portal/thank_you_settings.h"
#include "portal/tracking_row.h"

namespace kestrano::portal {

// Life cycle: set_credentials -> open_session -> operations -> close. Not thread-safe.
class PortalClient {
 public:
  virtual ~PortalClient() = default;
  virtual void set_credentials(const std::string& email, const std::string& password) = 0;
  // Starts the browser and signs in; a failed attempt leaves no browser open.
  virtual SessionOpening open_session() = 0;
  // Opens the referral tracking sheet unless the browser already shows it.
  virtual Outcome enter_tracking_sheet() = 0;
  // The rows that still need action. Portal failures (a stale list, a lost sign-in) are thrown.
  virtual std::vector<TrackingRow> fetch_pending() = 0;
  // Metric key -> figure of the dashboard's last `months` months; empty when nothing reads.
  virtual PalmsFigures fetch_palms_stats(int months) = 0;
  virtual SubmitResult submit_one(const TrackingRow& row, const ThankYouOverrides& overrides) = 0;
  // Closes the browser; never throws.
  virtual void close() = 0;
};

// The real portal in Chrome, on its own copy of `config`.
std::unique_ptr<PortalClient> make_portal_client(ConfigMap config);

}  // namespace kestrano::portal
