#pragma once
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrano::cli {

// Exit codes shared by every subcommand.
enum ExitCode : int { kOk = 0, kFailure = 1, kUsage = 2 };

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A small declarative parser: flags (--x), options with a value (--x V or --x=V), repeated
// options, and positional arguments. --help is always understood.
class ArgParser {
 public:
  ArgParser(std::string usage, std::string summary);

  ArgParser& flag(const std::string& name, const std::string& help);
  ArgParser& option(const std::string& name, const std::string& metavar, const std::string& help,
                    bool repeatable = false);
  ArgParser& positional(const std::string& metavar, const std::string& help, bool many = false,
                        bool required = true);

  // Throws UsageError. Returns false when --help was given (help() then says what to print).
  bool parse(const std::vector<std::string>& args);

  bool has(const std::string& name) const;
  std::optional<std::string> get(const std::string& name) const;
  std::string get_or(const std::string& name, const std::string& fallback) const;
  std::vector<std::string> get_all(const std::string& name) const;
  // Integer option in [lo, hi]; throws UsageError naming the option otherwise.
  std::optional<long long> get_int(const std::string& name, long long lo, long long hi) const;
  const std::vector<std::string>& positionals() const { return positional_values_; }

  std::string help() const;

 private:
  struct Spec {
    std::string metavar, help;
    bool takes_value = false, repeatable = false;
  };
  struct Positional {
    std::string metavar, help;
    bool many = false, required = true;
  };
  std::string usage_, summary_;
  std::vector<std::pair<std::string, Spec>> specs_;
  std::vector<Positional> positional_specs_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_values_;

  const Spec* find(const std::string& name) const;
};

}  // namespace kestrano::cli
