/*
 * Works through the pending rows of an already signed-in client, submitting one row at a time and
 * counting the results. Each return closes the client first, so the caller need not. An exception
 * while reading or submitting ends the run without a summary line, though rows already printed
 * stay valid.
 */
#include "cli/thank_you_run.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "cli/args.h"

namespace kestrano::cli {

using nlohmann::json;

int send_thank_yous(portal::PortalClient& client, const ThankYouRun& run, Io& io) {
  const portal::Outcome opened = client.enter_tracking_sheet();
  if (!opened.ok) {
    io.err << "tracking sheet: " << opened.reason << "\n";
    client.close();
    return kFailure;
  }
  int succeeded = 0, failed = 0;
  try {
    for (const auto& row : client.fetch_pending()) {
      if (!run.only.empty() && !run.only.count(row.tracking_id)) continue;
      const portal::SubmitResult sent =
          client.submit_one(row, run.overrides, {.dry_run = run.dry_run});
      // A refused row only raises the count; the loop goes on.
      sent.ok ? ++succeeded : ++failed;
      // reason is blank for a plain success but kept for a row that was already done, which is
      // also ok.
      json line = {{"tracking_id", row.tracking_id},
                   {"name", row.name},
                   {"ok", sent.ok},
                   {"reason", sent.ok && !sent.already_done ? "" : sent.reason}};
      if (run.dry_run && sent.planned_amount) line["amount"] = *sent.planned_amount;
      io.out << line.dump() << "\n" << std::flush;
    }
  } catch (const std::exception& e) {
    io.err << "tracking sheet: " << e.what() << "\n";
    client.close();
    return kFailure;
  }
  client.close();
  io.out << json{{"summary",
                  {{"total", succeeded + failed},
                   {"succeeded", succeeded},
                   {"failed", failed},
                   {"dry_run", run.dry_run}}}}
                .dump()
         << "\n";
  // No matching rows also gives kOk.
  return failed == 0 ? kOk : kFailure;
}

}  // namespace kestrano::cli
