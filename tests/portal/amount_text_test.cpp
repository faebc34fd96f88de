/*
 * Checks how amounts are read out of notes, from Chinese numerals and from digits. Two tables feed
 * cn_to_int(), which takes a bare numeral, and parse_amount_from_notes(), which searches free
 * text; a last test runs notes_without_own_text() before the search. An empty optional stands for
 * no amount.
 */
#include "portal/amount_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrano::portal {
namespace {

struct NumeralCase {
  const char* text;
  std::optional<long long> value;
};

class CnToInt : public ::testing::TestWithParam<NumeralCase> {};

TEST_P(CnToInt, ReadsNumeral) {
  EXPECT_EQ(cn_to_int(GetParam().text), GetParam().value) << GetParam().text;
}

// A final digit counts one level below the unit before it: 三百五 is 3 x 100 + 5 x 10 = 350. The same
// holds ahead of 萬, so 三千五萬 is 3500 x 10000 = 35000000, while the 零 in 三千零五萬 makes it 3005 x
// 10000. Of two digits in a row the later one counts, as in 五六千, and trailing text such as 元
// rejects the whole string.
INSTANTIATE_TEST_SUITE_P(
    Table, CnToInt,
    ::testing::Values(NumeralCase{"五千", 5000}, NumeralCase{"十五", 15},
                      NumeralCase{"兩千三百", 2300}, NumeralCase{"一萬二千", 12000},
                      NumeralCase{"十二萬", 120000}, NumeralCase{"三千五萬", 35000000},
                      NumeralCase{"萬", 10000}, NumeralCase{"零", std::nullopt},
                      NumeralCase{"", std::nullopt}, NumeralCase{"五六千", 6000},
                      NumeralCase{"三百五", 350}, NumeralCase{"兩千三", 2300},
                      NumeralCase{"一萬二", 12000}, NumeralCase{"两万", 20000},
                      NumeralCase{"五千元", std::nullopt}, NumeralCase{"〇", std::nullopt},
                      // Zero between a unit and a final digit: the digit is a ones digit.
                      NumeralCase{"三百零五", 305}, NumeralCase{"一千零五", 1005},
                      NumeralCase{"一萬零五", 10005}, NumeralCase{"一千零五十", 1050},
                      NumeralCase{"三千零五萬", 30050000},
                      // A final digit after 億 counts one level below it, as after 萬.
                      NumeralCase{"一億二", 120000000}, NumeralCase{"一億二千", 100002000},
                      NumeralCase{"億", 100000000}));

struct AmountCase {
  const char* text;
  std::optional<long long> value;
};

class ParseAmount : public ::testing::TestWithParam<AmountCase> {};

TEST_P(ParseAmount, FindsAmount) {
  EXPECT_EQ(parse_amount_from_notes(GetParam().text), GetParam().value) << GetParam().text;
}

// With several amounts in a note the first is expected, so 3500 wins over 8000. A zero amount
// gives no result, and a decimal part is dropped: 3500.50 reads as 3500.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseAmount,
    ::testing::Values(AmountCase{"一筆訂單五千", 5000}, AmountCase{"球棒 6000", 6000},
                      AmountCase{"NT$3,500 後來又追加 8000", 3500},
                      AmountCase{"US$1,200 and 9000", 1200}, AmountCase{"＄700 和 5000", 700},
                      AmountCase{"$ 450 其他 9999", 450}, AmountCase{"3萬", 10000},
                      AmountCase{"五六千", 6000}, AmountCase{"$0 和 0", std::nullopt},
                      AmountCase{"3500.50", 3500}, AmountCase{"8,500", 8500},
                      AmountCase{"全形１２３４", 1234}, AmountCase{"$五千 與 9000", 5000},
                      AmountCase{"", std::nullopt}, AmountCase{"no amount here", std::nullopt},
                      AmountCase{"裝潢工程 NT$3500", 3500}));

TEST(NotesWithoutOwnText, DefaultNoteIsNeverAnAmount) {
  const std::string note = "十二萬分感謝你";
  // Read alone, the default text names 120000.
  EXPECT_EQ(parse_amount_from_notes(note), 120000);
  // The note is given twice because one copy left behind would still read as 120000.
  EXPECT_EQ(parse_amount_from_notes(notes_without_own_text(note + "\n" + note, note)),
            std::nullopt);
  // The member's own words beside it still count.
  EXPECT_EQ(parse_amount_from_notes(notes_without_own_text("成交 $4,200\n" + note, note)), 4200);
  EXPECT_EQ(notes_without_own_text("預計 3000", ""), "預計 3000");
}

}  // namespace
}  // namespace kestrano::portal
