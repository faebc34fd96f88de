#pragma once
// The worker side of the thank-you runs: it drives the portal client and posts every log line
// and progress change to the panel the run started with.
#include <memory>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "portal/portal_client.h"

namespace kestrano::app {

// One confirmed row of the reviewed run.
struct ThankYouJob {
  portal::TrackingRow row;
  portal::ThankYouOverrides overrides;
  bool relationship_only = false;
};

struct RunCounts {
  int ok = 0;
  int fail = 0;
};

// Opens the tracking sheet unless the browser shows it; throws `failure` when it cannot.
void ensure_tracking_sheet(portal::PortalClient& client, const std::shared_ptr<BatchRun>& run,
                           const std::string& failure);
RunCounts run_full_auto(portal::PortalClient& client, const std::shared_ptr<BatchRun>& run,
                        const portal::SubmitOptions& options);
RunCounts run_reviewed(portal::PortalClient& client, const std::shared_ptr<BatchRun>& run,
                       const std::vector<ThankYouJob>& jobs, const portal::SubmitOptions& options);

}  // namespace kestrano::app
