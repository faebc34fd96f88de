// Subcommands about this computer and the data folder.
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "core/machine_id.h"
#include "core/paths.h"

namespace kestrano::cli {

// No options or positionals are declared, so parse() returns false for a help request and throws
// on any other argument. The comma expression prints the help and then yields kOk, which makes
// asking for help a success.
int cmd_paths(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli paths",
              "Print the data folder, the settings file and the log file, one per line.\n"
              "The data folder and the settings file are created when missing.");
  if (!p.parse(args)) return io.out << p.help(), kOk;
  io.out << user_data_dir().string() << "\n"
         << config_path().string() << "\n"
         << log_path().string() << "\n";
  return kOk;
}

// Arguments are parsed before the identifier is fetched, so --help or a mistyped option never gets
// as far as get_machine_id().
int cmd_machine_id(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli machine-id",
              "Print this computer's identifier (XXXX-XXXX-XXXX-XXXX), cached in the data folder.");
  if (!p.parse(args)) return io.out << p.help(), kOk;
  io.out << get_machine_id() << "\n";
  return kOk;
}

}  // namespace kestrano::cli
