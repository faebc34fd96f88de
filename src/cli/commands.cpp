/*
 * Ties each subcommand word to its one-line description and its handler. The table is built on the
 * first call of commands() and then shared by reference, so callers must not expect a copy of
 * their own. A new command needs a declaration in commands.h, a definition and a row here.
 */
#include "cli/commands.h"

namespace kestrano::cli {

// Each row is filled by position: name, description, handler. The static vector lives until the
// program ends, which keeps the returned reference valid.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"paths", "print the data folder, settings file and log file", cmd_paths},
      {"machine-id", "print this computer's identifier", cmd_machine_id},
      {"score", "score six-month figures (traffic light) without a browser", cmd_score},
      {"stats", "sign in, read the dashboard figures and score them", cmd_stats},
      {"translate", "print source texts in English, Filipino or Chinese", cmd_translate},
      {"sim", "serve the local portal simulator until interrupted", cmd_sim},
      {"sign-in", "open a portal session in Chrome, sign in, report as JSON, close", cmd_sign_in},
      {"pending", "list the referral tracking sheet's rows with their categories", cmd_pending},
      {"thank-you", "send the thank-you (TYFCB) of every pending referral", cmd_thank_you},
      {"referral", "create referral slips from a JSON list of items", cmd_referral},
      {"one-to-one", "record one-to-one meetings from a JSON list of items", cmd_one_to_one},
      {"members", "print the chapter's member names from a portal form", cmd_members},
      {"cross-search", "search members of other chapters (nothing is submitted)", cmd_cross_search},
      {"identity", "print the member's display name and chapter", cmd_identity},
  };
  return table;
}

}  // namespace kestrano::cli
