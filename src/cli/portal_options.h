#pragma once
// The portal session options the portal commands share: where to sign in, with which account
// and how the password arrives.
#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "core/config_store.h"
#include "portal/portal_bot.h"

namespace kestrano::cli {

// --base-url, --email, --password-stdin, --headless.
void add_portal_session_options(ArgParser& p);
// The settings map with --base-url and --headless applied (in memory only).
ConfigMap portal_session_config(const ArgParser& p);
// --email, else login.email of the settings; throws UsageError when there is none.
std::string session_email(const ArgParser& p, const ConfigMap& config);
// The first line of standard input with --password-stdin, else the vault's password for
// `email`; empty when there is none.
std::string session_password(const ArgParser& p, Io& io, const std::string& email);
// Signs in; on failure prints why and gives false. An empty password fails with a hint.
bool sign_in_bot(portal::PortalBot& bot, const std::string& email, const std::string& password,
                 Io& io);

}  // namespace kestrano::cli
