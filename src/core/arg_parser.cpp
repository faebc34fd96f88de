/*
 * Parses an argument list with CLI11 but words the errors itself. Declaring calls fill infos_ and
 * cli_options_ in step. parse() then prepares the words, lets CLI11 sort them, and check() applies
 * the rules on counts and unknown words. The getters read the collected results, so they are
 * meaningful only after parse() has returned true. A subcommand is a nested ArgParser around a
 * CLI::App that its parent's App owns, and it is checked separately after the parent.
 */
#include "core/arg_parser.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <sstream>

namespace kestrano::core {
namespace {

// "--x=1" gives "--x", while "a=b" has no leading dash and stays whole.
std::string name_of(const std::string& token) {
  return token.starts_with("-") ? token.substr(0, token.find('=')) : token;
}

}  // namespace

// The token parameter is unnamed because this wording uses only the subject; another ArgMessages
// function may use both.
std::string plain_arg_message(ArgProblem problem, const std::string& subject, const std::string&) {
  switch (problem) {
    case ArgProblem::kUnknownOption:
      return "unknown option " + subject;
    case ArgProblem::kFlagWithValue:
      return "option " + subject + " takes no value";
    case ArgProblem::kMissingValue:
      return "option " + subject + " needs a value";
    case ArgProblem::kGivenTwice:
      return "option " + subject + " given twice";
    case ArgProblem::kMissingRequired:
      return subject + " is required";
    case ArgProblem::kMissingArguments:
      return "missing arguments";
    case ArgProblem::kExtraArgument:
      return "unexpected argument " + subject;
    case ArgProblem::kMissingSubcommand:
      return "missing command";
    case ArgProblem::kUnknownSubcommand:
      return "unknown command " + subject;
  }
  return "bad arguments";
}

// The header declares owned_ before usage_ and summary_, so the App copies both texts before they
// are moved from, and app_ can point at it.
ArgParser::ArgParser(std::string usage, std::string summary, ArgMessages messages)
    : owned_(std::make_unique<CLI::App>(summary, usage)),
      app_(owned_.get()),
      usage_(std::move(usage)),
      summary_(std::move(summary)),
      messages_(std::move(messages)) {
  setup();
}

// For subcommands: owned_ stays null because the parent's App owns this one.
ArgParser::ArgParser(CLI::App* app, std::string usage, std::string summary, ArgMessages messages)
    : app_(app),
      usage_(std::move(usage)),
      summary_(std::move(summary)),
      messages_(std::move(messages)) {
  setup();
}

// Defined here because the header only forward-declares CLI::App, and deleting it needs the full
// type.
ArgParser::~ArgParser() = default;

void ArgParser::setup() {
  // Help and every error are worded by this class, so CLI11 only splits and collects.
  app_->set_help_flag();
  // Unknown words are collected for check() instead of making CLI11 throw.
  app_->allow_extras(true);
  // Possible only because the call above removed CLI11's own help flag; two options of the same
  // name would throw.
  help_flag_ = app_->add_flag("-h,--help");
}

ArgParser& ArgParser::flag(const std::string& name, const std::string& help) {
  // infos_[i] and cli_options_[i] must describe the same option, since has(), get_all() and
  // check() pair them by index. Add to both or neither.
  infos_.push_back({name, "", help, false, false, false});
  // A default value of its own makes CLI11 refuse any "--x=V", even "--x=true".
  cli_options_.push_back(app_->add_flag(name + "{kestrano-set}")->disable_flag_override(true));
  return *this;
}

ArgParser& ArgParser::option(const std::string& name, const std::string& metavar,
                             const std::string& help, bool repeatable, bool required) {
  infos_.push_back({name, metavar, help, true, repeatable, required});
  // Every occurrence is kept so that "given twice" is ours to report.
  cli_options_.push_back(
      app_->add_option(name)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
  return *this;
}

ArgParser& ArgParser::positional(const std::string& metavar, const std::string& help, bool many,
                                 bool required) {
  positional_specs_.push_back({metavar, help, many, required});
  // One catch-all keeps every positional in order; the counts are checked after parsing.
  if (!rest_) rest_ = app_->add_option("kestrano-positionals")->expected(0, 1 << 20);
  return *this;
}

ArgParser& ArgParser::subcommand(const std::string& name, const std::string& help) {
  // A minimum of 0 leaves a missing subcommand to check(), which words the error.
  app_->require_subcommand(0, 1);
  CLI::App* sub = app_->add_subcommand(name, help);
  // Held by pointer, so the returned reference stays valid when more subcommands are added.
  subcommands_.push_back(std::unique_ptr<ArgParser>(new ArgParser(sub, name, help, messages_)));
  return *subcommands_.back();
}

void ArgParser::fail(ArgProblem problem, const std::string& subject,
                     const std::string& token) const {
  throw UsageError(messages_(problem, subject, token));
}

// Finds the word as typed, for messages: with "--text=yes" in args, "--text" gives "--text=yes".
// Without such a word the name itself is returned.
std::string ArgParser::token_of(const std::string& name,
                                const std::vector<std::string>& args) const {
  for (const auto& a : args)
    if (a.starts_with(name + "=")) return a;
  return name;
}

// Looks in the subcommands too, because parse() needs this before CLI11 has chosen one.
const ArgParser::OptionInfo* ArgParser::find(const std::string& name) const {
  for (const auto& o : infos_)
    if (o.name == name) return &o;
  for (const auto& sub : subcommands_)
    if (const OptionInfo* o = sub->find(name)) return o;
  return nullptr;
}

bool ArgParser::parse(const std::vector<std::string>& args) {
  // Clears what an earlier parse() left behind, so a parser can be used again.
  help_for_ = nullptr;
  chosen_ = nullptr;
  positional_values_.clear();
  for (auto& sub : subcommands_) sub->positional_values_.clear();
  app_->clear();
  // CLI11 reads "--x=" as "--x" waiting for a value, so such a value is passed as its own word.
  std::vector<std::string> words, after_mark;
  bool options_done = false;
  for (const auto& a : args) {
    if (options_done) {
      after_mark.push_back(a);
    } else if (a == "--" && subcommands_.empty()) {
      // After "--" everything is positional (CLI11 would leave option-like words as extras).
      options_done = true;
    } else if (const OptionInfo* o = a.ends_with("=") && a.find('=') == a.size() - 1
                                         ? find(a.substr(0, a.size() - 1))
                                         : nullptr) {
      // CLI11 would take "--flag=" as the bare flag.
      if (!o->takes_value) fail(ArgProblem::kFlagWithValue, o->name, a);
      // Reached only when the sole "=" is the last character and the name is declared: "--x="
      // becomes the two words "--x" and "", while "--x=a=" goes through unchanged.
      words.push_back(a.substr(0, a.size() - 1));
      words.emplace_back();
    } else {
      words.push_back(a);
    }
  }
  // CLI11 takes words from the back of the vector, so "--x 1 a" must be passed as "a", "1", "--x".
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    app_->parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // The option's name is taken from the message text, up to the first colon or space.
    std::string text = e.what();
    std::string name = text.substr(0, text.find_first_of(": "));
    // A name without dashes gets them back: two if this parser declares it as a long option,
    // otherwise one.
    if (!name.starts_with("-")) {
      bool long_name = std::any_of(infos_.begin(), infos_.end(),
                                   [&](const OptionInfo& o) { return o.name == "--" + name; });
      name = (long_name ? "--" : "-") + name;
    }
    if (text.find("flag override") != std::string::npos)
      fail(ArgProblem::kFlagWithValue, name, token_of(name, args));
    fail(ArgProblem::kMissingValue, name, name);
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  // Help is answered before check(), so "--help" works even when required arguments are missing.
  if (help_flag_->count() > 0) return false;
  for (auto& sub : subcommands_) {
    if (sub->app_->parsed()) {
      chosen_ = sub.get();
      if (sub->help_flag_->count() > 0) {
        help_for_ = sub.get();
        return false;
      }
    }
  }
  after_mark_ = std::move(after_mark);
  check();
  // The cast is allowed because chosen_ points at a non-const parser held in subcommands_.
  if (chosen_) const_cast<ArgParser*>(chosen_)->check();
  return true;
}

void ArgParser::check() {
  // false leaves out the words left over in subcommands; those are handled by the subcommand's own
  // check().
  std::vector<std::string> extras = app_->remaining(false);
  if (!subcommands_.empty()) {
    if (!extras.empty()) {
      const std::string& first = extras.front();
      if (first.starts_with("-")) fail(ArgProblem::kUnknownOption, name_of(first), first);
      fail(ArgProblem::kUnknownSubcommand, first, first);
    }
    if (!chosen_) fail(ArgProblem::kMissingSubcommand, "", "");
  }
  // A lone "-" is not an option and becomes a positional below.
  for (const auto& e : extras)
    if (e.starts_with("-") && e.size() > 1) fail(ArgProblem::kUnknownOption, name_of(e), e);
  for (std::size_t i = 0; i < infos_.size(); ++i) {
    const OptionInfo& info = infos_[i];
    const CLI::Option* opt = cli_options_[i];
    // Flags may be repeated; only options with a value are held to one occurrence.
    if (info.takes_value && !info.repeatable && opt->count() > 1) {
      fail(ArgProblem::kGivenTwice, info.name, info.name);
    }
    if (info.required && opt->count() == 0)
      fail(ArgProblem::kMissingRequired, info.name, info.name);
  }
  // Positionals are joined in three steps: those CLI11 collected, leftover words that are not
  // options, then everything after "--".
  if (rest_) positional_values_ = rest_->results();
  for (const auto& e : extras)
    if (!(e.starts_with("-") && e.size() > 1)) positional_values_.push_back(e);
  positional_values_.insert(positional_values_.end(), after_mark_.begin(), after_mark_.end());
  std::size_t needed = 0;
  bool many = false;
  for (const auto& p : positional_specs_) {
    needed += p.required ? 1 : 0;
    many = many || p.many;
  }
  // With one required and one optional positional, needed is 1: no value fails here, one or two
  // pass, and with three the third, at index 2, is reported as extra. A single "many" positional
  // lifts the upper limit.
  if (positional_values_.size() < needed) fail(ArgProblem::kMissingArguments, "", "");
  if (!many && positional_values_.size() > positional_specs_.size()) {
    const std::string& extra = positional_values_[positional_specs_.size()];
    fail(ArgProblem::kExtraArgument, extra, extra);
  }
}

// An undeclared name gives false, just like an option that was not given.
bool ArgParser::has(const std::string& name) const {
  for (std::size_t i = 0; i < infos_.size(); ++i)
    if (infos_[i].name == name) return cli_options_[i]->count() > 0;
  return false;
}

std::optional<std::string> ArgParser::get(const std::string& name) const {
  auto all = get_all(name);
  if (all.empty()) return std::nullopt;
  // The last occurrence wins: "--only a --only b" gives "b".
  return all.back();
}

std::string ArgParser::get_or(const std::string& name, const std::string& fallback) const {
  return get(name).value_or(fallback);
}

std::vector<std::string> ArgParser::get_all(const std::string& name) const {
  for (std::size_t i = 0; i < infos_.size(); ++i)
    if (infos_[i].name == name) {
      // A flag gives one "1" per occurrence, so get() on a flag that is set returns "1".
      if (!infos_[i].takes_value) return std::vector<std::string>(cli_options_[i]->count(), "1");
      return cli_options_[i]->results();
    }
  return {};
}

std::optional<long long> ArgParser::get_int(const std::string& name, long long lo,
                                            long long hi) const {
  auto text = get(name);
  if (!text) return std::nullopt;
  long long v = 0;
  // The whole text must be a number: "12x", "+5" and "" are refused, and a value too large for
  // long long sets ec. Both limits are inclusive.
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || ptr != text->data() + text->size() || v < lo || v > hi)
    throw UsageError("option " + name + " needs a whole number from " + std::to_string(lo) +
                     " to " + std::to_string(hi));
  return v;
}

// Lists this parser's own positionals and options in the order they were declared; subcommands are
// not listed.
std::string ArgParser::help() const {
  std::ostringstream out;
  out << "usage: " << usage_ << "\n\n" << summary_ << "\n";
  if (!positional_specs_.empty()) {
    out << "\narguments:\n";
    for (const auto& p : positional_specs_)
      out << "  " << p.metavar << "\n      " << p.help << "\n";
  }
  out << "\noptions:\n  -h, --help\n      show this help and exit\n";
  for (const auto& o : infos_)
    out << "  " << o.name << (o.takes_value ? " " + o.metavar : "") << "\n      " << o.help << "\n";
  return out.str();
}

}  // namespace kestrano::core
