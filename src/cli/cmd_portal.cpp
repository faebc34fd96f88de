// kestrano-cli sign-in: one portal session, opened and closed, reported as one JSON line.
#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "core/config_store.h"
#include "core/paths.h"
#include "portal/portal_client.h"

namespace kestrano::cli {

namespace {

// The first line of standard input, without its line break.
std::string read_password(std::istream& in) {
  // If the input is already at its end, line stays empty and an empty password is returned.
  std::string line;
  std::getline(in, line);
  // getline removes only the line feed, so input with Windows line endings would otherwise leave a
  // carriage return in the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

int cmd_sign_in(const std::vector<std::string>& args, Io& io) {
  ArgParser p(
      "kestrano-cli sign-in [--base-url URL] [--email E] --password-stdin [--headless]",
      "Start Chrome, sign in to the member portal and close again. Prints one JSON line:\n"
      "{\"ok\", \"stage\" (\"\", \"browser\" or \"login\"), \"reason\", \"browser_error\"}.\n"
      "The password is read from the first line of standard input, never from the\n"
      "command line. Settings come from config.yaml; the options override them.");
  p.option("--base-url", "URL", "sign-in page (login.base_url), e.g. the simulator's");
  p.option("--email", "E", "account e-mail (default: login.email of config.yaml)");
  p.flag("--password-stdin", "read the password from standard input (required)");
  p.flag("--headless", "run Chrome without a window");
  if (!p.parse(args)) return io.out << p.help(), kOk;
  if (!p.has("--password-stdin")) throw UsageError("--password-stdin is required");

  ConfigStore store(config_path());
  ConfigMap config = store.load_config();
  // The overrides change the loaded copy only; nothing here saves it. They must come before
  // make_portal_client(), which is given this config. --headless can switch the setting on but has
  // no counterpart to switch it off.
  if (auto url = p.get("--base-url")) config["login"]["base_url"] = *url;
  if (p.has("--headless")) config["browser"]["headless"] = true;
  std::string email = p.get_or("--email", "");
  // An empty --email falls back to the settings just like a missing one. The is_string() test
  // keeps a null or numeric setting from making get<std::string>() throw.
  if (email.empty() && config["login"].value("email", nlohmann::json()).is_string())
    email = config["login"]["email"].get<std::string>();
  if (email.empty()) throw UsageError("no e-mail: give --email or set login.email");

  auto client = portal::make_portal_client(config);
  // The password is read only after the e-mail check, so a usage error leaves standard input
  // untouched and starts no session.
  client->set_credentials(email, read_password(io.in));
  const portal::SessionOpening opening = client->open_session();
  const bool ok = opening.ok;
  client->close();
  nlohmann::ordered_json line = {{"ok", ok},
                                 {"stage", opening.stage},
                                 {"reason", opening.reason},
                                 {"browser_error", opening.browser_error}};
  // A failed sign-in still prints its line and then exits with 1. The replace handler swaps
  // invalid UTF-8, which a browser message might contain, for a replacement character where dump()
  // would otherwise throw.
  io.out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return ok ? kOk : kFailure;
}

}  // namespace kestrano::cli
