// kestrano-cli thank-you / pending: the referral tracking sheet and thank-you submission
// without the desktop program.
#include <exception>
#include <set>
#include <sstream>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/portal_options.h"
#include "cli/thank_you_run.h"
#include "core/config_store.h"
#include "portal/portal_bot.h"
#include "portal/thank_you_settings.h"

namespace kestrano::cli {
namespace {

using nlohmann::json;
using portal::PortalBot;
using portal::TrackingRow;

// Used by both commands of this file. It has to run before parse(), which treats options that were
// not declared as unknown.
void add_session_options(ArgParser& p) {
  add_portal_session_options(p);
  p.flag("--all-statuses",
         "list every status for this run (the settings file is not changed); got-business rows "
         "without an amount are only listed this way while referral_status_filter is "
         "not_contacted");
}

// The settings map with the command line's session options applied.
ConfigMap session_config(const ArgParser& p) {
  ConfigMap config = portal_session_config(p);
  // Only the in-memory map changes: nothing writes it back to the file.
  if (p.has("--all-statuses")) config["referral_status_filter"] = "all";
  return config;
}

// Signs in; on failure prints why and gives false.
bool sign_in(PortalBot& bot, const ArgParser& p, Io& io) {
  // The e-mail is settled in its own statement first, so a missing one throws UsageError before
  // the password is taken from standard input or the vault. It comes from the bot's own settings,
  // which already carry the command line's changes.
  const std::string email = session_email(p, bot.session().config());
  return sign_in_bot(bot, email, session_password(p, io, email), io);
}

// Only cmd_pending needs this, as send_thank_yous opens the sheet itself. On failure the caller
// still has to close the bot.
bool open_sheet(PortalBot& bot, Io& io) {
  const portal::Outcome opened = bot.enter_tracking_sheet();
  if (opened.ok) return true;
  io.err << "tracking sheet: " << opened.reason << "\n";
  return false;
}

// Merges every --only into one set, splitting at commas and dropping empty pieces and duplicates:
// "--only 12,,15 --only 12" gives {12, 15}. Spaces are kept as part of an id. An empty set means
// no filter in send_thank_yous.
std::set<std::string> only_ids(const ArgParser& p) {
  std::set<std::string> ids;
  for (const auto& value : p.get_all("--only")) {
    std::stringstream in(value);
    for (std::string id; std::getline(in, id, ',');)
      if (!id.empty()) ids.insert(id);
  }
  return ids;
}

// amount and comment are assigned only when their option is given, so the run can tell "not given"
// from a value. The other texts use "" for "not given". An amount outside 1 to 1000000000, such as
// 0, throws UsageError in get_int.
portal::ThankYouOverrides overrides_from(const ArgParser& p) {
  portal::ThankYouOverrides o;
  if (auto amount = p.get_int("--amount", 1, 1000000000)) o.amount = *amount;
  o.business_type = p.get_or("--business-type", "");
  o.referral_type = p.get_or("--referral-type", "");
  o.note = p.get_or("--note", "");
  if (auto comment = p.get("--comment")) o.comment = *comment;
  // The empty string passes as "not given". The comparison is exact, so "New" is refused.
  if (!o.business_type.empty() && o.business_type != "new" && o.business_type != "repeat")
    throw UsageError("--business-type must be new or repeat");
  if (!o.referral_type.empty() && o.referral_type != "primary" && o.referral_type != "secondary" &&
      o.referral_type != "tertiary_plus")
    throw UsageError("--referral-type must be primary, secondary or tertiary_plus");
  return o;
}

// One element of the array that pending prints. category_label is worked out from status_category,
// the other fields are copied from the row.
json row_json(const TrackingRow& row) {
  return {{"tracking_id", row.tracking_id},
          {"name", row.name},
          {"status", row.status},
          {"status_category", row.status_category},
          {"category_label", portal::category_label(row.status_category)},
          {"tyfcb_text", row.tyfcb_text}};
}

// Overrides and ids are read before the bot is built, so a wrong --amount or --business-type ends
// the run before any sign-in. After sign-in send_thank_yous takes over, including closing the bot.
int run_thank_you(const ArgParser& p, Io& io) {
  ConfigMap config = session_config(p);
  ThankYouRun run{overrides_from(p), only_ids(p), false};
  // The settings' dry_run / explore_only keys count as --dry-run.
  run.dry_run = p.has("--dry-run") || portal::dry_run_setting(config);
  PortalBot bot(config);
  if (!sign_in(bot, p, io)) return kFailure;
  return send_thank_yous(bot, run, io);
}

}  // namespace

int cmd_thank_you(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli thank-you [--dry-run] [--all-statuses] [--only ID...] ...",
              "Sign in, open the referral tracking sheet and send the thank-you (TYFCB) of every\n"
              "pending referral. Prints one JSON line per row (tracking_id, name, ok, reason)\n"
              "and a summary line. Exit 0 when every row succeeded, 1 otherwise.");
  add_session_options(p);
  p.flag("--dry-run", "read and decide everything, press no business submit");
  p.option("--only", "ID", "only these tracking ids (repeatable, or comma-separated)", true);
  p.option("--amount", "N", "send this amount for every row");
  p.option("--business-type", "TYPE", "new or repeat");
  p.option("--referral-type", "TYPE", "primary, secondary or tertiary_plus");
  p.option("--note", "TEXT", "thank-you text for empty private notes");
  p.option("--comment", "TEXT", "comment of the TYFCB form");
  try {
    // False means help was asked for; it is printed and counts as success.
    if (!p.parse(args)) return io.out << p.help(), kOk;
    return run_thank_you(p, io);
  } catch (const UsageError& e) {
    // UsageError derives from std::exception, so its handler must stay first; with the order
    // reversed, wrong arguments would exit with kFailure instead of kUsage.
    io.err << "kestrano-cli thank-you: " << e.what() << "\n";
    return kUsage;
  } catch (const std::exception& e) {
    io.err << "kestrano-cli thank-you: " << e.what() << "\n";
    return kFailure;
  }
}

// Prints the array only once every row has been read, so a failure leaves standard output empty
// instead of holding half a JSON document.
int cmd_pending(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli pending [--all] [--all-statuses] [--base-url URL] [--email EMAIL] ...",
              "Sign in, open the referral tracking sheet and print the rows that still need\n"
              "action (categories not_contacted and pending_tyfcb) as a JSON array; with --all,\n"
              "every row the sheet lists with its category (also done and other).");
  add_session_options(p);
  p.flag("--all", "print every listed row, also those done or in another status");
  try {
    if (!p.parse(args)) return io.out << p.help(), kOk;
    ConfigMap config = session_config(p);
    PortalBot bot(config);
    if (!sign_in(bot, p, io)) return kFailure;
    // The comma expression closes the bot first and then yields kFailure as the return value.
    if (!open_sheet(bot, io)) return bot.close(), kFailure;
    json rows = json::array();
    // The inner try exists because bot is out of scope in the outer handlers: here it can still be
    // closed, and the message can name the tracking sheet.
    try {
      // --all reads the sheet directly and skips the selection made by fetch_pending. Which
      // statuses the sheet lists is a separate matter, set by --all-statuses.
      const auto listed = p.has("--all") ? bot.sheet().fetch_all_referrals() : bot.fetch_pending();
      for (const auto& row : listed) rows.push_back(row_json(row));
    } catch (const std::exception& e) {
      io.err << "tracking sheet: " << e.what() << "\n";
      bot.close();
      return kFailure;
    }
    bot.close();
    io.out << rows.dump(2) << "\n";
    return kOk;
  } catch (const UsageError& e) {
    io.err << "kestrano-cli pending: " << e.what() << "\n";
    return kUsage;
  } catch (const std::exception& e) {
    io.err << "kestrano-cli pending: " << e.what() << "\n";
    return kFailure;
  }
}

}  // namespace kestrano::cli
