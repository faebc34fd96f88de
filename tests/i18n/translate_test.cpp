/*
 * Checks the path from a source text to its translation: literal lookup, templates whose captured
 * values are put into the translated sentence, and the unchanged text when nothing matches. The
 * locale tests run on the shipped catalogs and use the fixture because tr, and translate without a
 * locale, read the process-wide setting. The CatalogAssembly tests build small catalogs from JSON
 * instead, to fix which file and which template win.
 */
#include <gtest/gtest.h>

#include "i18n/catalog.h"
#include "i18n/translator.h"
#include "locale_guard.h"

namespace kestrano::i18n {
namespace {

using testing::LocaleTest;
using TranslateTest = LocaleTest;

TEST_F(TranslateTest, SourceLocaleReturnsEveryTextUnchanged) {
  // With zh_TW current, a catalog text, a template match, an empty string and an unknown word all
  // come back as given.
  for (const char* text : {"語言", "錯誤: boom", "", "unknown"}) EXPECT_EQ(translate(text), text);
}

TEST_F(TranslateTest, LiteralsInEachLocale) {
  struct Case {
    const char* source;
    const char* en;
    const char* fil;
  } cases[] = {
      {"語言", "Language", "Wika"},
      {"登出", "Sign out", "Mag-sign out"},
      {"週一", "Monday", "Lunes"},
      {"已選", "Selected", "Napili:"},
      {"一級(內部)", "Tier 1 (internal)", "Tier 1 (internal)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translate(c.source, "en"), c.en) << c.source;
    EXPECT_EQ(translate(c.source, "fil"), c.fil) << c.source;
    EXPECT_EQ(translate(c.source, "zh_TW"), c.source);
  }
  // The loop above named its locale in each call; tr takes none, so the current locale has to be
  // switched.
  set_locale("en");
  EXPECT_EQ(tr("語言"), "Language");
  set_locale("fil");
  EXPECT_EQ(tr("語言"), "Wika");
}

TEST_F(TranslateTest, OuterWhiteSpaceIsKeptAroundATrimmedHit) {
  set_locale("en");
  // Lookup uses the trimmed text, and the outer blanks and line breaks are put back, so callers
  // may pad a label without losing its translation.
  EXPECT_EQ(tr("  語言\n"), "  Language\n");
  EXPECT_EQ(tr("  已選 "), "  Selected ");
  EXPECT_EQ(tr("   "), "   ");
}

TEST_F(TranslateTest, UnknownTextsComeBackAsTheyAre) {
  set_locale("en");
  // Only a whole text counts as a hit: "語言語言" and "xx語言" contain a known literal but stay
  // untouched.
  for (const char* text : {"完全沒有的句子", "plain English", "語言語言", "xx語言"})
    EXPECT_EQ(tr(text), text);
}

TEST_F(TranslateTest, TemplateKeepsDataAndTranslatesLabelValues) {
  set_locale("en");
  EXPECT_EQ(tr("錯誤: 連線逾時 (code 7)"), "Error: 連線逾時 (code 7)");
  // The label 語言 is itself translated, while the copied value is user data and is kept. The
  // Chinese error text above is kept for the same reason.
  EXPECT_EQ(tr("語言已複製:\n\nABCD-1234"), "Copied Language:\n\nABCD-1234");
  set_locale("fil");
  EXPECT_EQ(tr("語言已複製:\n\nABCD-1234"), "Nakopya ang Wika:\n\nABCD-1234");
}

TEST_F(TranslateTest, DeleteQuestionInBothPunctuationForms) {
  // The ASCII and the full-width question mark must lead to the same translation, and the quoted
  // title stays as typed.
  for (const char* source : {"確定刪除「週報 (a+b)*」?", "確定刪除「週報 (a+b)*」？"}) {
    EXPECT_EQ(translate(source, "en"), "Delete “週報 (a+b)*”?") << source;
    EXPECT_EQ(translate(source, "fil"), "Burahin ang “週報 (a+b)*”?") << source;
  }
}

TEST_F(TranslateTest, TemplateValuesWithRegexCharactersStayLiteral) {
  // Holds regex syntax, replacement marks and a brace pair. A value that was treated as a pattern,
  // or filled a second time, would come out changed.
  const std::string nasty = "^$.*+?()[]{}|\\ \\1 $1 {name}";
  EXPECT_EQ(translate("錯誤: " + nasty, "en"), "Error: " + nasty);
  EXPECT_EQ(tr_format("錯誤: {error}", {{"error", nasty}}, "fil"), "Error: " + nasty);
}

TEST_F(TranslateTest, TrFormatUsesTheTemplateOrFallsBackToTheFilledText) {
  EXPECT_EQ(tr_format("錯誤: {error}", {{"error", "x"}}), "錯誤: x");
  set_locale("en");
  EXPECT_EQ(tr_format("錯誤: {error}", {{"error", "x"}}), "Error: x");
  // The value 語言 is a catalog text too, yet it stays Chinese because it fills {value} and not
  // {label}.
  EXPECT_EQ(tr_format("{label}已複製:\n\n{value}", {{"label", "語言"}, {"value", "語言"}}),
            "Copied Language:\n\n語言");
  // Not a catalog template: the filled text goes through translate.
  EXPECT_EQ(tr_format("{word}", {{"word", "語言"}}), "Language");
  // Plain filling without translation: doubled braces become single ones, c is replaced, and d,
  // which has no value, keeps its braces.
  EXPECT_EQ(format_template("a{{b}}{c}{d}", {{"c", "C"}}), "a{b}C{d}");
}

// Texts as the screens and the scoring code build them, through the shipped catalogs.
TEST_F(TranslateTest, ShippedCatalogExamples) {
  struct Case {
    const char* source;
    const char* en;
  } cases[] = {
      {"目前出席率 85%(<88% = 0 分);先衝到 ≥88% 拿 5 分,≥96% 拿滿 10 分。",
       "Attendance 85% (<88% = 0 points). Reach 88% for 5 points, or 96% for all 10."},
      {"🟡 黃燈 62/100,離綠燈剩 8 分。 建議優先補:出席(缺 5 分)",
       "🟡 Yellow 62/100, 8 points to green. Work on Attendance first (5 points short)"},
      {"🟡 黃燈 62/100,離綠燈剩 8 分。", "🟡 Yellow 62/100, 8 points to green."},
      {"黃燈 · 距綠燈 12 分", "Yellow · 12 points to green"},
      {"電話引薦", "Phone referral"},
      {"配對碼已複製:\n\nABCD-EFGH", "Copied Pairing code:\n\nABCD-EFGH"},
      {"（未命名）", "(Unnamed)"},
      {"(未命名)", "(Unnamed)"},
      {"一對一", "One-to-one"},
  };
  for (const auto& c : cases) EXPECT_EQ(translate(c.source, "en"), c.en) << c.source;
  EXPECT_EQ(
      translate("🟡 黃燈 62/100,離綠燈剩 8 分。 建議優先補:出席(缺 5 分)",
                "fil"),
      "🟡 Yellow 62/100, 8 puntos na lang bago mag-green. Unahin ang Attendance (kulang ng 5 "
      "puntos)");
}

// Small hand-made catalogs, to pin down joining order and template order.
Catalogs sample(std::string_view own, std::string_view desktop, std::string_view automation) {
  // The order of the list matters: for the same message key, a later catalog replaces an earlier
  // one.
  return Catalogs::build({{"translator", own}, {"desktop", desktop}, {"automation", automation}});
}

// 甲 stands only in the first catalog, 乙 also in the second, 丙 in all three, so each shows a
// different winner. A replaced key is still listed once.
TEST(CatalogAssembly, AutomationOverDesktopOverTranslatorGroups) {
  auto c = sample(R"({"messages": {"甲": {"en": "own", "fil": "own"},
                                     "乙": {"en": "own", "fil": "own"},
                                     "丙": {"en": "own", "fil": "own"}}})",
                  R"({"messages": {"乙": {"en": "desk", "fil": "desk"},
                                     "丙": {"en": "desk", "fil": "desk"}}})",
                  R"({"messages": {"丙": {"en": "auto", "fil": "auto-fil"}}})");
  EXPECT_EQ(c.literal("甲")->en, "own");
  EXPECT_EQ(c.literal("乙")->en, "desk");
  EXPECT_EQ(c.literal("丙")->en, "auto");
  EXPECT_EQ(c.literal("丙")->fil, "auto-fil");
  EXPECT_EQ(c.literal_keys(), (std::vector<std::string>{"甲", "乙", "丙"}));
}

// Literal lengths are 3, 2, 2 and 1, and templates are tried in this order. "XZ1YZ" fits both
// templates of length 2, so catalog order has to break the tie. Length comes before file order:
// the longest template is in the last catalog and still leads.
TEST(CatalogAssembly, LongerLiteralTextWinsThenCatalogOrder) {
  auto c = sample(R"({})",
                  R"({"templates": {"{a}-{b}": {"en": "short", "fil": "short"},
                                    "XZ{a}": {"en": "first {a}", "fil": "first"},
                                    "{a}YZ": {"en": "second {a}", "fil": "second"}}})",
                  R"({"templates": {"XX{a}Y": {"en": "long {a}", "fil": "long"}}})");
  std::vector<std::string> order;
  for (const auto& t : c.templates()) order.push_back(t.source.source());
  EXPECT_EQ(order, (std::vector<std::string>{"XX{a}Y", "XZ{a}", "{a}YZ", "{a}-{b}"}));
}

TEST(CatalogAssembly, MalformedFilesAreRefusedByName) {
  EXPECT_THROW(sample("{", "{}", "{}"), std::invalid_argument);
  // A message needs both translations; one without Filipino is refused.
  EXPECT_THROW(sample(R"({"messages": {"甲": {"en": "only"}}})", "{}", "{}"),
               std::invalid_argument);
  EXPECT_THROW(sample("{}", R"({"templates": {"{a": {"en": "x", "fil": "x"}}})", "{}"),
               std::invalid_argument);
  // A lone placeholder has no literal text and would match any input, so it is refused although
  // its braces are well formed.
  EXPECT_THROW(sample("{}", R"({"templates": {"{label}": {"en": "x", "fil": "x"}}})", "{}"),
               std::invalid_argument);
}

}  // namespace
}  // namespace kestrano::i18n
