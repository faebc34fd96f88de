/*
 * Picks the subcommand named by the first argument, runs it with the remaining arguments and turns
 * the outcome into an exit code. The table from commands() drives both the lookup and the help
 * list, so a new entry there shows up in both. Exceptions a command lets through end here as a
 * message on the error stream.
 */
#include "cli/cli.h"

#include "cli/args.h"
#include "core/version.h"

namespace kestrano::cli {
namespace {

void print_help(std::ostream& out) {
  out << "usage: kestrano-cli [--version] [--help] <command> [options]\n\n"
         "Kestrano's headless tools: portal tasks, diagnostics and the portal simulator.\n\n"
         "commands:\n";
  for (const auto& c : commands()) {
    std::string name = c.name;
    // Pads short names to 12 columns; max() keeps a longer name from being cut.
    name.resize(std::max<std::size_t>(name.size(), 12), ' ');
    out << "  " << name << "  " << c.summary << "\n";
  }
  out << "\nRun 'kestrano-cli <command> --help' for a command's options.\n";
}

}  // namespace

int run(const std::vector<std::string>& argv, Io& io) {
  if (argv.empty() || argv[0] == "--help" || argv[0] == "-h" || argv[0] == "help") {
    print_help(io.out);
    return argv.empty() ? kUsage : kOk;
  }
  // Only the first argument is looked at, so "score --version V" still reaches the subcommand's
  // own option.
  if (argv[0] == "--version") {
    io.out << CURRENT_VERSION << "\n";
    return kOk;
  }
  for (const auto& c : commands()) {
    if (argv[0] != c.name) continue;
    std::vector<std::string> rest(argv.begin() + 1, argv.end());
    try {
      return c.run(rest, io);
    } catch (const UsageError& e) {
      io.err << "kestrano-cli " << c.name << ": " << e.what() << "\n"
             << "Run 'kestrano-cli " << c.name << " --help' for its options.\n";
      return kUsage;
    } catch (const std::exception& e) {
      io.err << "kestrano-cli " << c.name << ": " << e.what() << "\n";
      return kFailure;
    }
  }
  io.err << "kestrano-cli: unknown command '" << argv[0] << "'\n";
  print_help(io.err);
  return kUsage;
}

}  // namespace kestrano::cli
