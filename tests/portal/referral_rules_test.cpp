// Rules of the referral and one-to-one batches that need no browser: the phone rule, required
// data, referral types, date entries, item expansion and the whole-word member match.
#include <gtest/gtest.h>

#include <stdexcept>

#include "portal/form_text.h"
#include "portal/member_directory.h"
#include "portal/one_to_one_form.h"
#include "portal/one_to_one_utils.h"
#include "portal/referral_form.h"

namespace kestrano::portal {
namespace {

using nlohmann::json;

// Three limits meet here: at least 6 digits, at most 20 digits, and at most 40 characters in all.
// The two long +886 rows both hold 3 + 17 = 20 digits, so only the dashes between them, 18 against
// 19, tip the second over the length limit. Other characters, even 電話, do not disqualify a number.
TEST(ReferralPhone, DigitsAndLengthDecide) {
  const struct {
    std::string phone;
    bool valid;
  } cases[] = {
      {"12345", false},
      {"123456", true},
      {"  +886 (2) 0000-0000  ", true},
      {"(02) 0000-0000", true},
      {std::string(20, '9'), true},
      {std::string(21, '9'), false},
      {"+886 " + std::string(18, '-') + std::string(17, '1'), true},   // 40 characters
      {"+886 " + std::string(19, '-') + std::string(17, '1'), false},  // 41 characters
      {"", false},
      {"電話 0911-000-000", true},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_referral_phone(c.phone), c.valid) << c.phone;
}

TEST(ReferralRequiredData, NameLineThenPhone) {
  const std::string name_reason = "引薦對象姓名為必填，已停止送出";
  const std::string phone_reason =
      "引薦電話未填或格式不完整（至少 6 個數字）；請先在引薦單設定預設電話";
  // Both fields are bad here, a blank name and a one-digit phone, so getting the name reason
  // proves that the name is checked first.
  EXPECT_EQ(referral_required_data_error({{"referral_name", "  "}, {"phone", "1"}}), name_reason);
  EXPECT_EQ(referral_required_data_error({{"referral_name", "Ann"}}), phone_reason);
  EXPECT_EQ(referral_required_data_error({{"referral_name", "Ann"}, {"phone", "12345"}}),
            phone_reason);
  // An empty string means that nothing is missing.
  EXPECT_EQ(referral_required_data_error({{"referral_name", "Ann"}, {"phone", "123456"}}), "");
}

// A missing key and unknown words fall back to INSIDE, so a misspelt type never turns into OUTSIDE
// by accident.
TEST(ReferralType, OnlySecondaryIsOutside) {
  const std::pair<json, std::string> cases[] = {{json::object(), "INSIDE"},
                                                {{{"referral_type", "primary"}}, "INSIDE"},
                                                {{{"referral_type", "secondary"}}, "OUTSIDE"},
                                                {{{"referral_type", "tertiary_plus"}}, "INSIDE"},
                                                {{{"referral_type", "weird"}}, "INSIDE"}};
  for (const auto& [item, value] : cases) EXPECT_EQ(referral_type_value(item), value) << item;
}

TEST(OneToOneDates, ParsedCanonicalAndWithoutRepeats) {
  // A blank entry gives one empty date, not an empty list. Repeats are dropped after padding:
  // 5/3/2025 becomes 05/03/2025 and then equals its neighbour. Empty pieces between separators are
  // skipped.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {""}},
      {"  ", {""}},
      {"5/3/2025、05/03/2025", {"05/03/2025"}},
      {"01/03/2025, 02/03/2025", {"01/03/2025", "02/03/2025"}},
      {"02/03/2025；01/03/2025", {}},  // full-width semicolon is no separator
      {"1/3/2025，2/3/2025;3/3/2025\n4/3/2025\r\n,,", {"01/03/2025", "02/03/2025", "03/03/2025", "04/03/2025"}},
      {"29/02/2024", {"29/02/2024"}},
  };
  for (const auto& [entry, dates] : cases) {
    // In this table an empty list stands for an entry that must throw; no row expects an empty
    // result.
    if (dates.empty()) {
      EXPECT_THROW(parse_one_to_one_dates(entry), std::invalid_argument) << entry;
      continue;
    }
    EXPECT_EQ(parse_one_to_one_dates(entry), dates) << entry;
  }
}

TEST(OneToOneDates, MalformedPiecesAreNamed) {
  // In turn: year first, two dates with only a space between, a 31st of April, a 29th of February
  // outside a leap year, and a two-digit year.
  for (const std::string piece :
       {"2025-03-05", "01/03/2025 02/03/2025", "31/04/2025", "29/02/2025", "1/3/25"}) {
    try {
      // The good date in front shows that one bad piece rejects the whole entry, while the message
      // quotes only that piece.
      parse_one_to_one_dates("01/01/2025、" + piece);
      ADD_FAILURE() << piece << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), "日期 '" + piece + "' 格式錯誤，請使用 DD/MM/YYYY");
    }
  }
}

TEST(OneToOneItems, PersonByPersonThenDateByDate) {
  const json people = json::array({{{"to_member", "A"}, {"topic", "t"}}, {{"to_member", "B"}}});
  // People form the outer loop and dates the inner one, so 2 people and 2 dates give A, A, B, B.
  const json items = expand_one_to_one_items(people, {"01/03/2025", "02/03/2025"});
  ASSERT_EQ(items.size(), 4u);
  const std::pair<std::string, std::string> order[] = {
      {"A", "01/03/2025"}, {"A", "02/03/2025"}, {"B", "01/03/2025"}, {"B", "02/03/2025"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i]["to_member"], order[i].first);
    EXPECT_EQ(items[i]["date"], order[i].second);
  }
  // Item 1 is A on the second date: the person's other fields are carried into each dated item.
  EXPECT_EQ(items[1]["topic"], "t");
  // Without dates each person still gets one item, with an empty date.
  const json today = expand_one_to_one_items(people, {});
  ASSERT_EQ(today.size(), 2u);
  EXPECT_EQ(today[0]["date"], "");
}

TEST(OneToOneItems, CrossChapterDefaultsOnlyWhereMissing) {
  EXPECT_EQ(cross_chapter_meeting_details(" ", ""),
            (json{{"location", "雙方約定地點"}, {"topic", "交流彼此業務、合作機會與引薦需求"}}));
  // Given text is trimmed before use, and only the blank topic gets its default.
  EXPECT_EQ(cross_chapter_meeting_details(" 咖啡廳 ", ""),
            (json{{"location", "咖啡廳"}, {"topic", "交流彼此業務、合作機會與引薦需求"}}));
  // The journal key sees the values the form gets: defaults for a partner, today for no date.
  EXPECT_EQ(one_to_one_values({{"is_cross_chapter", true}, {"date", "1/3/2025"}}, "16/12/2026"),
            (json{"雙方約定地點", "交流彼此業務、合作機會與引薦需求", "01/03/2025"}));
  // An item that is not cross-chapter gets no defaults and no trimming: the spaces around x stay
  // and the topic is empty. The missing date becomes the second argument.
  EXPECT_EQ(one_to_one_values({{"location", " x "}}, "16/12/2026"), (json{" x ", "", "16/12/2026"}));
}

// Case and punctuation are ignored, but a match must start and end at word borders. Neil Bo fits
// because the apostrophe splits O'Neil into O and Neil; 張志 fails because 張志明 is one word. An empty
// name matches nothing.
TEST(WholeWordMatch, PartialNamesMustBeWholeWords) {
  const struct {
    std::string option, wanted;
    bool match;
  } cases[] = {
      {"張志明 (Jimmy)", "張志明", true},
      {"Chen Meiling", "Chen Mei", false},
      {"Chen Mei (Amy)", "chen mei", true},
      {"Chen Mei A", "Chen Mei", true},
      {"Da-Wei Chen", "dawei", true},  // a run of words: Da, Wei
      {"Lopez Ana", "pez", false},
      {"O'Neil \"Bo\" Brown", "Bo Brown", true},
      {"O'Neil \"Bo\" Brown", "Neil Bo", true},
      {"張志明", "張志", false},
      {"Anything", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(whole_word_match(c.option, c.wanted), c.match) << c.option << " / " << c.wanted;
}

TEST(Identity, NameButtonAndChapterTexts) {
  // Button labels are refused even when they have Chinese text and brackets like a real name, and
  // so is the 32-character text.
  const std::pair<std::string, bool> names[] = {
      {"王大明 (David)", true},         {"Submit a Referral (Click)", false},
      {"David Wang", false},            {"王 大明", true},
      {"Amy（愛咪）", true},             {"abc", false},
      {"查找會員 (Find)", false},        {std::string(31, 'x') + "(", false},
  };
  for (const auto& [text, yes] : names) EXPECT_EQ(is_identity_name_text(text), yes) << text;
  const std::pair<std::string, bool> chapters[] = {
      {"長紅分會 - Long Red", true}, {"長紅－Long Red", true},   {"長紅 — LongRed", true},
      {"長紅分會 - Chapter 2", false}, {"Long Red - Chapter", false}, {"一二三四五六七八九 - Long", false},
  };
  for (const auto& [text, yes] : chapters) EXPECT_EQ(is_chapter_text(text), yes) << text;
}

}  // namespace
}  // namespace kestrano::portal
