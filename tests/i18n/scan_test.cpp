/*
 * Runs the literal scanner over small C++ snippets and checks the texts, lines and statements it
 * records, then the Han character test.
 */
#include <gtest/gtest.h>

#include "source_scan.h"

namespace kestrano::testing {
namespace {

std::vector<std::string> texts(const std::string& code) {
  std::vector<std::string> out;
  for (const auto& l : scan_literals(code)) out.push_back(l.text);
  return out;
}

// The digit separator in 1'000 must not open a character literal, or the scanner would swallow the
// string after it.
TEST(SourceScan, FindsLiteralsAndSkipsComments) {
  const std::string code =
      "// \"註解\"\n"
      "/* \"區塊\" */ auto a = \"甲\" \"乙\"; char c = '\"';\n"
      "auto b = u8\"丙\\n\" /* x */ \"丁\";\n"
      "auto r = R\"x(戊\"); )x\";\n"
      "#include \"head.h\"\n"
      "int n = 1'000; auto e = \"\\\"己\\\"\";\n";
  EXPECT_EQ(texts(code), (std::vector<std::string>{"甲乙", "丙\n丁", "戊\"); ", "\"己\""}));
}

TEST(SourceScan, RemembersTheStatementAndLine) {
  auto lits = scan_literals("f();\nlogger->info(\"訊息 {}\", x);\nshow(\"標題\");\n");
  ASSERT_EQ(lits.size(), 2u);
  EXPECT_NE(lits[0].statement.find("->info("), std::string::npos);
  EXPECT_EQ(lits[0].line, 2);
  // The semicolon cleared the logger call, so only "show(" remains.
  EXPECT_EQ(lits[1].statement, "show(");
  EXPECT_TRUE(has_han("abc中"));
  EXPECT_FALSE(has_han("abc（）："));
}

}  // namespace
}  // namespace kestrano::testing
