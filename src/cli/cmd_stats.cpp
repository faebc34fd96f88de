// kestrano-cli stats: sign in, read the dashboard figures and score them.
#include <iostream>
#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "core/config_store.h"
#include "core/paths.h"
#include "portal/portal_client.h"
#include "scoring/score_report.h"
#include "scoring/scoring_tables.h"

namespace kestrano::cli {
namespace {

// Reads up to the first newline. getline drops the "\n" but keeps the "\r" of a Windows line
// ending, so "abc\r\n" would otherwise sign in as "abc\r". Empty input gives an empty string.
std::string read_password(Io& io) {
  std::string password;
  std::getline(io.in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

// The command line's values go into the loaded map only; nothing here saves it.
ConfigMap session_config(const ArgParser& p) {
  ConfigMap config = ConfigStore(config_path()).load_config();
  if (auto url = p.get("--base-url")) config["login"]["base_url"] = *url;
  if (p.has("--headless")) {
    // A missing or non-object "browser" entry is replaced, because setting a string key on a JSON
    // number or string throws.
    if (!config.contains("browser") || !config["browser"].is_object()) {
      config["browser"] = ConfigMap::object();
    }
    config["browser"]["headless"] = true;
  }
  return config;
}

}  // namespace

// Catches nothing itself: a UsageError or any other exception goes on to the caller, while a
// failed sign-in and an empty result are reported here with kFailure.
int cmd_stats(const std::vector<std::string>& args, Io& io) {
  ArgParser p(
      "kestrano-cli stats [--months 6|12] [--version bni_2026|taichung_2025] "
      "[--base-url URL] [--email E] [--password-stdin] [--headless] [--text]",
      "Sign in to the portal, read the dashboard figures of the last 6 (or 12) months,\n"
      "score them and print one JSON object (as 'kestrano-cli score' does).\n"
      "Figures the dashboard does not show are missing; an unconfirmed period gives\n"
      "none at all.");
  p.option("--months", "N", "6 (default) or 12")
      .option("--version", "V", "scoring version (default bni_2026)")
      .option("--base-url", "URL", "the portal's sign-in page (default: login.base_url)")
      .option("--email", "E", "sign-in e-mail (default: login.email)")
      .flag("--password-stdin", "read the password from the first line of standard input")
      .flag("--headless", "run Chrome without a window")
      .flag("--text", "print a readable table instead of JSON");
  // parse() gives false when help was asked for; the comma expression prints the help and returns
  // kOk.
  if (!p.parse(args)) return io.out << p.help(), kOk;
  // Two checks apply: 200 is refused by get_int, while 9 lies within 1 to 120 and is refused by
  // the next line. Without the option the value is 6.
  const int months = static_cast<int>(p.get_int("--months", 1, 120).value_or(6));
  if (months != 6 && months != 12) throw UsageError("--months must be 6 or 12");
  const std::string version = p.get_or("--version", scoring::VERSION_2026);
  if (!scoring::is_scoring_version(version)) {
    throw UsageError("--version must be bni_2026 or taichung_2025, not '" + version + "'");
  }
  if (!p.has("--password-stdin")) throw UsageError("--password-stdin is required");

  ConfigMap config = session_config(p);
  std::string email = p.get_or("--email", "");
  // Only a JSON string counts; a number or null in login.email leaves email empty and ends in the
  // usage error below.
  if (email.empty() && config["login"].value("email", nlohmann::json()).is_string()) {
    email = config["login"]["email"].get<std::string>();
  }
  if (email.empty()) throw UsageError("--email is required (no login.email in the settings)");
  // Read last, so that a usage error leaves standard input untouched.
  const std::string password = read_password(io);

  auto client = portal::make_portal_client(config);
  client->set_credentials(email, password);
  const portal::SessionOpening opening = client->open_session();
  if (!opening.ok) {
    io.err << "kestrano-cli stats: sign-in failed (" << opening.stage
           << "): " << (opening.reason.empty() ? opening.browser_error : opening.reason) << "\n";
    return kFailure;
  }
  const portal::PalmsFigures figures = client->fetch_palms_stats(months);
  client->close();
  const auto report = scoring::score_report(figures, version);
  if (p.has("--text")) {
    io.out << scoring::score_report_text(report);
  } else {
    io.out << report.dump(2, ' ', false) << "\n";
  }
  // The report is already on standard output at this point; the message and the exit code tell a
  // calling script that it holds no figures.
  if (figures.empty()) {
    io.err << "kestrano-cli stats: no figure could be read from the dashboard (see the log)\n";
    return kFailure;
  }
  return kOk;
}

}  // namespace kestrano::cli
