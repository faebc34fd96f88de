/*
 * Runs the translate command through the same run() entry point as the program, with in-memory
 * streams, and checks its output and exit codes.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/args.h"
#include "cli/cli.h"

namespace kestrano::cli {
namespace {

struct Result {
  int code;
  std::string out, err;
};

Result translate_cmd(std::vector<std::string> args) {
  args.insert(args.begin(), "translate");
  std::istringstream in;
  std::ostringstream out, err;
  Io io{in, out, err};
  int code = run(args, io);
  return {code, out.str(), err.str()};
}

TEST(TranslateCommand, PrintsEachTextOnItsOwnLine) {
  // The last text has no translation and is printed unchanged, still with kOk.
  Result r = translate_cmd({"--lang", "fil", "語言", "確定刪除「週報」？", "沒有這句"});
  EXPECT_EQ(r.code, kOk);
  EXPECT_EQ(r.out, "Wika\nBurahin ang “週報”?\n沒有這句\n");
  // The region in en-US is accepted, and so is the underscore in zh_TW below.
  EXPECT_EQ(translate_cmd({"--lang=en-US", "登出"}).out, "Sign out\n");
  EXPECT_EQ(translate_cmd({"--lang", "zh_TW", "登出"}).out, "登出\n");
}

TEST(TranslateCommand, LanguageIsRequiredAndChecked) {
  EXPECT_EQ(translate_cmd({"語言"}).code, kUsage);
  Result bad = translate_cmd({"--lang", "de", "語言"});
  EXPECT_EQ(bad.code, kUsage);
  EXPECT_NE(bad.err.find("de"), std::string::npos);
  // A language without any text is a usage error too.
  EXPECT_EQ(translate_cmd({"--lang", "en"}).code, kUsage);
}

}  // namespace
}  // namespace kestrano::cli
