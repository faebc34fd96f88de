/*
 * Checks ArgParser from both sides: what a good command line yields and the exact message a bad
 * one throws as UsageError. Parsers are declared once and then parse many argument lists, so the
 * tests also depend on each parse starting afresh. A parse returns true when there are values to
 * read and false when help was asked for; help_for then tells whose help to show.
 */
#include "core/arg_parser.h"

#include <gtest/gtest.h>

namespace kestrano::core {
namespace {

using Args = std::vector<std::string>;

struct Case {
  Args args;
  std::string error;  // empty: parses
  Args positionals = {};
  std::optional<std::string> n = std::nullopt;
  Args only = {};
  bool f = false;
};

// Returns the UsageError message, or an empty string when the arguments parse. A parse that
// returns false for help fails the expectation, so help requests don't belong in the tables.
std::string error_of(ArgParser& p, const Args& args) {
  try {
    EXPECT_TRUE(p.parse(args));
  } catch (const UsageError& e) {
    return e.what();
  }
  return "";
}

TEST(ArgParser, FlagsOptionsAndPositionals) {
  ArgParser p("t A [B]", "test");
  p.flag("--f", "a flag")
      .option("--n", "N", "a number")
      .option("--only", "ID", "repeatable", true)
      .positional("A", "first")
      .positional("B", "second", false, false);
  const Case cases[] = {
      {{"a"}, "", {"a"}},
      {{"a", "b", "--f", "--n=5", "--only", "x", "--only=y"},
       "",
       {"a", "b"},
       "5",
       {"x", "y"},
       true},
      {{"--", "-x"}, "", {"-x"}},
      {{"-", "--n", "--f"}, "", {"-"}, "--f"},  // a value may look like an option
      {{"a", "--n="}, "", {"a"}, ""},
      {{"a", "--nope"}, "unknown option --nope"},
      {{"a", "--nope=1"}, "unknown option --nope"},
      {{"a", "-x"}, "unknown option -x"},
      {{"a", "--f=1"}, "option --f takes no value"},
      {{"a", "--f=true"}, "option --f takes no value"},
      {{"a", "--f="}, "option --f takes no value"},
      {{"a", "--n"}, "option --n needs a value"},
      {{"a", "--n", "1", "--n", "2"}, "option --n given twice"},
      {{}, "missing arguments"},
      {{"a", "b", "c"}, "unexpected argument c"},
  };
  // One parser serves every row, so values must not leak between parses: --n is given in the
  // second row and again in the fourth without counting as given twice.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(error_of(p, c.args), c.error);
    // After an error there are no parsed values worth comparing.
    if (!c.error.empty()) continue;
    EXPECT_EQ(p.positionals(), c.positionals);
    EXPECT_EQ(p.get("--n"), c.n);
    EXPECT_EQ(p.get_all("--only"), c.only);
    EXPECT_EQ(p.has("--f"), c.f);
  }
}

TEST(ArgParser, IntegerOptionNamesItselfWhenOutOfRange) {
  ArgParser p("t", "test");
  p.option("--port", "N", "");
  // 65536 lies one above the range and -1 one below it; 80x shows that trailing characters are
  // refused and not cut off. The -1 is taken as the option's value in spite of its dash.
  for (const char* bad : {"x", "80x", "65536", "-1"}) {
    // Parsing accepts any text as a value; the number is checked only when get_int asks for it.
    ASSERT_TRUE(p.parse({"--port", bad}));
    try {
      p.get_int("--port", 0, 65535);
      ADD_FAILURE() << bad;
    } catch (const UsageError& e) {
      EXPECT_STREQ(e.what(), "option --port needs a whole number from 0 to 65535");
    }
  }
  ASSERT_TRUE(p.parse({"--port=8080"}));
  EXPECT_EQ(p.get_int("--port", 0, 65535), 8080);
  // An empty parse forgets the 8080 from before, and an absent option gives nullopt, not an error.
  ASSERT_TRUE(p.parse({}));
  EXPECT_EQ(p.get_int("--port", 0, 65535), std::nullopt);
}

TEST(ArgParser, HelpAndItsText) {
  ArgParser p("t [--n N] A", "Does t.");
  p.flag("--f", "a flag").option("--n", "N", "a number").positional("A", "first");
  // Help ends the parse at once, so the unknown --nope after it goes unreported.
  EXPECT_FALSE(p.parse({"--help", "--nope"}));
  EXPECT_FALSE(p.parse({"a", "-h"}));
  EXPECT_EQ(p.help(),
            "usage: t [--n N] A\n\nDoes t.\n\narguments:\n  A\n      first\n\noptions:\n"
            "  -h, --help\n      show this help and exit\n  --f\n      a flag\n  --n N\n"
            "      a number\n");
}

TEST(ArgParser, Subcommands) {
  ArgParser p("t", "test");
  p.flag("--verbose", "");
  // The two trailing true arguments make --code repeatable and required.
  p.subcommand("go", "goes").option("--code", "CODE", "", true, true).option("--url", "URL", "");
  p.subcommand("stay", "stays");
  struct Row {
    Args args;
    std::string error;
  };
  // Options belong to the level that declared them, so --url before a command is unknown. Once go
  // is chosen, a later stay is just an extra argument, not a second command.
  const Row rows[] = {
      {{}, "missing command"},
      {{"bogus"}, "unknown command bogus"},
      {{"bogus", "go"}, "unknown command bogus"},
      {{"--url", "x"}, "unknown option --url"},
      {{"--verbose=1", "stay"}, "option --verbose takes no value"},
      {{"go"}, "--code is required"},
      {{"go", "--code"}, "option --code needs a value"},
      {{"go", "--code", "1", "extra"}, "unexpected argument extra"},
      {{"go", "--code", "1", "stay"}, "unexpected argument stay"},
      {{"go", "--code", "1", "--nope=2"}, "unknown option --nope"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    EXPECT_EQ(error_of(p, r.args), r.error);
  }

  ASSERT_TRUE(p.parse({"--verbose", "go", "--code=1", "--code", "2", "--url", "u"}));
  ASSERT_NE(p.chosen(), nullptr);
  EXPECT_EQ(p.chosen()->name(), "go");
  EXPECT_TRUE(p.has("--verbose"));
  EXPECT_EQ(p.chosen()->get_all("--code"), (Args{"1", "2"}));
  EXPECT_EQ(p.chosen()->get("--url"), "u");
  // Parsing again replaces the chosen command and clears the --verbose of the previous parse.
  ASSERT_TRUE(p.parse({"stay"}));
  EXPECT_EQ(p.chosen()->name(), "stay");
  EXPECT_FALSE(p.has("--verbose"));

  EXPECT_FALSE(p.parse({"go", "--help"}));
  // Help asked for after a command is that command's help; asked for before it, as below, it is
  // the parent's.
  EXPECT_EQ(&p.help_for(), p.subcommands().front().get());
  EXPECT_FALSE(p.parse({"-h", "go"}));
  EXPECT_EQ(&p.help_for(), &p);
}

}  // namespace
}  // namespace kestrano::core
