/*
 * Checks how a loosely typed JSON config, with one row's overrides on top, becomes a retry count,
 * type codes, a comment and an amount. Most tests are tables of inputs and expected results run
 * through one loop, which prints the failing case by its JSON or its label. Values are looked for
 * at the top level of the config and then in the copy kept under the login email, and a default
 * closes the chain. The amount tests pass one seeded random generator from call to call.
 */
#include "portal/thank_you_settings.h"

#include <gtest/gtest.h>

namespace kestrano::portal {
namespace {

using Json = nlohmann::ordered_json;

// An absent key gives the default 1, while an explicit null counts as 0. Numbers are held between
// 0 and 3, so 5 becomes 3 and -4 becomes 0; text is parsed first, and "many" falls back to 1.
TEST(RetryTimes, ClampedAndDefaulted) {
  struct Case {
    Json config;
    int want;
  } cases[] = {
      {Json::object(), 1},
      {{{"referral_retry_times", nullptr}}, 0},
      {{{"referral_retry_times", ""}}, 0},
      {{{"referral_retry_times", 5}}, 3},
      {{{"referral_retry_times", "2"}}, 2},
      {{{"referral_retry_times", -4}}, 0},
      {{{"referral_retry_times", "many"}}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(referral_retry_times(c.config), c.want) << c.config.dump();
}

// Unknown keys fall back rather than fail: "weird" gets the same N as "new".
TEST(TypeValues, MapsKeys) {
  EXPECT_EQ(business_type_value("repeat"), "Y");
  EXPECT_EQ(business_type_value("new"), "N");
  EXPECT_EQ(business_type_value("weird"), "N");
  EXPECT_EQ(referral_type_value("tertiary_plus"), "referraltype.tier3+");
  EXPECT_EQ(referral_type_value("secondary"), "referraltype.outside");
  EXPECT_EQ(referral_type_value(""), "referraltype.inside");
}

// A blank override replaces the top-level value instead of being skipped. In "blank type" the two
// spaces hide "repeat", the member's copy holds no business type, and the default "new" results.
TEST(Overrides, RowChoicesComeFromTheOverridesElseTheSettings) {
  const Json config = {
      {"login", {{"email", "me@example.com"}}},
      {"business_type", "repeat"},
      {"tyfcb_comment", "top comment"},
      {"users",
       {{"me@example.com", {{"referral_type", "tertiary_plus"}, {"tyfcb_comment", "my comment"}}}}},
      {"other", 1}};
  const Json before = config;
  // The comment is optional because absent and blank lead to different results: nullopt leaves
  // "top comment" showing, a blank one brings up "my comment".
  auto overrides = [](const char* business, const char* referral,
                      std::optional<std::string> comment) {
    ThankYouOverrides o;
    o.business_type = business;
    o.referral_type = referral;
    o.comment = std::move(comment);
    return o;
  };
  struct Case {
    const char* what;
    ThankYouOverrides o;
    Json config;
    ThankYouChoices want;
  } cases[] = {
      {"overrides win",
       overrides("new", "secondary", "row comment"),
       config,
       {"new", "secondary", "row comment"}},
      {"none given",
       overrides("", "", std::nullopt),
       config,
       {"repeat", "tertiary_plus", "top comment"}},
      // A blank value stands where the top-level one was: the member's copy still shows.
      {"blank comment", overrides("", "", ""), config, {"repeat", "tertiary_plus", "my comment"}},
      {"blank type", overrides("  ", "", " "), config, {"new", "tertiary_plus", "my comment"}},
      {"nothing anywhere", overrides("", "", ""), Json::object(), {"new", "primary", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ThankYouChoices got = thank_you_choices(c.config, c.o);
    EXPECT_EQ(got.business_type, c.want.business_type);
    EXPECT_EQ(got.referral_type, c.want.referral_type);
    EXPECT_EQ(got.comment, c.want.comment);
  }
  EXPECT_EQ(config, before);
}

// A fraction is refused rather than rounded, so 800.5 forces nothing. Zero is kept as a value
// here; it is the amount choice that later passes over it.
TEST(Overrides, ForcedAmountOnlyFromWholeNumbers) {
  struct Case {
    nlohmann::json amount;
    std::optional<long long> want;
  } cases[] = {{800, 800},
               {"800", 800},
               {nullptr, std::nullopt},
               {"abc", std::nullopt},
               {800.5, std::nullopt},
               {0, 0}};
  for (const auto& c : cases) {
    auto o = overrides_from_json({{"amount", c.amount}});
    EXPECT_EQ(forced_amount(o), c.want) << c.amount.dump();
  }
}

TEST(ThankYouSetting, TopLevelThenMemberCopy) {
  Json config = {{"login", {{"email", " Me@Example.com "}}},
                 {"users", {{"me@example.com", {{"business_type", "repeat"}}}}}};
  EXPECT_EQ(thank_you_setting(config, "business_type"), "repeat");
  config["business_type"] = "new";
  EXPECT_EQ(thank_you_setting(config, "business_type"), "new");
  EXPECT_TRUE(thank_you_setting(config, "referral_type").is_null());
}

// The optional amounts are tried in argument order, and a zero is passed over like an absent one:
// 0, 3500, 9000 gives 3500. With none of them and an empty config the result is 350.
TEST(ChooseAmount, FirstPositiveRuleWins) {
  std::mt19937_64 rng(7);
  Json none = Json::object();
  EXPECT_EQ(choose_thank_you_amount(none, 800, 3500, 9000, rng).amount, 800);
  EXPECT_EQ(choose_thank_you_amount(none, 0, 3500, 9000, rng).amount, 3500);
  EXPECT_EQ(choose_thank_you_amount(none, std::nullopt, std::nullopt, 9000, rng).amount, 9000);
  EXPECT_EQ(choose_thank_you_amount(none, std::nullopt, std::nullopt, std::nullopt, rng).amount,
            350);
  Json fixed = {{"thank_you_amount", {{"mode", "fixed"}, {"fixed_amount", 1200}}}};
  EXPECT_EQ(choose_thank_you_amount(fixed, {}, {}, {}, rng).amount, 1200);
}

// Without limits in the config the range is 500 to 2000, both ends allowed. A minimum above the
// maximum, 9 against 3, throws instead of being swapped.
TEST(ChooseAmount, RandomRange) {
  std::mt19937_64 rng(1);
  Json random = {{"thank_you_amount", {{"mode", "random"}}}};
  for (int i = 0; i < 200; ++i) {
    long long a = choose_thank_you_amount(random, {}, {}, {}, rng).amount;
    EXPECT_GE(a, 500);
    EXPECT_LE(a, 2000);
  }
  Json bad = {{"thank_you_amount", {{"mode", "random"}, {"random_min", 9}, {"random_max", 3}}}};
  EXPECT_THROW(choose_thank_you_amount(bad, {}, {}, {}, rng), std::invalid_argument);
}

}  // namespace
}  // namespace kestrano::portal
