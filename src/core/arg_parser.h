#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace kestrano::core {

// A usage error; what() is the exact text the command line prints.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What went wrong with an argument list, so each tool can word it its own way.
enum class ArgProblem {
  kUnknownOption,      // subject: the option's name
  kFlagWithValue,      // subject: the flag's name
  kMissingValue,       // subject: the option's name
  kGivenTwice,         // subject: the option's name
  kMissingRequired,    // subject: the option's name
  kMissingArguments,   // subject: empty
  kExtraArgument,      // subject: the first argument too many
  kMissingSubcommand,  // subject: empty
  kUnknownSubcommand,  // subject: the word given instead
};

// token is the argument as given (e.g. "--x=1" where subject is "--x").
using ArgMessages =
    std::function<std::string(ArgProblem, const std::string& subject, const std::string& token)>;

// The kestrano-cli wording ("unknown option --x", ...).
std::string plain_arg_message(ArgProblem problem, const std::string& subject,
                              const std::string& token);

// The one argument parser of both command-line tools, on top of CLI11: flags (--x), options with
// a value (--x V or --x=V), repeatable and required options, positionals and subcommands.
// -h/--help is always understood.
class ArgParser {
 public:
  struct OptionInfo {
    std::string name, metavar, help;
    bool takes_value = false, repeatable = false, required = false;
  };
  struct PositionalInfo {
    std::string metavar, help;
    bool many = false, required = true;
  };

  ArgParser(std::string usage, std::string summary, ArgMessages messages = plain_arg_message);
  ~ArgParser();
  ArgParser(const ArgParser&) = delete;
  ArgParser& operator=(const ArgParser&) = delete;

  ArgParser& flag(const std::string& name, const std::string& help);
  ArgParser& option(const std::string& name, const std::string& metavar, const std::string& help,
                    bool repeatable = false, bool required = false);
  ArgParser& positional(const std::string& metavar, const std::string& help, bool many = false,
                        bool required = true);
  // Adds a subcommand and returns its parser; the caller then names exactly one of them.
  ArgParser& subcommand(const std::string& name, const std::string& help);

  // Throws UsageError. Returns false when help was asked for; help_for() says whose.
  bool parse(const std::vector<std::string>& args);
  // The parser whose help was asked for (this one or the chosen subcommand).
  const ArgParser& help_for() const { return help_for_ ? *help_for_ : *this; }
  // The chosen subcommand, or nullptr.
  const ArgParser* chosen() const { return chosen_; }

  bool has(const std::string& name) const;
  std::optional<std::string> get(const std::string& name) const;
  std::string get_or(const std::string& name, const std::string& fallback) const;
  std::vector<std::string> get_all(const std::string& name) const;
  // Integer option in [lo, hi]; throws UsageError naming the option otherwise.
  std::optional<long long> get_int(const std::string& name, long long lo, long long hi) const;
  const std::vector<std::string>& positionals() const { return positional_values_; }

  const std::string& name() const { return usage_; }
  const std::string& summary() const { return summary_; }
  const std::vector<OptionInfo>& options() const { return infos_; }
  const std::vector<std::unique_ptr<ArgParser>>& subcommands() const { return subcommands_; }

  std::string help() const;

 private:
  ArgParser(CLI::App* app, std::string usage, std::string summary, ArgMessages messages);
  void setup();
  [[noreturn]] void fail(ArgProblem problem, const std::string& subject,
                         const std::string& token) const;
  void check();
  const OptionInfo* find(const std::string& name) const;
  std::string token_of(const std::string& name, const std::vector<std::string>& args) const;

  std::unique_ptr<CLI::App> owned_;
  CLI::App* app_;
  std::string usage_, summary_;
  ArgMessages messages_;
  CLI::Option* help_flag_ = nullptr;
  CLI::Option* rest_ = nullptr;
  std::vector<OptionInfo> infos_;
  std::vector<CLI::Option*> cli_options_;
  std::vector<PositionalInfo> positional_specs_;
  std::vector<std::unique_ptr<ArgParser>> subcommands_;
  std::vector<std::string> positional_values_, after_mark_;
  const ArgParser* help_for_ = nullptr;
  const ArgParser* chosen_ = nullptr;
};

}  // namespace kestrano::core
