// kestrano-cli referral / one-to-one / members / cross-search / identity: referral slips,
// one-to-one records, the chapter's member list, the cross-chapter search and the member's
// identity without the desktop program.
#include <fstream>

#include "cli/args.h"
#include "cli/batch_items.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/portal_options.h"
#include "portal/one_to_one_utils.h"
#include "portal/portal_bot.h"

namespace kestrano::cli {
namespace {

using nlohmann::json;
using portal::PortalBot;

// Where a command stands once its input is read and checked.
struct PreparedRun {
  ConfigMap config;
  std::string email;
  std::string password;
  // An array even when a command takes no items, so it is never null.
  json items = json::array();
};

// With "--items -" and --password-stdin the password is the first line, the items the rest.
PreparedRun prepare(const ArgParser& p, Io& io, bool with_items) {
  PreparedRun run{portal_session_config(p), {}, {}, json::array()};
  // The e-mail is settled first because session_password() is given it.
  run.email = session_email(p, run.config);
  // Has to run before the items are parsed: parse_items() reads its stream to the end, so a
  // password line still waiting there would be taken for JSON.
  run.password = session_password(p, io, run.email);
  if (!with_items) return run;
  const std::string source = p.get_or("--items", "");
  if (source.empty()) throw UsageError("--items FILE|- is required");
  if (source == "-") {
    run.items = parse_items(io.in, "standard input");
  } else {
    std::ifstream file(source);
    if (!file) throw UsageError("cannot read " + source);
    run.items = parse_items(file, source);
  }
  return run;
}

// Both switches are off unless their flag was given, so a plain run submits for real and respects
// the press journal.
portal::BatchOptions batch_options(const ArgParser& p) {
  portal::BatchOptions options;
  options.dry_run = p.has("--dry-run");
  options.allow_repeat = p.has("--allow-repeat");
  return options;
}

void add_batch_options(ArgParser& p) {
  add_portal_session_options(p);
  p.option("--items", "FILE|-", "JSON array of items (\"-\": standard input, after the password)");
  p.flag("--dry-run", "search, select, fill and read back; press no submit; close the form");
  p.flag("--allow-repeat", "send items the press journal shows as sent in the last 12 hours");
}

// Runs the batch and prints one line per item and the summary.
int run_batch(const ArgParser& p, Io& io, PreparedRun& run, bool referral) {
  PortalBot bot(run.config);
  // A failed sign-in ends the run before any item line or summary is printed.
  if (!sign_in_bot(bot, run.email, run.password, io)) return kFailure;
  int succeeded = 0, failed = 0;
  // Called by the batch with each outcome. It captures the counters by reference, and the summary
  // and exit code rest on them alone.
  const auto report = [&](int position, const std::string& to_member, bool ok,
                          const std::string& reason) {
    json line = {{"position", position}, {"to_member", to_member}};
    // Positions start at 1, so position 1 is items[0]. They index run.items as handed to the
    // batch, which must therefore keep its order and length while the batch runs.
    if (referral) line["referral_name"] = run.items[position - 1].value("referral_name", "");
    line["ok"] = ok;
    line["reason"] = reason;
    ++(ok ? succeeded : failed);
    // Flushing per item lets a program reading the output follow a long batch, and keeps finished
    // lines if the run is cut short.
    io.out << line.dump() << "\n" << std::flush;
  };
  const portal::BatchOptions options = batch_options(p);
  if (referral)
    bot.create_referral_batch(run.items, report, options);
  else
    bot.create_one2one_batch(run.items, report, options);
  bot.close();
  // The total counts reported outcomes, not input items: two successes and one failure give total
  // 3 and exit code 1.
  io.out << json{{"summary",
                  {{"total", succeeded + failed},
                   {"succeeded", succeeded},
                   {"failed", failed},
                   {"dry_run", options.dry_run}}}}
                .dump()
         << "\n";
  return failed == 0 ? kOk : kFailure;
}

// Usage faults give 2, anything else 1, each with the command's name.
template <typename F>
int guarded(const char* name, Io& io, F&& body) {
  // Catches here, inside the command, so run() in the command table's dispatcher never sees these
  // errors and its extra line pointing to --help is not printed.
  try {
    return body();
  } catch (const UsageError& e) {
    io.err << "kestrano-cli " << name << ": " << e.what() << "\n";
    return kUsage;
  } catch (const std::exception& e) {
    io.err << "kestrano-cli " << name << ": " << e.what() << "\n";
    return kFailure;
  }
}

std::string form_option(const ArgParser& p) {
  // The default applies only when --form is absent; an empty --form= is refused.
  const std::string form = p.get_or("--form", "referral");
  if (form != "referral" && form != "one-to-one")
    throw UsageError("--form must be referral or one-to-one");
  // The portal side takes the name with underscores, the command line the one with hyphens.
  return form == "one-to-one" ? "one_to_one" : "referral";
}

}  // namespace

int cmd_referral(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli referral --items FILE|- [--dry-run] [--allow-repeat] ...",
              "Sign in and create a referral slip for every item (in-chapter or, with\n"
              "is_cross_chapter, found by the cross-chapter search). Items are checked before\n"
              "sign-in. Prints one JSON line per item (position, to_member, referral_name, ok,\n"
              "reason) and a summary line. Exit 0 when every item succeeded, 1 otherwise, 2 for\n"
              "usage or invalid input.");
  add_batch_options(p);
  return guarded("referral", io, [&] {
    // The lambda's return type is deduced, so every return must have the same type; the cast turns
    // the enum into the int that run_batch() returns.
    if (!p.parse(args)) return io.out << p.help(), static_cast<int>(kOk);
    PreparedRun run = prepare(p, io, true);
    // Runs before run_batch() opens the bot, so one bad item stops the whole batch while nothing
    // has been sent.
    check_referral_items(run.items);
    return run_batch(p, io, run, true);
  });
}

int cmd_one_to_one(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli one-to-one --items FILE|- [--dates TEXT] [--dry-run] ...",
              "Sign in and record a one-to-one for every item; with --dates (DD/MM/YYYY,\n"
              "separated by , ， 、 ; or line breaks) every person once per date, in order.\n"
              "Output and exit codes as for referral.");
  add_batch_options(p);
  p.option("--dates", "TEXT", "meeting dates for every item (empty: today)");
  return guarded("one-to-one", io, [&] {
    if (!p.parse(args)) return io.out << p.help(), static_cast<int>(kOk);
    PreparedRun run = prepare(p, io, true);
    // Checks the items as the user wrote them, before --dates multiplies them, so "item 2" in a
    // message means the second entry of the input.
    check_one_to_one_items(run.items);
    // Without --dates each item keeps its own date; an empty --dates still goes through the
    // expansion. Two items and three dates give six entries, and the reported positions then count
    // in that expanded list.
    if (auto dates = p.get("--dates")) {
      try {
        run.items = portal::expand_one_to_one_items(run.items, portal::parse_one_to_one_dates(*dates));
      } catch (const std::invalid_argument& e) {
        // Rethrown as a usage error so that a bad date exits with 2 rather than 1.
        throw UsageError(std::string("--dates: ") + e.what());
      }
    }
    return run_batch(p, io, run, false);
  });
}

int cmd_members(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli members [--form referral|one-to-one] ...",
              "Sign in and print the chapter's member names from the form's drop-down as a\n"
              "JSON array. Exit 1 when the list is empty.");
  add_portal_session_options(p);
  p.option("--form", "FORM", "referral (default) or one-to-one");
  return guarded("members", io, [&] {
    if (!p.parse(args)) return io.out << p.help(), static_cast<int>(kOk);
    // Checked ahead of prepare(), so a wrong form name fails before the password is read.
    const std::string form = form_option(p);
    PreparedRun run = prepare(p, io, false);
    PortalBot bot(run.config);
    if (!sign_in_bot(bot, run.email, run.password, io)) return static_cast<int>(kFailure);
    const auto names = bot.fetch_chapter_members(form);
    bot.close();
    io.out << json(names).dump(2) << "\n";
    // An empty list is still printed as [] before the exit code reports it as a failure.
    return static_cast<int>(names.empty() ? kFailure : kOk);
  });
}

int cmd_cross_search(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli cross-search [--last-name X] [--first-name Y] [--company Z] ...",
              "Sign in and search members of other chapters; prints the results as a JSON\n"
              "array (row_id, row_id_attribute, name, first_name, last_name, company, chapter,\n"
              "raw). Nothing is submitted.");
  add_portal_session_options(p);
  p.option("--last-name", "X", "surname");
  p.option("--first-name", "Y", "given name");
  p.option("--company", "Z", "company");
  p.option("--form", "FORM", "referral (default) or one-to-one");
  return guarded("cross-search", io, [&] {
    if (!p.parse(args)) return io.out << p.help(), static_cast<int>(kOk);
    const std::string form = form_option(p);
    PreparedRun run = prepare(p, io, false);
    PortalBot bot(run.config);
    if (!sign_in_bot(bot, run.email, run.password, io)) return static_cast<int>(kFailure);
    json results = json::array();
    try {
      // Criteria that were not given are passed as empty strings.
      for (const auto& r : bot.search_cross_chapter_members(
               p.get_or("--last-name", ""), p.get_or("--first-name", ""),
               p.get_or("--company", ""), form))
        results.push_back(portal::to_json(r));
    } catch (const std::exception& e) {
      // The bot is closed on this path too, and the message gets its own prefix instead of the one
      // guarded() would add.
      bot.close();
      io.err << "cross-chapter search: " << e.what() << "\n";
      return static_cast<int>(kFailure);
    }
    bot.close();
    io.out << results.dump(2) << "\n";
    // Finding nobody is a valid answer: it prints [] and exits with 0, unlike an empty member
    // list.
    return static_cast<int>(kOk);
  });
}

int cmd_identity(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli identity ...",
              "Sign in and print the member's display name and chapter from the dashboard as\n"
              "JSON ({\"name\", \"chapter\"}). Exit 1 when the dashboard did not load.");
  add_portal_session_options(p);
  return guarded("identity", io, [&] {
    if (!p.parse(args)) return io.out << p.help(), static_cast<int>(kOk);
    PreparedRun run = prepare(p, io, false);
    PortalBot bot(run.config);
    if (!sign_in_bot(bot, run.email, run.password, io)) return static_cast<int>(kFailure);
    const json identity = bot.extract_bni_identity();
    bot.close();
    io.out << identity.dump() << "\n";
    // empty() holds for both null and {}, so either form of a missing identity exits with 1.
    return static_cast<int>(identity.empty() ? kFailure : kOk);
  });
}

}  // namespace kestrano::cli
