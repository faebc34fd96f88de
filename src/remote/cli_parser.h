/*
 * Declares a table-driven parser and the plain structs around it. A caller describes its
 * subcommands with SubcommandSpec and OptionSpec, builds a Parser from them and gets a ParsedArgs
 * back. It should look at the help field first, because a help request skips the remaining checks
 * and may leave the command empty.
 */
#pragma once
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A small argparse-like parser for kestrano-remote: global flags, one required subcommand,
// each with "--name value" options.
namespace kestrano::remote::cli {

// The text is the bare reason, without usage line or program name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::string name;  // "--url"
  std::string metavar;
  std::string help;
  bool required = false;
};

struct SubcommandSpec {
  std::string name;
  std::string help;
  std::vector<OptionSpec> options;
};

struct ParsedArgs {
  bool verbose = false;
  bool help = false;  // help was asked for; help_text says what to print
  std::string help_text;
  std::string command;
  // Keyed by the full option name with its dashes, such as "--url"; options that were not given
  // have no entry.
  std::map<std::string, std::string> values;

  // Returns "" both for an absent option and for one given an empty value; look in values to tell
  // them apart.
  std::string get(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  }
};

class Parser {
 public:
  Parser(std::string prog, std::string description, std::vector<SubcommandSpec> commands)
      : prog_(std::move(prog)),
        description_(std::move(description)),
        commands_(std::move(commands)) {}

  ParsedArgs parse(const std::vector<std::string>& args) const;  // throws UsageError
  std::string usage() const;
  std::string help() const;
  std::string help(const SubcommandSpec& command) const;

 private:
  const SubcommandSpec* find(const std::string& name) const;
  void parse_options(const SubcommandSpec& command, const std::vector<std::string>& args,
                     std::size_t start, ParsedArgs& out) const;

  std::string prog_, description_;
  std::vector<SubcommandSpec> commands_;
};

}  // namespace kestrano::remote::cli
