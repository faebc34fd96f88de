// The shared ASCII helpers leave every non-ASCII byte alone (e-mail keys, Chinese texts).
#include "core/text.h"

#include <gtest/gtest.h>

namespace kestrano::core::text {
namespace {

// Only ASCII blanks are trimmed, \v and \f among them, while the full-width space U+3000 stays.
// Lower-casing changes the S of Straße to s but leaves Ä and Ö as they are.
TEST(Text, TrimAndCaseTouchOnlyAscii) {
  struct {
    const char* in;
    const char* trimmed;
    const char* lower;
  } cases[] = {
      {"  Ann@Example.COM \t\r\n", "Ann@Example.COM", "  ann@example.com \t\r\n"},
      {"\u3000全形空白\u3000", "\u3000全形空白\u3000", "\u3000全形空白\u3000"},
      {"ÄÖ Straße", "ÄÖ Straße", "ÄÖ straße"},
      {"", "", ""},
      {" \v\f ", "", " \v\f "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.in), c.trimmed) << c.in;
    EXPECT_EQ(ascii_lower(c.in), c.lower) << c.in;
  }
  EXPECT_EQ(ascii_upper("ab-12-cd é"), "AB-12-CD é");
}

// The number of parts is the number of separators plus one: ",x," has two and gives three parts.
TEST(Text, SplitKeepsEmptyParts) {
  EXPECT_EQ(split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(split(",x,", ','), (std::vector<std::string>{"", "x", ""}));
}

}  // namespace
}  // namespace kestrano::core::text
