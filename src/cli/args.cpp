/*
 * Turns a command's argument list into named values and positionals, and writes the help text from
 * the same declarations. The declaring calls come first and return the parser, so they can be
 * chained. parse() then checks the arguments against them and fills two stores, which has() and
 * the get family read. When parse() throws or returns false those stores may be partly filled, so
 * read them only after it returned true.
 */
#include "cli/args.h"

#include <charconv>
#include <sstream>

namespace kestrano::cli {

ArgParser::ArgParser(std::string usage, std::string summary)
    : usage_(std::move(usage)), summary_(std::move(summary)) {}

ArgParser& ArgParser::flag(const std::string& name, const std::string& help) {
  specs_.push_back({name, Spec{"", help, false, false}});
  return *this;
}

ArgParser& ArgParser::option(const std::string& name, const std::string& metavar,
                             const std::string& help, bool repeatable) {
  specs_.push_back({name, Spec{metavar, help, true, repeatable}});
  return *this;
}

ArgParser& ArgParser::positional(const std::string& metavar, const std::string& help, bool many,
                                 bool required) {
  positional_specs_.push_back({metavar, help, many, required});
  return *this;
}

const ArgParser::Spec* ArgParser::find(const std::string& name) const {
  for (const auto& [n, spec] : specs_)
    if (n == name) return &spec;
  return nullptr;
}

bool ArgParser::parse(const std::vector<std::string>& args) {
  // Clearing both stores keeps values of an earlier parse out of this one.
  values_.clear();
  positional_values_.clear();
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is a positional. Anything longer with a leading dash is an option until "--" has
    // been seen, so a positional such as -5 has to come after "--".
    if (options_done || a.size() < 2 || a[0] != '-' || a == "-") {
      positional_values_.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    // Help wins over the checks still to come, such as missing positionals, but a fault in an
    // earlier argument has already thrown.
    if (a == "--help" || a == "-h") return false;
    std::string name = a, value;
    bool inline_value = false;
    // Only the first '=' splits: --items=a=b gives the name --items and the value a=b.
    if (auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inline_value = true;
    }
    const Spec* spec = find(name);
    if (!spec) throw UsageError("unknown option " + name);
    if (!spec->takes_value) {
      if (inline_value) throw UsageError("option " + name + " takes no value");
      values_[name].push_back("1");
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) throw UsageError("option " + name + " needs a value");
      // The next argument is taken whatever it looks like, which lets "--items -" work; ++i keeps
      // the loop from reading it again.
      value = args[++i];
    }
    if (!spec->repeatable && values_.count(name))
      throw UsageError("option " + name + " given twice");
    values_[name].push_back(value);
  }
  std::size_t needed = 0;
  bool many = false;
  for (const auto& p : positional_specs_) {
    needed += p.required ? 1 : 0;
    many = many || p.many;
  }
  if (positional_values_.size() < needed) throw UsageError("missing arguments");
  // With two positionals declared and three given, index 2 is the first one too many. A single
  // "many" entry lifts the limit.
  if (!many && positional_values_.size() > positional_specs_.size())
    throw UsageError("unexpected argument " + positional_values_[positional_specs_.size()]);
  return true;
}

bool ArgParser::has(const std::string& name) const {
  return values_.count(name) > 0;
}

std::optional<std::string> ArgParser::get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::string ArgParser::get_or(const std::string& name, const std::string& fallback) const {
  return get(name).value_or(fallback);
}

std::vector<std::string> ArgParser::get_all(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<long long> ArgParser::get_int(const std::string& name, long long lo,
                                            long long hi) const {
  auto text = get(name);
  if (!text) return std::nullopt;
  long long v = 0;
  // from_chars accepts no leading space or plus sign and stops at the first character it cannot
  // use, so 12x fails because ptr stops at the x. Empty text and overflow are reported in ec.
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || ptr != text->data() + text->size() || v < lo || v > hi)
    throw UsageError("option " + name + " needs a whole number from " + std::to_string(lo) +
                     " to " + std::to_string(hi));
  return v;
}

std::string ArgParser::help() const {
  std::ostringstream out;
  out << "usage: " << usage_ << "\n\n" << summary_ << "\n";
  if (!positional_specs_.empty()) {
    out << "\narguments:\n";
    for (const auto& p : positional_specs_)
      out << "  " << p.metavar << "\n      " << p.help << "\n";
  }
  out << "\noptions:\n  -h, --help\n      show this help and exit\n";
  for (const auto& [name, spec] : specs_) {
    out << "  " << name << (spec.takes_value ? " " + spec.metavar : "") << "\n      " << spec.help
        << "\n";
  }
  return out.str();
}

}  // namespace kestrano::cli
