// The catalogs as shipped: complete, consistent, and covering every Chinese text that the
// code hands to the interface.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "i18n/catalog.h"
#include "i18n/translator.h"

namespace kestrano::i18n {
namespace {

using Json = nlohmann::ordered_json;

// Keys repeated inside one object, which a JSON reader would silently collapse.
std::vector<std::string> duplicate_keys(std::string_view text) {
  // One set of seen keys per open object, innermost last, so the same key may appear in different
  // objects.
  std::vector<std::set<std::string>> stack;
  std::vector<std::string> dups;
  Json::parser_callback_t cb = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) stack.emplace_back();
    if (event == Json::parse_event_t::object_end) stack.pop_back();
    // A key event comes after its object's start, so the stack is not empty; insert reports false
    // for a key already seen.
    if (event == Json::parse_event_t::key && !stack.back().insert(parsed.get<std::string>()).second)
      dups.push_back(parsed.get<std::string>());
    // Returning true keeps the value; false would drop it from the parsed result.
    return true;
  };
  Json parsed_all = Json::parse(text, cb);
  EXPECT_TRUE(parsed_all.is_object());
  return dups;
}

std::set<std::string> names_of(std::string_view text) {
  // No result means the text is not a well-formed template, and the set of names stays empty.
  auto pieces = split_template(text);
  std::set<std::string> names;
  if (pieces)
    for (const auto& p : *pieces)
      if (p.placeholder) names.insert(p.text);
  return names;
}

TEST(CatalogCheck, EveryFileParsesWithoutRepeatedKeys) {
  // The count is fixed, so adding or removing a catalog file needs a change here.
  ASSERT_EQ(embedded_catalog_files().size(), 7u);
  for (const auto& f : embedded_catalog_files()) {
    EXPECT_EQ(duplicate_keys(f.json), std::vector<std::string>{}) << f.name;
  }
  EXPECT_NO_THROW(catalogs());
}

TEST(CatalogCheck, EveryEntryHasBothTranslationsAndConsistentPlaceholders) {
  // Problems are collected instead of asserted one by one, so a single run lists them all.
  std::vector<std::string> problems;
  for (const auto& f : embedded_catalog_files()) {
    Json root = Json::parse(f.json);
    for (const char* sec : {"messages", "templates"}) {
      if (!root.contains(sec)) continue;
      const bool is_template = std::string_view(sec) == "templates";
      for (const auto& [key, pair] : root[sec].items()) {
        const std::string where = std::string(f.name) + " " + sec + " \"" + key + "\"";
        for (const char* lang : {"en", "fil"}) {
          if (!pair.contains(lang) || !pair[lang].is_string() ||
              pair[lang].get<std::string>().empty()) {
            problems.push_back(where + ": no " + lang);
            continue;
          }
          const auto used = names_of(pair[lang].get<std::string>());
          const auto own = names_of(key);
          // One-way check: a translation may leave out a name of the key but may not use one the
          // key lacks.
          for (const auto& n : used)
            if (!own.contains(n)) problems.push_back(where + ": " + lang + " uses {" + n + "}");
        }
        // Placeholders decide the section: a key with {name} belongs in templates, a key without
        // any in messages.
        const bool has_names = !names_of(key).empty();
        if (is_template && !has_names) problems.push_back(where + ": template without {name}");
        if (!is_template && has_names) problems.push_back(where + ": belongs in templates");
      }
    }
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
}

// Full-width and half-width punctuation make different keys; where a key exists in both
// forms, both must read the same.
std::string half_width(std::string s) {
  static const std::pair<const char*, const char*> kForms[] = {
      {"（", "("}, {"）", ")"}, {"：", ":"}, {"，", ","}, {"？", "?"}, {"！", "!"}, {"；", ";"}};
  // Each full-width mark takes three bytes and is replaced by one, so （未命名） becomes (未命名). The
  // search goes on from the replaced spot, since the ASCII mark cannot match again.
  for (const auto& [full, half] : kForms)
    for (auto at = s.find(full); at != std::string::npos; at = s.find(full, at))
      s.replace(at, std::string_view(full).size(), half);
  return s;
}

TEST(CatalogCheck, BothPunctuationFormsWhereScreensUseBoth) {
  for (const char* key : {"（未命名）", "(未命名)"}) EXPECT_TRUE(has_literal(key)) << key;
  for (const char* key : {"確定刪除「{name}」?", "確定刪除「{name}」？"})
    EXPECT_NE(catalogs().template_for(key), nullptr) << key;
  std::map<std::string, std::string> seen;  // half-width form -> first key
  std::vector<std::string> problems;
  for (const auto& key : catalogs().literal_keys()) {
    // emplace keeps the first key of each half-width form, so later variants are all compared with
    // that one.
    auto [it, fresh] = seen.emplace(half_width(key), key);
    if (fresh) continue;
    const Translation* a = catalogs().literal(it->second);
    const Translation* b = catalogs().literal(key);
    if (a->en != b->en || a->fil != b->fil) problems.push_back(it->second + " / " + key);
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrano::i18n
