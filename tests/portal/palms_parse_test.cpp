// Reading dashboard figures from the page text.
#include "portal/palms_parse.h"

#include <gtest/gtest.h>

namespace kestrano::portal {
namespace {

// Each stage of reading figures is run as a pure function on short texts: a whole page to a map of
// figures, the number at the front of a text, a raw number to a value, and a tab caption to its
// period. A TextCase carries the complete map expected, so a surplus figure fails just like a
// missing one. A number that does not fit its kind is no data, never zero.
struct TextCase {
  const char* name;
  const char* text;
  PalmsFigures want;
};

// Later figures replace earlier ones: "＄2,000" and then "US$ 30" gives 30. An attendance of 150%
// is not clipped to 100 but passed over, so the 88 behind the English label is used.
TEST(PalmsParse, DashboardTexts) {
  const TextCase cases[] = {
      {"heading before the card: last match wins",
       "提供引薦\n12\n…\n提供引薦 15\n",
       {{"referrals_given", 15}}},
      {"amount with currency mark and commas",
       "提供的業務交易金額\nNT$ 1,234,567",
       {{"tyfcb_amount", 1234567}}},
      {"amount marks",
       "提供的業務交易金額：＄2,000 提供的業務交易金額 US$ 30",
       {{"tyfcb_amount", 30}}},
      {"fractional attendance", "出席率\n95.5%", {{"attendance_pct", 95.5}}},
      {"attendance over 100 falls to the next label",
       "出席率 150%\nAttendance: 88",
       {{"attendance_pct", 88}}},
      {"1000% is no percentage", "出席率 1000%", {}},
      {"P % label", "P % 97.25 %", {{"attendance_pct", 97.25}}},
      {"whole-number kind cuts the fraction", "分會教育單位\n12.5", {{"training_hours", 12}}},
      {"full-width colon and no-break space", "一對一會面：\u00a07", {{"one_to_one_count", 7}}},
      {"label without a figure is skipped", "來賓人數 來賓 4 來賓 (本期)", {{"visitors_count", 4}}},
      {"space before the colon breaks the match", "Attendance : 88", {}},
      {"English dashboard: attendance only",
       "Referrals Given 12\nVisitors 3\nAttendance\n100%",
       {{"attendance_pct", 100}}},
      {"whole dashboard",
       "過去6個月\n提供引薦\n提供的業務交易金額\n來賓\n提供引薦\n21\n提供的業務交易金額\nNT$"
       "130,000\n來賓\n3\n分會教育單位\n14\n一對一會面\n13\n出席率\n96%",
       {{"referrals_given", 21},
        {"tyfcb_amount", 130000},
        {"visitors_count", 3},
        {"training_hours", 14},
        {"one_to_one_count", 13},
        {"attendance_pct", 96}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_palms_text(c.text), c.want) << c.name;
}

// The whole raw text must fit the kind: "12.5" as int is refused, not cut to 12. Percentages
// include both 0 and 100. Forms such as "1e2", "0x10" and "nan" need their own cases because the
// standard floating-point parsers accept them.
TEST(PalmsParse, CastNumber) {
  struct Case {
    const char* raw;
    const char* kind;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"1,234,567", "amount", 1234567},
      {"12", "int", 12},
      {"12.5", "int", std::nullopt},
      {"95.5", "pct", 95.5},
      {"100", "pct", 100},
      {"100.01", "pct", std::nullopt},
      {"0", "pct", 0},
      {"2.5", "hours", 2.5},
      {"7", "other", 7},
      {"", "int", std::nullopt},
      {"abc", "pct", std::nullopt},
      {"99999999999999999999", "int", std::nullopt},
      {"1e999", "hours", std::nullopt},
      {"0x10", "hours", std::nullopt},
      {"1e2", "pct", std::nullopt},
      {"nan", "hours", std::nullopt},
      {"inf", "pct", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cast_palms_number(c.raw, c.kind), c.want) << c.raw << " as " << c.kind;
  }
}

// The number must come first, after blanks or, for amounts, a currency mark; "x1" is not searched
// further. Commas are kept and their grouping is not checked, a point without a digit behind it is
// left out, and an unknown kind still reads digits.
TEST(PalmsParse, NumberPatterns) {
  struct Case {
    const char* text;
    const char* kind;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"  \n 1,2,3x", "int", "1,2,3"},
      {",12", "int", std::nullopt},
      {"NT$ 5,000", "amount", "5,000"},
      {"NT$", "amount", std::nullopt},
      {"95.%", "pct", "95"},
      {"12.75 h", "hours", "12.75"},
      {"42abc", "anything", "42"},
      {"x1", "hours", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(match_palms_number(c.text, c.kind), c.want) << c.text;
}

// Blanks, the no-break space included, do not count, but letter case does: "Past6Months" is
// accepted and "last 6 months" is not.
TEST(PalmsParse, PeriodTabs) {
  EXPECT_TRUE(is_palms_period_tab("過去 6 個月", 6));
  EXPECT_TRUE(is_palms_period_tab(" Last 12\u00a0Months ", 12));
  EXPECT_TRUE(is_palms_period_tab("Past6Months", 6));
  EXPECT_FALSE(is_palms_period_tab("過去12個月", 6));
  EXPECT_FALSE(is_palms_period_tab("last 6 months", 6));
  EXPECT_FALSE(is_palms_period_tab("終身", 6));
  // Three months has no labels, so even a caption that says three months is refused.
  EXPECT_TRUE(palms_period_labels(3).empty());
  EXPECT_FALSE(is_palms_period_tab("過去3個月", 3));
}

}  // namespace
}  // namespace kestrano::portal
