/*
 * Parses arguments in two stages: parse reads the global flags up to the first word without a
 * leading "-", looks that word up as the subcommand, and hands the remainder to parse_options. Bad
 * input ends in a UsageError, while a help request returns early with the finished text in
 * ParsedArgs. The usage and help texts are built from the same command table that drives the
 * parsing.
 */
#include "remote/cli_parser.h"

#include <sstream>

namespace kestrano::remote::cli {

// The pointer refers into commands_, so it is valid as long as the parser is.
const SubcommandSpec* Parser::find(const std::string& name) const {
  for (const auto& c : commands_)
    if (c.name == name) return &c;
  return nullptr;
}

std::string Parser::usage() const {
  std::string names;
  for (const auto& c : commands_) names += (names.empty() ? "" : ",") + c.name;
  return "usage: " + prog_ + " [-h] [--verbose] {" + names + "} ...";
}

std::string Parser::help() const {
  std::ostringstream out;
  out << usage() << "\n\n" << description_ << "\n\npositional arguments:\n";
  for (const auto& c : commands_) out << "    " << c.name << "\n        " << c.help << "\n";
  out << "\noptions:\n  -h, --help  show this help message and exit\n"
      << "  --verbose   顯示除錯日誌（不含 token）\n";
  return out.str();
}

std::string Parser::help(const SubcommandSpec& command) const {
  std::ostringstream out;
  out << "usage: " << prog_ << " " << command.name << " [-h]";
  for (const auto& o : command.options) {
    std::string part = o.name + " " + o.metavar;
    out << " " << (o.required ? part : "[" + part + "]");
  }
  out << "\n\n" << command.help << "\n\noptions:\n  -h, --help  show this help message and exit\n";
  for (const auto& o : command.options)
    out << "  " << o.name << " " << o.metavar << "\n        " << o.help << "\n";
  return out.str();
}

void Parser::parse_options(const SubcommandSpec& command, const std::vector<std::string>& args,
                           std::size_t start, ParsedArgs& out) const {
  for (std::size_t i = start; i < args.size(); ++i) {
    std::string a = args[i];
    // Help returns before the check for required options, so it works without them; an error in an
    // earlier argument is still thrown first.
    if (a == "-h" || a == "--help") {
      out.help = true;
      out.help_text = help(command);
      return;
    }
    std::string value;
    bool inline_value = false;
    // Splits at the first "=", so "--url=a=b" gives "--url" the value "a=b", and "--url=" gives an
    // empty value that still counts as present.
    if (auto eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inline_value = true;
    }
    const OptionSpec* spec = nullptr;
    for (const auto& o : command.options)
      if (o.name == a) spec = &o;
    if (!spec) throw UsageError("unrecognized arguments: " + args[i]);
    if (!inline_value) {
      if (i + 1 >= args.size()) throw UsageError("argument " + a + ": expected one argument");
      // The next argument is taken as the value even when it starts with "-".
      value = args[++i];
    }
    // A repeated option overwrites its earlier value.
    out.values[a] = value;
  }
  for (const auto& o : command.options)
    if (o.required && !out.values.count(o.name))
      throw UsageError("the following arguments are required: " + o.name);
}

ParsedArgs Parser::parse(const std::vector<std::string>& args) const {
  ParsedArgs out;
  std::size_t i = 0;
  // Global flags are accepted only here, before the subcommand; after it, "--verbose" would have
  // to be one of that command's options.
  for (; i < args.size() && args[i].starts_with("-"); ++i) {
    if (args[i] == "--verbose") {
      out.verbose = true;
    } else if (args[i] == "-h" || args[i] == "--help") {
      out.help = true;
      out.help_text = help();
      return out;
    } else {
      throw UsageError("unrecognized arguments: " + args[i]);
    }
  }
  if (i >= args.size()) throw UsageError("the following arguments are required: command");
  const SubcommandSpec* command = find(args[i]);
  if (!command) throw UsageError("argument command: invalid choice: '" + args[i] + "'");
  out.command = command->name;
  parse_options(*command, args, i + 1, out);
  return out;
}

}  // namespace kestrano::remote::cli
