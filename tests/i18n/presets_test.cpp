// The workspaces' built-in presets as shipped, their lookups per language, and how a presets
// file with a missing translation or a broken entry is read.
#include <gtest/gtest.h>

#include <stdexcept>

#include "i18n/presets.h"
#include "i18n/translator.h"
#include "source_scan.h"

namespace kestrano::i18n {
namespace {

// Whole lists are compared, so a preset that is added, dropped, renamed or moved fails here and
// the expected list must change with it.
TEST(Presets, ShippedTablesKeepTheirKeysInOrder) {
  std::vector<std::string> referral_keys;
  for (const auto& p : referral_presets()) referral_keys.push_back(p.key);
  EXPECT_EQ(referral_keys, (std::vector<std::string>{
                               "電話引薦", "當面引薦", "有明確需求", "潛在客戶", "同業合作",
                               "轉介朋友", "請對方報價", "已成交回報", "參加活動", "人脈引薦"}));
  std::vector<std::string> categories;
  for (const auto& p : one2one_presets()) categories.push_back(p.category);
  EXPECT_EQ(categories,
            (std::vector<std::string>{"產業認識", "深度認識", "業務介紹", "需求探詢", "客戶輪廓",
                                      "轉介紹練習", "目標共識", "資源盤點", "名單交換", "合作提案",
                                      "客戶見證", "分會經營", "來賓邀約", "技能交流", "感謝回饋"}));
}

// Every text is there in all three languages; a translation that still holds Chinese (a
// source text pasted into the wrong column) or a line break inside one line is caught too.
TEST(Presets, EveryTextIsPresentInEachLanguage) {
  // Problems are collected, not asserted one by one, so a single run names each bad text with its
  // preset and locale.
  std::vector<std::string> problems;
  auto check = [&](const std::string& where, const std::string& locale, const std::string& text) {
    if (text.empty()) problems.push_back(where + " " + locale + ": empty");
    if (text.find('\n') != std::string::npos) problems.push_back(where + " " + locale + ": break");
    if (locale != "zh_TW" && testing::has_han(text))
      problems.push_back(where + " " + locale + ": Chinese in a translation");
    // The reverse of the check above: a zh_TW text without any Han character suggests that a
    // translation landed in the source column.
    if (locale == "zh_TW" && !testing::has_han(text))
      problems.push_back(where + " zh_TW: not a source text");
  };
  for (const auto& p : referral_presets()) {
    // The key doubles as the source label. The catalog lookup in
    // LabelsTranslateThroughTheMessageCatalog passes the key to translate, so a differing label
    // would show one text and translate another.
    EXPECT_EQ(p.zh_TW.label, p.key);
    for (const char* locale : {"zh_TW", "en", "fil"}) {
      const ReferralTexts& t = p.in(locale);
      // The loop takes pointers to the fields of t to avoid copying them, so t has to stay in
      // scope until the loop ends.
      for (const auto* text : {&t.label, &t.name_line, &t.comments}) check(p.key, locale, *text);
    }
  }
  for (const auto& p : one2one_presets()) {
    EXPECT_EQ(p.zh_TW.label, p.category);
    for (const char* locale : {"zh_TW", "en", "fil"}) {
      const TopicTexts& t = p.in(locale);
      // A new text field in TopicTexts has to be added to this list by hand, or its translations
      // go unchecked.
      for (const auto* text : {&t.label, &t.location, &t.outline, &t.tips})
        check(p.category, locale, *text);
    }
  }
  // Comparing with an empty vector, instead of testing empty(), makes a failure print the
  // collected problems.
  EXPECT_EQ(problems, std::vector<std::string>{});
}

// Preset buttons show the label through the message catalog: it must give the preset's own
// labels, whatever an earlier catalog file says for the same key.
TEST(Presets, LabelsTranslateThroughTheMessageCatalog) {
  for (const auto& p : referral_presets()) {
    // The locale is passed explicitly, so the result does not depend on the process-wide locale
    // and the test needs no locale fixture.
    EXPECT_EQ(translate(p.key, "en"), p.en.label) << p.key;
    EXPECT_EQ(translate(p.key, "fil"), p.fil.label) << p.key;
  }
  for (const auto& p : one2one_presets()) {
    EXPECT_EQ(translate(p.category, "en"), p.en.label) << p.category;
    EXPECT_EQ(translate(p.category, "fil"), p.fil.label) << p.category;
  }
}

TEST(Presets, ReferralContentPerLocale) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh_TW", "電話引薦:已口頭推薦,請主動致電聯繫\n我已先跟對方提過你,方便的話盡快打給他。"},
      {"en",
       "Phone referral: introduced verbally; please call\n"
       "I have mentioned you to them. Please call when convenient."},
      {"fil",
       "Referral sa telepono: naipakilala na; pakitawagan\n"
       "Nabanggit na kita sa kanila. Tumawag kapag maaari."},
      // Any other locale reads Filipino, as the workspaces do.
      {"ja",
       "Referral sa telepono: naipakilala na; pakitawagan\n"
       "Nabanggit na kita sa kanila. Tumawag kapag maaari."},
  };
  for (const auto& [locale, content] : cases)
    EXPECT_EQ(referral_preset_content("電話引薦", locale), content) << locale;
  EXPECT_EQ(referral_preset_content("人脈引薦", "en"),
            "Networking introduction (no transaction amount)\n"
            "Make the connection first and explore collaboration later.");
  // An unknown key gives nullopt and not an empty text, so a caller can tell a custom preset from
  // a built-in one.
  EXPECT_EQ(referral_preset_content("不存在的範本", "en"), std::nullopt);
  // Lookup goes by the source key only. The English label of an existing preset finds nothing.
  EXPECT_EQ(referral_preset_content("Phone referral", "en"), std::nullopt);
}

// The localized topic carries location, outline and tips but no label, which is translated through
// the message catalog instead.
TEST(Presets, TopicTextsPerLocale) {
  EXPECT_EQ(localized_o2o_preset("合作提案", "zh_TW"),
            (LocalizedTopic{"我的公司", "討論一個具體的異業合作或聯名提案,評估可行性與分工。",
                            "合作的切點／各自負責什麼／第一步先做什麼。"}));
  EXPECT_EQ(localized_o2o_preset("合作提案", "en"),
            (LocalizedTopic{"My office",
                            "Discuss a specific partnership or joint offer, its feasibility, and "
                            "each person’s role.",
                            "Opportunity / responsibilities / first step"}));
  EXPECT_EQ(localized_o2o_preset("感謝回饋", "fil"),
            (LocalizedTopic{"Kaswal na kainan",
                            "Balikan ang referrals at tulong, magpasalamat, at pagkasunduan ang "
                            "susunod na hakbang.",
                            "Pinakamahalagang tulong / mabuting resulta / plano sa susunod na "
                            "quarter"}));
  // An unknown locale reads Filipino here too, unlike set_locale, which falls back to zh_TW.
  EXPECT_EQ(localized_o2o_preset("感謝回饋", "xx"), localized_o2o_preset("感謝回饋", "fil"));
  EXPECT_EQ(localized_o2o_preset("我的套餐", "en"), std::nullopt);
}

// A whole language block may be absent, and its texts then come from zh_TW. 甲 has an English block
// but no Filipino one, so "en" gives "one\ntwo" and "fil" gives "一\n二". A block that is there but
// lacks a text is refused instead, as the next test shows.
TEST(Presets, MissingTranslationFallsBackToTheSourceTexts) {
  const Presets p = Presets::parse(R"({
    "REFERRAL_PRESETS": {
      "甲": {"zh_TW": {"label": "甲", "name_line": "一", "comments": "二"},
             "en": {"label": "A", "name_line": "one", "comments": "two"}}
    },
    "ONE2ONE_PRESETS": {
      "乙": {"zh_TW": {"label": "乙", "location": "地", "outline": "綱", "tips": "提"}}
    }
  })");
  // ASSERT stops the test on a null pointer, because the next lines dereference the result.
  ASSERT_NE(p.referral("甲"), nullptr);
  EXPECT_EQ(p.referral("甲")->in("en").content(), "one\ntwo");
  EXPECT_EQ(p.referral("甲")->in("fil").content(), "一\n二");
  ASSERT_NE(p.one2one("乙"), nullptr);
  EXPECT_EQ(p.one2one("乙")->in("en").outline, "綱");
  EXPECT_EQ(p.one2one("乙")->in("fil").tips, "提");
}

// Each case pairs a JSON text with a part of the expected message: the table, the preset's key
// and, where it applies, the language and the field. This lets whoever edits the presets file find
// the entry at once.
TEST(Presets, BrokenEntriesAreRefusedWithTheirName) {
  const std::pair<const char*, const char*> cases[] = {
      // A text missing in a translation block.
      {R"({"REFERRAL_PRESETS": {"甲": {"zh_TW": {"label": "甲", "name_line": "一",
          "comments": "二"}, "en": {"label": "A", "name_line": "one"}}},
          "ONE2ONE_PRESETS": {}})",
       "REFERRAL_PRESETS \"甲\" en: no comments"},
      // No source block at all.
      {R"({"REFERRAL_PRESETS": {}, "ONE2ONE_PRESETS": {"乙": {"en": {"label": "B",
          "location": "l", "outline": "o", "tips": "t"}}}})",
       "ONE2ONE_PRESETS \"乙\": no zh_TW"},
      // A source label that is not the key.
      {R"({"REFERRAL_PRESETS": {}, "ONE2ONE_PRESETS": {"乙": {"zh_TW": {"label": "丙",
          "location": "l", "outline": "o", "tips": "t"}}}})",
       "ONE2ONE_PRESETS \"乙\": zh_TW label differs from the key"},
      {R"({"REFERRAL_PRESETS": {}})", "ONE2ONE_PRESETS is missing or not a map"},
      {"{", "parse error"},
  };
  for (const auto& [json, message] : cases) {
    // EXPECT_THROW would check only the type. Catching by hand gives access to the message, and
    // any other exception type escapes the catch and fails the test.
    try {
      Presets::parse(json);
      // Reached only when parse returns normally, that is, when a broken text was accepted. The
      // loop still goes on to the remaining cases.
      ADD_FAILURE() << "accepted: " << json;
    } catch (const std::invalid_argument& e) {
      // A substring is enough, so the message may carry more detail around it, such as the JSON
      // parser's own wording after "parse error".
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kestrano::i18n
