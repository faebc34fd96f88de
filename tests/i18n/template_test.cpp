/*
 * Pins down the template class on its own, without catalogs: matching a text and capturing its
 * values, measuring the literal part, and filling the placeholders. The same brace rules hold for
 * all of these, and a malformed template throws on construction.
 */
#include <gtest/gtest.h>

#include "i18n/template.h"

namespace kestrano::i18n {
namespace {

// Returns a marker for a failed match, so that it differs from empty captures. The views are
// copied into strings.
std::vector<std::string> captures(const Template& t, std::string_view text) {
  std::vector<std::string_view> values;
  if (!t.match(text, values)) return {"<no match>"};
  return {values.begin(), values.end()};
}

TEST(Template, MatchesTheWholeTextWithShortestCaptures) {
  Template t("{a}-{b}");
  // The first dash ends {a}; {b} must then reach the end of the text, so it takes "y-z".
  EXPECT_EQ(captures(t, "x-y-z"), (std::vector<std::string>{"x", "y-z"}));
  EXPECT_EQ(captures(t, "-"), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(captures(Template("前{a}後"), "前\n多行\n後"), (std::vector<std::string>{"\n多行\n"}));
  EXPECT_EQ(captures(Template("前{a}後"), "前x後了"), (std::vector<std::string>{"<no match>"}));
  EXPECT_EQ(captures(Template("前{a}後"), "說前x後"), (std::vector<std::string>{"<no match>"}));
  // The first literal occurrence that lets the rest match is taken, not just the first one.
  EXPECT_EQ(captures(Template("{a}:{b}!"), "a:b:c!"), (std::vector<std::string>{"a", "b:c"}));
  EXPECT_EQ(captures(Template("{a}{b}"), "字串"), (std::vector<std::string>{"", "字串"}));
}

TEST(Template, LiteralLengthCountsCodePointsOutsideBraces) {
  // Two Han characters, a colon and a space make 4, although they take 8 bytes.
  EXPECT_EQ(Template("錯誤: {error}").literal_length(), 4u);
  EXPECT_EQ(Template("{{x}} {y}").literal_length(), 4u);
  EXPECT_EQ(Template("{a}{b}").literal_length(), 0u);
}

TEST(Template, DoubledBracesAreLiteral) {
  // Reads as a literal brace, the placeholder {name}, and a literal brace.
  Template t("{{{name}}}");
  EXPECT_EQ(captures(t, "{abc}"), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(t.fill([](std::string_view) { return std::string("v"); }), "{v}");
}

TEST(Template, MalformedTemplatesAreRefused) {
  // Empty, repeated or formatted placeholders are refused, as are unpaired braces.
  for (const char* bad : {"{", "}", "{a", "{}", "{a b}", "{a}{a}", "{a:>3}"})
    EXPECT_THROW(Template{bad}, std::invalid_argument) << bad;
}

TEST(Template, FillKeepsUnknownNames) {
  Template t("{a} and {b}");
  EXPECT_EQ(t.fill([](std::string_view n) -> std::optional<std::string> {
    if (n == "a") return "1";
    return std::nullopt;
  }),
            "1 and {b}");
}

}  // namespace
}  // namespace kestrano::i18n
