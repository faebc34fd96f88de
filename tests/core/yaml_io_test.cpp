/*
 * Tests the YAML reader and writer, which convert between text and an ordered JSON value. The
 * reader tables fix which plain scalars become numbers, booleans or null and which stay text. The
 * writer tests mostly parse the output back with the same reader, where an error shared by both
 * could go unseen; the quoting test therefore also reads it with yaml-cpp, and the block style
 * test compares exact text.
 */
#include "core/yaml_io.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>

#include "support/files.h"

using kestrano::testing::file_text;

namespace kestrano {
namespace {

using Json = nlohmann::ordered_json;

struct ScalarCase {
  const char* yaml;
  Json expected;
};

class PlainScalar : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(PlainScalar, ResolvesLikeAYaml11SafeLoader) {
  const auto& c = GetParam();
  Json doc = yaml_parse(std::string("v: ") + c.yaml + "\n");
  EXPECT_EQ(doc["v"], c.expected) << c.yaml;
  // The type is compared as well because nlohmann treats equal numbers as equal across types: 1 ==
  // 1.0 holds. Integers must come back signed, as the int literals in the table are.
  EXPECT_EQ(doc["v"].type(), c.expected.type()) << c.yaml;
}

// A leading 0 means octal, so 017 is 1*8 + 7 = 15, but 0912345678 contains 9 and 8 and cannot be
// octal. Underscores in a number are skipped.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainScalar,
    ::testing::Values(ScalarCase{"~", nullptr}, ScalarCase{"null", nullptr},
                      ScalarCase{"", nullptr}, ScalarCase{"yes", true}, ScalarCase{"On", true},
                      ScalarCase{"off", false}, ScalarCase{"FALSE", false},
                      ScalarCase{"y", "y"},  // a 1.1 safe loader keeps y/n as text
                      ScalarCase{"42", 42}, ScalarCase{"-7", -7}, ScalarCase{"1_000", 1000},
                      ScalarCase{"0x1F", 31}, ScalarCase{"0b101", 5}, ScalarCase{"017", 15},
                      ScalarCase{"0912345678", "0912345678"},  // phone numbers stay text
                      ScalarCase{"3.5", 3.5}, ScalarCase{"1.0e+3", 1000.0},
                      ScalarCase{"1e3", "1e3"},    // no dot: text to a 1.1 loader
                      ScalarCase{"7:30", "7:30"},  // never base-60 450
                      ScalarCase{"2025-03-01", "2025-03-01"}, ScalarCase{"'123'", "123"},
                      ScalarCase{"\"yes\"", "yes"}, ScalarCase{"!!str 12", "12"},
                      ScalarCase{"十二萬分感謝你", "十二萬分感謝你"},
                      ScalarCase{"https://example.com/a?b=c", "https://example.com/a?b=c"}));

// Kept out of the table because NaN is not equal even to itself, so EXPECT_EQ could not check it.
TEST(YamlParse, InfinityAndNan) {
  Json doc = yaml_parse("a: .inf\nb: -.Inf\nc: .nan\n");
  EXPECT_TRUE(std::isinf(doc["a"].get<double>()) && doc["a"].get<double>() > 0);
  EXPECT_TRUE(std::isinf(doc["b"].get<double>()) && doc["b"].get<double>() < 0);
  EXPECT_TRUE(std::isnan(doc["c"].get<double>()));
}

TEST(YamlParse, EmptyDocumentIsEmptyMapping) {
  EXPECT_EQ(yaml_parse(""), Json::object());
  EXPECT_EQ(yaml_parse("# only a comment\n"), Json::object());
}

TEST(YamlParse, SyntaxErrorCarriesTheLine) {
  try {
    yaml_parse("login:\n  email: a\n bad: [\n");
    FAIL() << "expected YamlError";
  } catch (const YamlError& e) {
    // The wrongly indented key is on the third line and its list is never closed, so the error may
    // be noticed there or later.
    EXPECT_GE(e.line(), 3);
  }
}

TEST(YamlParse, ForeignWriterFileLoads) {
  Json doc = yaml_parse(file_text(KESTRANO_TEST_FIXTURES "/pyyaml_style.yaml"));
  const Json& schedules = doc["automation"]["schedules"];
  // ASSERT stops the test on a wrong count, before the indexing below could read past the end of
  // the array.
  ASSERT_EQ(schedules.size(), 2u);
  EXPECT_EQ(schedules[0]["time"], "7:30");
  EXPECT_EQ(schedules[0]["weekdays"], Json::array({0, 2}));
  EXPECT_EQ(schedules[1]["name"], "雙引號\t與跳格");
  EXPECT_EQ(schedules[1]["time"], "08:05");
  EXPECT_EQ(schedules[1]["enabled"], false);
  EXPECT_TRUE(doc["automation"]["machine_id"].is_null());
  EXPECT_EQ(doc["users"]["member@example.com"]["traffic_light"]["note"], "兩行\n筆記");
  EXPECT_EQ(doc["login"]["email"], "");
}

TEST(YamlEmit, RoundTripsTheForeignFixtureExactlyAsAMap) {
  Json doc = yaml_parse(file_text(KESTRANO_TEST_FIXTURES "/pyyaml_style.yaml"));
  std::string written = yaml_emit(doc);
  EXPECT_EQ(yaml_parse(written), doc) << written;
  // Key order is kept, never sorted.
  EXPECT_LT(written.find("login:"), written.find("app:"));
  // Alphabetical order would be app, automation, login, users, so only the login check above tells
  // kept order from sorted order.
  EXPECT_LT(written.find("app:"), written.find("automation:"));
  EXPECT_LT(written.find("automation:"), written.find("users:"));
}

TEST(YamlEmit, WritesChineseUnescapedInBlockStyle) {
  Json doc = {{"login", {{"email", ""}}},
              {"thank_you_note", "十二萬分感謝你"},
              {"list", {1, "二"}},
              {"empty_map", Json::object()},
              {"empty_list", Json::array()}};
  EXPECT_EQ(yaml_emit(doc),
            "login:\n  email: ''\nthank_you_note: 十二萬分感謝你\nlist:\n- 1\n- 二\n"
            "empty_map: {}\nempty_list: []\n");
}

// Strings that some YAML 1.1 or 1.2 reader would take for another type must come back as text.
class QuotedString : public ::testing::TestWithParam<const char*> {};

TEST_P(QuotedString, IsQuotedAndReadsBackAsText) {
  const std::string s = GetParam();
  Json doc = {{"v", s}};
  std::string written = yaml_emit(doc);
  EXPECT_FALSE(yaml_plain_safe(s)) << s;
  EXPECT_EQ(yaml_parse(written)["v"], s) << written;
  // yaml-cpp as an independent reader sees a quoted (non-plain) scalar.
  YAML::Node node = YAML::Load(written);
  EXPECT_EQ(node["v"].Tag(), "!") << written;
}

// Some entries are text to this reader even when plain, such as 1e3 and 7:30, yet need quotes for
// other readers. Others would change the structure: "a #b" would lose its end as a comment and
// "key:" would become a mapping.
INSTANTIATE_TEST_SUITE_P(Table, QuotedString,
                         ::testing::Values("", "123", "yes", "on", "No", "~", "null", "1e3", "0x1F",
                                           "7:30", "2025-03-01", "3.14", ".5", "y", "-1", "0o17",
                                           ".inf", "- item", "a: b", "a #b", "'q'", "trailing ",
                                           "key:", "[x]"));

TEST(YamlEmit, ControlCharactersUseEscapes) {
  Json doc = {{"v", "line1\nline2\ttab\x01"}};
  std::string written = yaml_emit(doc);
  // The raw control byte must be absent from the output; newline and tab are checked only through
  // the round trip.
  EXPECT_EQ(written.find('\x01'), std::string::npos);
  EXPECT_EQ(yaml_parse(written)["v"], "line1\nline2\ttab\x01");
}

TEST(YamlEmit, NumbersReadBackWithTheirType) {
  Json doc = {{"i", 7},        {"neg", -3}, {"f", 1.0},    {"big", 1e20},
              {"small", 0.25}, {"t", true}, {"n", nullptr}};
  Json back = yaml_parse(yaml_emit(doc));
  EXPECT_EQ(back, doc);
  // Equality alone would accept 1.0 coming back as the integer 1. The big value needs a dot when
  // written, since plain 1e20 would come back as text.
  EXPECT_TRUE(back["f"].is_number_float());
  EXPECT_TRUE(back["big"].is_number_float());
}

TEST(YamlEmit, NestedListsAndMapsInsideLists) {
  // The first row is a map whose b is a map holding a list; the second is a list directly inside
  // the list.
  Json doc = {{"rows", {{{"a", 1}, {"b", {{"c", Json::array({1, 2})}}}}, Json::array({"x", "y"})}}};
  std::string written = yaml_emit(doc);
  EXPECT_EQ(yaml_parse(written), doc) << written;
}

}  // namespace
}  // namespace kestrano
