#pragma once
// One kestrano-cli thank-you run on a signed-in portal client: which rows it sends, how, and
// the JSON lines it prints.
#include <set>
#include <string>

#include "cli/cli.h"
#include "portal/portal_client.h"

namespace kestrano::cli {

struct ThankYouRun {
  portal::ThankYouOverrides overrides;  // for every row
  std::set<std::string> only;           // tracking ids; empty: every pending row
  bool dry_run = false;
};

// Opens the tracking sheet, sends the pending rows, prints one JSON line per row
// (tracking_id, name, ok, reason; the planned amount in a dry run) and a summary line, and
// closes the client. kOk when every row succeeded, else kFailure.
int send_thank_yous(portal::PortalClient& client, const ThankYouRun& run, Io& io);

}  // namespace kestrano::cli
