/*
 * Checks the command-line program within the test process: run_cli passes arguments and a string
 * as standard input to run and returns the exit code with both captured outputs. Tests that create
 * files set up a ScopedConfigHome first and look for the results under it. The batch tests
 * separate two layers: malformed items stop the whole command with a usage error, while values of
 * the right shape pass even if the portal flow would refuse them. ArgParser is also tested alone,
 * without any command.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "cli/args.h"
#include "cli/batch_items.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace kestrano::cli {
namespace {

struct CliResult {
  int code;
  std::string out, err;
};

// With the default input, a command that reads standard input meets its end at once.
CliResult run_cli(std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  // Streams cannot be copied, so Io can only refer to these three; they have to outlive the call
  // to run.
  Io io{in, out, err};
  int code = run(args, io);
  return {code, out.str(), err.str()};
}

TEST(Cli, VersionAndHelp) {
  // The version is spelled out here and has to change together with the program's.
  EXPECT_EQ(run_cli({"--version"}).out, "1.0.69\n");
  CliResult help = run_cli({"--help"});
  EXPECT_EQ(help.code, kOk);
  EXPECT_NE(help.out.find("machine-id"), std::string::npos);
  // Calling with no arguments is a usage error, whereas asking for help succeeds.
  EXPECT_EQ(run_cli({}).code, kUsage);
}

TEST(Cli, UnknownCommandAndUnknownOptionAreUsageErrors) {
  CliResult unknown = run_cli({"frobnicate"});
  EXPECT_EQ(unknown.code, kUsage);
  EXPECT_NE(unknown.err.find("frobnicate"), std::string::npos);
  CliResult bad_opt = run_cli({"paths", "--nope"});
  EXPECT_EQ(bad_opt.code, kUsage);
  EXPECT_NE(bad_opt.err.find("--nope"), std::string::npos);
}

TEST(Cli, PathsCreatesTheSettingsFile) {
  // Must exist before the command runs, since paths creates its folder and settings file under it.
  kestrano::testing::ScopedConfigHome home;
  CliResult r = run_cli({"paths"});
  ASSERT_EQ(r.code, kOk) << r.err;
  auto dir = home.path() / "Kestrano";
  // One path per line in a fixed order: folder, settings file, log.
  EXPECT_EQ(r.out, dir.string() + "\n" + (dir / "config.yaml").string() + "\n" +
                       (dir / "orvale.log").string() + "\n");
  EXPECT_EQ(kestrano::testing::file_text(dir / "config.yaml"), "login:\n  email: ''\n");
}

TEST(Cli, BatchItemsAreCheckedBeforeAnyBrowserStarts) {
  kestrano::testing::ScopedConfigHome home;
  // The password is the first line, the items the rest; a browser would need a portal to reach.
  const std::vector<std::string> args = {"--items", "-", "--email", "m@example.com",
                                         "--password-stdin", "--base-url", "http://127.0.0.1:9/"};
  // Items are numbered from 1, so the bare 5 in second place is item 2. Unknown fields such as fax
  // are refused and not ignored. The e-mail has 255 characters, one over the limit, and 31/04/2025
  // has the right form but April has 30 days.
  const struct {
    const char* command;
    // A std::string and not a literal pointer, because the long e-mail case is put together at run
    // time.
    std::string items;
    std::string message;  // what stderr must name
  } cases[] = {
      {"referral", "not json", "standard input is not valid JSON"},
      {"referral", "{}", "must hold a JSON array"},
      {"referral", R"([{"to_member": "A", "referral_name": "B", "phone": "123456"}, 5])",
       "item 2 is not an object"},
      {"referral", R"([{"to_member": "A", "referral_name": "B"}])", "item 1: phone is required"},
      {"referral", R"([{"to_member": "A", "referral_name": "B", "phone": 123456}])",
       "item 1: phone must be a text"},
      {"referral", R"([{"to_member": "A", "phone": "123456"}])", "item 1: referral_name is required"},
      {"referral", R"([{"referral_name": "B", "phone": "123456"}])", "item 1: to_member is required"},
      {"referral", R"([{"to_member": "A", "referral_name": "B", "phone": "123456", "fax": "1"}])",
       "item 1: fax is not a known field"},
      {"referral",
       R"([{"to_member": "A", "referral_name": "B", "phone": "123456", "referral_type": "tertiary_plus"}])",
       "item 1: referral_type must be primary or secondary"},
      {"referral", R"([{"to_member": "A", "referral_name": "B", "phone": "123456", "card_given": "yes"}])",
       "item 1: card_given must be true or false"},
      {"referral", R"([{"to_member": "A", "referral_name": "B", "phone": "123456", "email": ")" +
                       std::string(255, 'e') + R"("}])",
       "item 1: email is longer than 254 characters"},
      {"one-to-one", R"([{"to_member": "A", "date": "31/04/2025"}])", "item 1: date must be a date DD/MM/YYYY"},
      {"one-to-one", R"([{"to_member": "A", "location": 5}])", "item 1: location must be a text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    std::vector<std::string> argv = {c.command};
    argv.insert(argv.end(), args.begin(), args.end());
    CliResult r = run_cli(argv, "pw\n" + c.items);
    EXPECT_EQ(r.code, kUsage);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The item itself is valid, so the refusal comes from --dates, where two real dates are
  // separated by just a space.
  CliResult dates = run_cli({"one-to-one", "--items", "-", "--email", "m@example.com", "--password-stdin",
                             "--dates", "01/03/2025 02/03/2025"},
                            "pw\n[{\"to_member\": \"A\"}]");
  EXPECT_EQ(dates.code, kUsage);
  EXPECT_NE(dates.err.find("格式錯誤"), std::string::npos) << dates.err;
}

// A value the portal flow refuses fails only its own item there; the check lets it through.
TEST(Cli, ItemsTheBatchRefusesOneByOnePassTheInputCheck) {
  // These rows have the required keys with values of the right type, which is enough for the
  // check: an empty to_member passes although a missing one is refused. The phone "12345" is one
  // digit short of the six the referral flow asks for.
  const struct {
    bool referral;
    const char* items;
  } cases[] = {
      {true, R"([{"to_member": "A", "referral_name": "B", "phone": "12345"}])"},
      {true, R"([{"to_member": "A", "referral_name": "B", "phone": "  "}])"},
      {true, R"([{"to_member": "A", "referral_name": " ", "phone": "0912345678"}])"},
      {true, R"([{"to_member": "", "referral_name": "B", "phone": "0912345678"}])"},
      {false, R"([{"to_member": " ", "location": "", "topic": ""}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    const auto items = nlohmann::json::parse(c.items);
    // The check functions are called directly, since the full command would go on past the check
    // to a browser.
    if (c.referral)
      EXPECT_NO_THROW(check_referral_items(items));
    else
      EXPECT_NO_THROW(check_one_to_one_items(items));
  }
}

TEST(Cli, MachineIdPrintsAndCaches) {
  kestrano::testing::ScopedConfigHome home;
  CliResult r = run_cli({"machine-id"});
  ASSERT_EQ(r.code, kOk);
  // Four groups of four uppercase hex digits. regex_match has to cover the whole output, so extra
  // text or a missing newline fails.
  EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9A-F]{4}(-[0-9A-F]{4}){3}\n"))) << r.out;
  // The cached file has no newline at its end; the command adds it when printing.
  EXPECT_EQ(kestrano::testing::file_text(home.path() / "Kestrano" / ".machine_id") + "\n", r.out);
}

TEST(ArgParser, OptionsFlagsRepeatsAndPositionals) {
  ArgParser p("t", "test");
  // The trailing true on --only makes it repeatable; without it a second use is an error, as the
  // next test shows for --n.
  p.flag("--dry-run", "")
      .option("--only", "ID", "", true)
      .option("--port", "N", "")
      .positional("TEXT", "", true, false);
  // A value may follow as its own argument or after an equals sign. The bare "--" ends the
  // options, so "--y" becomes a positional despite its dashes.
  ASSERT_TRUE(p.parse({"--only", "a", "--only=b", "--dry-run", "x", "--port=80", "--", "--y"}));
  EXPECT_TRUE(p.has("--dry-run"));
  EXPECT_EQ(p.get_all("--only"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.get_int("--port", 0, 65535), 80);
  EXPECT_EQ(p.positionals(), (std::vector<std::string>{"x", "--y"}));
}

TEST(ArgParser, Errors) {
  ArgParser p("t", "test");
  p.flag("--f", "").option("--n", "N", "").positional("A", "");
  EXPECT_THROW(p.parse({"a", "--n"}), UsageError);                   // missing value
  EXPECT_THROW(p.parse({"a", "--f=1"}), UsageError);                 // flag with value
  EXPECT_THROW(p.parse({"a", "--n", "1", "--n", "2"}), UsageError);  // not repeatable
  EXPECT_THROW(p.parse({}), UsageError);                             // missing positional
  EXPECT_THROW(p.parse({"a", "b"}), UsageError);                     // extra positional
  // The same parser is reused after failed parses, so each parse has to start clean: a leftover
  // --n would make this one look like a repeat.
  ASSERT_TRUE(p.parse({"a", "--n", "99999"}));
  // parse accepted 99999 as text; the number and its range are checked when the value is fetched.
  EXPECT_THROW(p.get_int("--n", 0, 100), UsageError);
  // Help returns false and does not throw, even though the required positional is missing.
  EXPECT_FALSE(p.parse({"--help"}));
  EXPECT_NE(p.help().find("usage: t"), std::string::npos);
}

}  // namespace
}  // namespace kestrano::cli
