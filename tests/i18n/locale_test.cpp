/*
 * Checks how locale names are read, how the current locale steers the language-name and URL
 * helpers, how the environment picks a start locale, and how displayed labels lead back to keys or
 * source texts. Two things are shared by the whole process: the current locale, which the
 * LocaleState fixture resets around its tests, and three environment variables, which EnvGuard
 * saves and restores. A test that calls set_locale needs that fixture, or its choice would leak
 * into later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "i18n/choices.h"
#include "i18n/translator.h"
#include "locale_guard.h"

namespace kestrano::i18n {
namespace {

using LocaleState = testing::LocaleTest;

// Case, dash or underscore and outer blanks make no difference. An unsupported or blank name gives
// nullopt, not a default: falling back is left to callers such as set_locale.
TEST(NormalizeLocale, TableOfSpellings) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"zh-CN", "zh_TW"}, {"ZH_hk", "zh_TW"}, {"zh_TW", "zh_TW"}, {"en-US", "en"},
      {"English", "en"},  {" en ", "en"},     {"tl_PH", "fil"},   {"Tagalog", "fil"},
      {"fil", "fil"},     {"ja_JP", {}},      {"", {}},           {"   ", {}},
      {"de", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_locale(c.in), c.out) << c.in;
}

TEST_F(LocaleState, SetLocaleFallsBackToTheSourceLanguage) {
  EXPECT_EQ(set_locale("en-GB"), "en");
  EXPECT_EQ(get_locale(), "en");
  // English is active at this point, so the result shows that an unknown name resets to zh_TW and
  // does not keep the previous locale.
  EXPECT_EQ(set_locale("klingon"), "zh_TW");
  EXPECT_EQ(get_locale(), "zh_TW");
}

TEST_F(LocaleState, LanguageNames) {
  set_locale("fil");
  EXPECT_EQ(language_name(), "Filipino (Tagalog)");
  EXPECT_EQ(language_name("en_US"), "English");
  EXPECT_EQ(language_name("xx"), "繁體中文");
  EXPECT_EQ(language_code_from_name("English"), "en");
  EXPECT_EQ(language_code_from_name("Filipino (Tagalog)"), "fil");
  // The displayed name must match exactly. A lower-case "english" is unknown and falls back to
  // zh_TW.
  EXPECT_EQ(language_code_from_name("english"), "zh_TW");
}

TEST_F(LocaleState, LocalizedUrl) {
  set_locale("fil");
  // An existing lang is replaced where it stands, the blank b= survives and the fragment stays
  // last.
  EXPECT_EQ(localized_url("https://h.example/guide?a=1&lang=en&b=#schedule"),
            "https://h.example/guide?a=1&lang=fil&b=#schedule");
  EXPECT_EQ(localized_url("https://h.example/dl", "en"), "https://h.example/dl?lang=en");
  // A repeated key keeps its last value (x=2), escapes stay as written, and the unknown locale
  // "xx" becomes zh_TW.
  EXPECT_EQ(localized_url("https://h.example/p?x=1&x=2&q=a+b%26c", "xx"),
            "https://h.example/p?x=2&q=a+b%26c&lang=zh_TW");
}

// Restores the variables it changes.
class EnvGuard {
 public:
  EnvGuard() {
    for (const char* v : kVars) {
      const char* old = std::getenv(v);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. The
      // optional keeps an unset variable apart from an empty one.
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(v);
    }
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }

 private:
  static constexpr const char* kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(DetectSystemLocale, ReadsTheProcessLocaleAndFallsBackToEnglish) {
  EnvGuard guard;
  EXPECT_EQ(detect_system_locale(), "en");
  ::setenv("LANG", "zh_TW.UTF-8", 1);
  EXPECT_EQ(detect_system_locale(), "zh_TW");
  ::setenv("LC_MESSAGES", "tl_PH.UTF-8", 1);
  EXPECT_EQ(detect_system_locale(), "fil");
  ::setenv("LC_ALL", "de_DE@euro", 1);
  // LC_ALL outranks LC_MESSAGES, which still holds tl_PH here. An unsupported LC_ALL gives "en"
  // without trying the next variable.
  EXPECT_EQ(detect_system_locale(), "en");
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(detect_system_locale(), "en");
}

TEST_F(LocaleState, ChoiceTablesAcceptLabelsOfEveryLanguage) {
  const auto& business = business_options();
  for (const char* label : {"新", "New", "Bago"})
    EXPECT_EQ(business.key_by_label.at(label), "new") << label;
  EXPECT_EQ(referral_options().key_by_label.at("Tier 2 (external)"), "secondary");
  EXPECT_EQ(referral_options().label_by_key.at("tertiary_plus"), "三級以外");
  EXPECT_EQ(schedule_tasks().labels.size(), 3u);
  set_locale("en");
  EXPECT_EQ(weekday_short().front(), "Mon");
  EXPECT_EQ(weekday_short().back(), "Sun");
  // weekday_short follows the current locale, while weekday_labels stays in the source language
  // even though English is active.
  EXPECT_EQ(weekday_labels().front(), "週一");
}

TEST(SourceOfTranslation, FindsTheSourceOfAnEnglishOrFilipinoText) {
  EXPECT_EQ(source_of_translation("Tier 2 (external)"), "二級(外部)");
  EXPECT_EQ(source_of_translation("Wika"), "語言");
  EXPECT_EQ(source_of_translation("no such text"), std::nullopt);
}

}  // namespace
}  // namespace kestrano::i18n
