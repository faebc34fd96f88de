#pragma once
// The portal client as a phone job uses it, on a browser session of its own: the operations of
// portal::PortalClient with the rows and figures as JSON, the shape the job results take. The
// executor makes one per job over its private copy of the configuration; tests put a fake in
// its place.
#include <functional>
#include <memory>
#include <string>

#include "core/config_store.h"
#include "portal/batch_result.h"
#include "portal/outcome.h"
#include "portal/thank_you_settings.h"
#include "portal/tracking_row.h"
#include "remote/app_env.h"

namespace kestrano::portal {
class PortalClient;
}

namespace kestrano::remote {

class PortalSession {
 public:
  virtual ~PortalSession() = default;
  virtual void set_credentials(const std::string& email, const std::string& password) = 0;
  // Starts Chrome and signs in; on failure the stage names where it stopped.
  virtual portal::SessionOpening open_session() = 0;
  // Opens the tracking sheet unless the browser already shows it.
  virtual portal::Outcome enter_tracking_sheet() = 0;
  // The tracking rows that still need action, one map per row (the TrackingRow members).
  // Portal failures (a stale list, a lost sign-in) are thrown.
  virtual Json fetch_pending() = 0;
  // Metric key -> figure of the dashboard.
  virtual Json fetch_palms_stats(int months) = 0;
  virtual portal::SubmitResult submit_one(const portal::TrackingRow& row,
                                          const portal::ThankYouOverrides& overrides,
                                          const portal::SubmitOptions& options) = 0;
  // The referral and one-to-one batches over cleaned items: one result per item, in order.
  virtual portal::BatchResult create_referral_batch(const Json& items) = 0;
  virtual portal::BatchResult create_one2one_batch(const Json& items) = 0;
  virtual void close() = 0;
};

// Makes a session over `config`, which outlives the session.
using PortalSessionFactory = std::function<std::unique_ptr<PortalSession>(ConfigMap& config)>;

// A job's session over a portal client.
std::unique_ptr<PortalSession> json_session(std::unique_ptr<portal::PortalClient> client);

// Sessions on the real portal client (PortalBot), each with its own Chrome.
PortalSessionFactory portal_bot_factory();

}  // namespace kestrano::remote
