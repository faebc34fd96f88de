// Choosing a member of another chapter among search results.
#include "portal/cross_chapter_match.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <sstream>
#include <vector>

#include "core/text.h"
#include "portal/form_text.h"

namespace kestrano::portal {

using nlohmann::json;

namespace {

// The order of `fields` is the order of preference; a field that is present but empty is passed
// over like a missing one.
std::string cell(const std::map<std::string, std::string>& cells,
                 std::initializer_list<const char*> fields) {
  for (const char* field : fields) {
    auto it = cells.find(field);
    if (it != cells.end() && !it->second.empty()) return it->second;
  }
  return {};
}

// Every code point a CJK ideograph of the basic block; false for an empty text.
bool cjk_only(const std::string& s, int& count) {
  count = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
    UChar32 c;
    // U8_NEXT moves `i` past one whole character and yields a negative value for malformed UTF-8,
    // which then fails the range test below.
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    if (c < 0x4E00 || c > 0x9FFF) return false;
    ++count;
  }
  return count > 0;
}

// Expects a non-empty text; split_full_name calls it only after cjk_only returned true. `i` ends
// at the byte length of the first character, which is 3 for a basic-block ideograph.
std::string first_code_point(const std::string& s) {
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return s.substr(0, static_cast<std::size_t>(i));
}

// An empty set shares nothing, so a side without names yields false here.
bool share(const std::set<std::string>& a, const std::set<std::string>& b) {
  for (const auto& x : a)
    if (b.count(x)) return true;
  return false;
}

}  // namespace

std::string item_text(const json& item, const char* key) {
  if (!item.is_object()) return {};
  auto it = item.find(key);
  if (it == item.end() || it->is_null()) return {};
  return value_text(*it);
}

bool item_flag(const json& item, const char* key, bool fallback) {
  if (!item.is_object()) return fallback;
  auto it = item.find(key);
  if (it == item.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    // " No " and "0" read as false, "yes" as true. An empty string is false rather than the
    // fallback, which is kept for absent, null, array or object values.
    const std::string s = core::text::ascii_lower(core::text::trim(it->get<std::string>()));
    return !(s.empty() || s == "false" || s == "0" || s == "no");
  }
  return fallback;
}

json to_json(const CrossChapterResult& r) {
  return {{"row_id", r.row_id},       {"row_id_attribute", r.row_id_attribute},
          {"name", r.name},           {"first_name", r.first_name},
          {"last_name", r.last_name}, {"company", r.company},
          {"chapter", r.chapter},     {"raw", r.raw}};
}

CrossChapterResult cross_chapter_result(
    const std::string& data_id, const std::string& row_index,
    const std::vector<std::pair<std::string, std::string>>& cells) {
  CrossChapterResult r;
  // An id and a row position are never confused: the attribute travels with the value.
  r.row_id_attribute = !data_id.empty() ? "data-id" : "data-rowindex";
  r.row_id = !data_id.empty() ? data_id : row_index;
  // `raw` is ordered by field name and keeps the last text of a repeated field. The grid order
  // survives only in `cells`, which the name fallback below relies on.
  for (const auto& [field, text] : cells)
    if (field != "__check__" && field != "__detail_panel_toggle__") r.raw[field] = text;
  r.first_name = cell(r.raw, {"firstName", "first_name", "FirstName"});
  r.last_name = cell(r.raw, {"lastName", "last_name", "LastName"});
  r.company = cell(r.raw, {"companyName", "company", "CompanyName"});
  r.chapter = cell(r.raw, {"chapterName", "chapter", "ChapterName", "region"});
  r.name = cell(r.raw, {"fullName", "name"});
  // Surname first and without a space, the same shape that member_name_variants builds.
  if (r.name.empty()) r.name = r.last_name + r.first_name;
  // Last resort: the first non-empty cell in grid order, control cells excepted, becomes the name.
  // The check at the top of each round lets empty texts pass until one fills it.
  for (const auto& [field, text] : cells) {
    if (!r.name.empty()) break;
    if (r.raw.count(field)) r.name = text;
  }
  return r;
}

std::pair<std::string, std::string> split_full_name(const std::string& full) {
  const std::string name = core::text::trim(full);
  if (name.empty()) return {};
  std::istringstream words(name);
  std::vector<std::string> parts;
  for (std::string w; words >> w;) parts.push_back(w);
  // The first word is the surname and the rest are joined by single spaces, so repeated spaces
  // inside a name disappear.
  if (parts.size() > 1) {
    std::string given;
    for (std::size_t i = 1; i < parts.size(); ++i) given += (i > 1 ? " " : "") + parts[i];
    return {parts[0], given};
  }
  // Without spaces only an all-ideograph name can be split. A lone "張" gives ("張", ""), while a
  // Latin or mixed word falls through and is taken as a given name.
  int count = 0;
  if (cjk_only(name, count)) {
    const std::string surname = first_code_point(name);
    return {surname, name.substr(surname.size())};
  }
  return {"", name};
}

std::set<std::string> member_name_variants(const std::string& full_name,
                                           const std::string& last_name,
                                           const std::string& first_name) {
  std::set<std::string> out;
  // Both orders are included because the sources may write a name either way: 張 and 志明 give 張志明
  // and 志明張. With one part missing the two joins are equal and the set keeps one.
  for (const std::string& v : {full_name, last_name + first_name, first_name + last_name}) {
    std::string m = normalize_member_match_text(v);
    if (!m.empty()) out.insert(std::move(m));
  }
  return out;
}

std::set<std::string> member_name_variants(const json& item) {
  std::string full = item_text(item, "name");
  if (core::text::trim(full).empty()) full = item_text(item, "to_member");
  std::string last = item_text(item, "last_name"), first = item_text(item, "first_name");
  // The cc_ parts step in only when both plain parts are empty, so a surname from one pair is
  // never joined with a given name from the other.
  if (last.empty() && first.empty()) {
    last = item_text(item, "cc_last_name");
    first = item_text(item, "cc_first_name");
  }
  return member_name_variants(full, last, first);
}

std::set<std::string> member_name_variants(const CrossChapterResult& r) {
  return member_name_variants(r.name, r.last_name, r.first_name);
}

bool member_field_compatible(const std::string& wanted, const std::string& actual) {
  const std::string a = normalize_member_match_text(wanted), b = normalize_member_match_text(actual);
  // An unknown value rules nothing out: a row without a company still passes the company filter,
  // but earns no company points in match_cross_chapter_member.
  if (a.empty() || b.empty()) return true;
  return a == b || a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

SearchHints cross_chapter_search_hints(const json& item) {
  SearchHints h{core::text::trim(item_text(item, "cc_last_name")),
                core::text::trim(item_text(item, "cc_first_name")),
                core::text::trim(item_text(item, "cc_company"))};
  // One hint is enough to suppress the split, so an item with just cc_last_name is searched by
  // surname alone.
  if (h.last_name.empty() && h.first_name.empty()) {
    auto [last, first] = split_full_name(item_text(item, "to_member"));
    h.last_name = last;
    h.first_name = first;
  }
  return h;
}

// Works in two stages. Rows that contradict the item's name, company or chapter are dropped, then
// the rest are scored, and a row is chosen only if it reaches the minimum and no other row ties
// with it.
CrossChapterChoice match_cross_chapter_member(const std::vector<CrossChapterResult>& results,
                                              const json& item) {
  if (results.empty()) return {std::nullopt, "跨分會搜尋查無結果"};
  const std::string quoted = "'" + item_text(item, "to_member") + "'";
  const auto wanted_names = member_name_variants(item);
  const std::string w_last = normalize_member_match_text(item_text(item, "cc_last_name"));
  const std::string w_first = normalize_member_match_text(item_text(item, "cc_first_name"));
  const std::string w_company = normalize_member_match_text(item_text(item, "cc_company"));
  const std::string w_chapter = normalize_member_match_text(item_text(item, "cc_chapter"));

  // The pointers lead into the caller's `results`, which must stay unchanged during this call; the
  // chosen row is copied on return.
  std::vector<std::pair<const CrossChapterResult*, int>> kept;
  for (const auto& r : results) {
    const auto names = member_name_variants(r);
    const std::string company = normalize_member_match_text(r.company);
    const std::string chapter = normalize_member_match_text(r.chapter);
    // Names exclude a row only when both sides have some. A row without a readable name stays in
    // and must earn its score elsewhere.
    if (!wanted_names.empty() && !names.empty() && !share(wanted_names, names)) continue;
    if (!member_field_compatible(w_company, company)) continue;
    if (!member_field_compatible(w_chapter, chapter)) continue;
    // A shared name gives 100, each exact name part 25, company 30 or 15, chapter 20 or 10. The
    // lower figure is for a text that merely contains the other, since unrelated values were
    // filtered out above.
    int score = share(wanted_names, names) ? 100 : 0;
    if (!w_last.empty() && w_last == normalize_member_match_text(r.last_name)) score += 25;
    if (!w_first.empty() && w_first == normalize_member_match_text(r.first_name)) score += 25;
    if (!w_company.empty() && !company.empty()) score += w_company == company ? 30 : 15;
    if (!w_chapter.empty() && !chapter.empty()) score += w_chapter == chapter ? 20 : 10;
    kept.emplace_back(&r, score);
  }
  if (kept.empty())
    return {std::nullopt, "跨分會搜尋結果與目標 " + quoted + " 的姓名／公司／分會不符；已停止送出"};
  int best = 0;
  for (const auto& [r, score] : kept) best = std::max(best, score);
  // Without a name match, an exact company and chapter (30 + 20) just reach 50, while a partial
  // company and exact chapter (15 + 20) do not. An item with no name and a single remaining row
  // needs only some evidence: a score of 0 still fails.
  const int minimum = wanted_names.empty() && kept.size() == 1 ? 1 : 50;
  const CrossChapterResult* chosen = nullptr;
  int at_best = 0;
  // Two namesakes at 100 each make `at_best` 2 and nothing is chosen. If the company matches one
  // exactly and the other partly, 130 beats 115 and the first is chosen.
  for (const auto& [r, score] : kept)
    if (score == best) {
      ++at_best;
      chosen = r;
    }
  if (best >= minimum && at_best == 1) return {*chosen, ""};
  // The number in this message counts all rows found, including those the filters dropped.
  return {std::nullopt, "跨分會搜尋找到 " + std::to_string(results.size()) + " 筆，但無法唯一確認 " +
                            quoted + "；為避免建立到錯誤會員，本筆已略過"};
}

}  // namespace kestrano::portal
