// Subcommands about the interface's translations.
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "i18n/translator.h"

namespace kestrano::cli {

// parse() already refuses a call without any TEXT, whereas --lang is declared as a plain option
// and has to be checked by hand.
int cmd_translate(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli translate --lang en|fil|zh_TW TEXT...",
              "Print each Traditional Chinese source text in the chosen language, one per line.\n"
              "A text without a translation is printed as it is.");
  p.option("--lang", "CODE", "en, fil or zh_TW (other spellings such as en-US or tl work too)");
  p.positional("TEXT", "source texts to translate", true, true);
  if (!p.parse(args)) return io.out << p.help(), kOk;
  const auto lang = p.get("--lang");
  if (!lang) throw UsageError("--lang is required");
  // The code is settled before the first line is printed, so an unknown language gives a usage
  // error and no partial output.
  const auto code = i18n::normalize_locale(*lang);
  if (!code) throw UsageError("unknown language for --lang: " + *lang);
  for (const auto& text : p.positionals()) io.out << i18n::translate(text, *code) << "\n";
  return kOk;
}

}  // namespace kestrano::cli
