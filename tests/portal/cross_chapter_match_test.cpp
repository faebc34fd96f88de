// Choosing a member of another chapter among search results: name splits, variants, the grid
// row reading and the scoring that picks exactly one result or none.
#include "portal/cross_chapter_match.h"

#include <gtest/gtest.h>

namespace kestrano::portal {
namespace {

using nlohmann::json;

// Tables of names, grid rows and search results go through the matching functions as plain calls,
// with no browser and no shared state, so the tests can run in any order. The first tests cover
// the parts: cutting a name in two, folding it into comparable variants, comparing company or
// chapter, and turning a row's cells into a result. The last ones cover the search hints and the
// final choice. result() fills the rows for that choice directly, so a fault in reading cells
// cannot hide one in matching.
CrossChapterResult result(std::string id, std::string name, std::string company,
                          std::string chapter, std::string last = "", std::string first = "") {
  CrossChapterResult r;
  r.row_id = std::move(id);
  r.row_id_attribute = "data-id";
  r.name = std::move(name);
  r.company = std::move(company);
  r.chapter = std::move(chapter);
  r.last_name = std::move(last);
  r.first_name = std::move(first);
  return r;
}

// With a blank in the name, the first word is the surname and the rest the given name, runs of
// blanks squeezed to one. Without a blank, a wholly Chinese name gives its first character as
// surname, while "Ana" and the mixed "張Amy" stay whole as a given name.
TEST(CrossChapterNames, SplitFullName) {
  const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
      {"Lin Da Tong", {"Lin", "Da Tong"}},
      {"  Lin   Da  Tong ", {"Lin", "Da Tong"}},
      {"張志明", {"張", "志明"}},
      {"張", {"張", ""}},
      {"Ana", {"", "Ana"}},
      {"張Amy", {"", "張Amy"}},
      {"", {"", ""}},
  };
  for (const auto& [name, parts] : cases) EXPECT_EQ(split_full_name(name), parts) << name;
}

TEST(CrossChapterNames, VariantsAgreeWhateverTheOrder) {
  // Case, comma, hyphen and blanks are dropped before comparing. The full name and last+first both
  // fold to "chendawei", first+last to "daweichen", so three spellings leave two variants.
  EXPECT_EQ(member_name_variants("Chen, Da-Wei", "Chen", "Da Wei"),
            (std::set<std::string>{"chendawei", "daweichen"}));
  // A full name alone is not split and turned round: "lopezana" is no variant here.
  EXPECT_EQ(member_name_variants(json{{"to_member", "Ana Lopez"}}), (std::set<std::string>{"analopez"}));
  // An item's cc_ hints stand in for a result's names.
  EXPECT_EQ(member_name_variants(json{{"to_member", ""}, {"cc_last_name", "Lopez"}, {"cc_first_name", "Ana"}}),
            (std::set<std::string>{"lopezana", "analopez"}));
  // No name at all gives an empty set, not a set holding "", which two nameless entries would have
  // in common.
  EXPECT_TRUE(member_name_variants("", "", "").empty());
}

// An empty side says nothing against a match. Otherwise the folded texts must be equal, or one may
// extend the other, whichever side is the longer.
TEST(CrossChapterNames, FieldCompatibility) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"", "Acme", true},       {"Acme", "", true},           {"ACME Ltd.", "acme ltd", true},
      {"Acme", "Acme Trading", true}, {"Acme Trading", "Acme", true}, {"Acme", "Bolt", false},
  };
  for (const auto& [a, b, yes] : cases) EXPECT_EQ(member_field_compatible(a, b), yes) << a << "/" << b;
}

// The real row id wins over the row index "3", and the "region" cell serves as the chapter.
TEST(CrossChapterRows, CellsFallThroughAndIdsKeepTheirKind) {
  auto r = cross_chapter_result("m-17", "3",
                                {{"__check__", ""},
                                 {"fullName", ""},
                                 {"lastName", "Lopez"},
                                 {"firstName", "Ana"},
                                 {"company", "Acme"},
                                 {"region", "North"}});
  EXPECT_EQ(r.row_id, "m-17");
  EXPECT_EQ(r.row_id_attribute, "data-id");
  EXPECT_EQ(r.name, "LopezAna");  // empty fullName: last and first name without a blank
  EXPECT_EQ(r.company, "Acme");
  EXPECT_EQ(r.chapter, "North");
  EXPECT_EQ(r.raw.count("__check__"), 0u);

  // Without a row id the index takes its place, and the attribute name changes with it, so that
  // the row is looked up by the attribute that really holds the value.
  auto by_position = cross_chapter_result("", "4", {{"other", "Bo Brown"}, {"x", "y"}});
  EXPECT_EQ(by_position.row_id, "4");
  EXPECT_EQ(by_position.row_id_attribute, "data-rowindex");
  EXPECT_EQ(by_position.name, "Bo Brown");  // the first cell
}

TEST(CrossChapterHints, HintsElseTheSplitName) {
  auto h = cross_chapter_search_hints({{"to_member", "Lin Da Tong"}});
  EXPECT_EQ(h.last_name, "Lin");
  EXPECT_EQ(h.first_name, "Da Tong");
  // A company hint alone does not stop the name from being split.
  h = cross_chapter_search_hints({{"to_member", "張志明"}, {"cc_company", " Acme "}});
  EXPECT_EQ(h.last_name, "張");
  EXPECT_EQ(h.company, "Acme");
  // One name hint is enough to switch the split off: the surname stays empty instead of becoming
  // "X", which would mix two sources.
  h = cross_chapter_search_hints({{"to_member", "X Y"}, {"cc_first_name", "Ana"}});
  EXPECT_EQ(h.last_name, "");
  EXPECT_EQ(h.first_name, "Ana");
  EXPECT_TRUE(cross_chapter_search_hints({{"to_member", " "}}).empty());
}

// The name decides first: Wang Bo is refused for Chen Mei although company and chapter both fit.
// Those two only separate results whose name already matches, or serve alone when the item names
// no member, and then only if a single result is left.
TEST(CrossChapterChoice, OneResultBeyondDoubtOrNone) {
  const auto twin_a = result("1", "Chen Mei", "Acme", "North Star");
  const auto twin_b = result("2", "Chen Mei", "Bolt", "South Sea");
  // Shares company and chapter with twin_a but not the name, so a search by company "Acme" alone
  // leaves two candidates.
  const auto other = result("3", "Wang Bo", "Acme", "North Star");
  const std::string not_unique = "跨分會搜尋找到 2 筆，但無法唯一確認 'Chen Mei'；為避免建立到錯誤會員，本筆已略過";
  const struct {
    const char* what;
    std::vector<CrossChapterResult> results;
    json item;
    std::string chosen;  // row id, or empty
    std::string reason;
  } cases[] = {
      {"nothing found", {}, {{"to_member", "Chen Mei"}}, "", "跨分會搜尋查無結果"},
      {"twins told apart by chapter", {twin_a, twin_b},
       {{"to_member", "Chen Mei"}, {"cc_chapter", "south sea"}}, "2", ""},
      {"twins told apart by company", {twin_a, twin_b},
       {{"to_member", "Chen Mei"}, {"cc_company", "Acme"}}, "1", ""},
      {"twins without a hint", {twin_a, twin_b}, {{"to_member", "Chen Mei"}}, "", not_unique},
      {"a single result of another name", {other},
       {{"to_member", "Chen Mei"}, {"cc_company", "Acme"}, {"cc_chapter", "North Star"}}, "",
       "跨分會搜尋結果與目標 'Chen Mei' 的姓名／公司／分會不符；已停止送出"},
      {"company only, one result", {other}, {{"to_member", ""}, {"cc_company", "Acme"}}, "3", ""},
      {"company only, two results", {twin_a, other}, {{"to_member", ""}, {"cc_company", "Acme"}}, "",
       "跨分會搜尋找到 2 筆，但無法唯一確認 ''；為避免建立到錯誤會員，本筆已略過"},
      {"names swapped by the portal", {result("9", "", "", "", "Ana", "Lopez")},
       {{"to_member", "Lopez Ana"}}, "9", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CrossChapterChoice choice = match_cross_chapter_member(c.results, c.item);
    // A refusal compares as an empty row id, so a wrong row and an unexpected refusal both fail
    // here.
    EXPECT_EQ(choice.chosen ? choice.chosen->row_id : "", c.chosen);
    EXPECT_EQ(choice.reason, c.reason);
  }
}

}  // namespace
}  // namespace kestrano::portal
