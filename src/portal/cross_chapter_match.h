#pragma once
// Choosing a member of another chapter among search results, without a browser: name splits,
// name variants, field compatibility and the scoring that picks one result or none.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrano::portal {

// One row of the cross-chapter result grid.
struct CrossChapterResult {
  std::string row_id;
  std::string row_id_attribute;  // "data-id" or "data-rowindex"
  std::string name, first_name, last_name, company, chapter;
  std::map<std::string, std::string> raw;  // field -> trimmed text, control cells left out
};

nlohmann::json to_json(const CrossChapterResult& result);

// A result from a row's attributes and its cells in grid order (field, trimmed text). Empty
// cells fall through to the next candidate field.
CrossChapterResult cross_chapter_result(
    const std::string& data_id, const std::string& row_index,
    const std::vector<std::pair<std::string, std::string>>& cells);

// (surname, given name): "Lin Da Tong" -> (Lin, Da Tong); "張志明" -> (張, 志明); "Ana" -> ("", Ana).
std::pair<std::string, std::string> split_full_name(const std::string& name);

// Match texts of the full name, surname+given name and given name+surname, without empties.
std::set<std::string> member_name_variants(const std::string& full_name,
                                           const std::string& last_name,
                                           const std::string& first_name);
std::set<std::string> member_name_variants(const nlohmann::json& item);
std::set<std::string> member_name_variants(const CrossChapterResult& result);

// As match texts: either empty, equal, or one holding the other.
bool member_field_compatible(const std::string& wanted, const std::string& actual);

struct SearchHints {
  std::string last_name, first_name, company;
  bool empty() const { return last_name.empty() && first_name.empty() && company.empty(); }
};
// The item's cc_ hints, else the split of its to_member.
SearchHints cross_chapter_search_hints(const nlohmann::json& item);

struct CrossChapterChoice {
  std::optional<CrossChapterResult> chosen;
  std::string reason;  // empty when one result was chosen
};
// Exactly one result that fits the item beyond doubt, or none with the reason.
CrossChapterChoice match_cross_chapter_member(const std::vector<CrossChapterResult>& results,
                                              const nlohmann::json& item);

// A member of an item as text: strings as they are, absent or null as "".
std::string item_text(const nlohmann::json& item, const char* key);
// A truth member with its default when absent or null.
bool item_flag(const nlohmann::json& item, const char* key, bool fallback);

}  // namespace kestrano::portal
