/*
 * Declares the subcommand handlers with one common signature, which lets the table in commands.cpp
 * hold them side by side. Each handler receives its argument words and the streams to use, and
 * returns an exit code. Declaring a handler here does not make it a command; it also needs a row
 * in that table.
 */
#pragma once
#include <string>
#include <vector>

#include "cli/cli.h"

// One function per subcommand; each lives in the cmd_<area>.cpp of its area.
namespace kestrano::cli {
int cmd_paths(const std::vector<std::string>& args, Io& io);
int cmd_machine_id(const std::vector<std::string>& args, Io& io);
int cmd_score(const std::vector<std::string>& args, Io& io);
int cmd_stats(const std::vector<std::string>& args, Io& io);
int cmd_translate(const std::vector<std::string>& args, Io& io);
int cmd_sim(const std::vector<std::string>& args, Io& io);
int cmd_sign_in(const std::vector<std::string>& args, Io& io);
int cmd_thank_you(const std::vector<std::string>& args, Io& io);
int cmd_pending(const std::vector<std::string>& args, Io& io);
int cmd_referral(const std::vector<std::string>& args, Io& io);
int cmd_one_to_one(const std::vector<std::string>& args, Io& io);
int cmd_members(const std::vector<std::string>& args, Io& io);
int cmd_cross_search(const std::vector<std::string>& args, Io& io);
int cmd_identity(const std::vector<std::string>& args, Io& io);
}  // namespace kestrano::cli
