/*
 * Builds the member lists from the scenario JSON and answers lookups by id and searches by name or
 * company. normalise() belongs before the constructor: it makes sure that each other chapter has a
 * members list and each member there a unique text id, which the constructor then copies. After
 * construction only const methods remain, so the lists do not change.
 */
#include "member_directory.h"

#include <cctype>
#include <set>
#include <stdexcept>

namespace kestrano::sim {

namespace {

// Ids of the signed-in member and the chapter's members; other chapters use their own.
const long kSelfId = 51000;

// Numbers become their text, so the ids 7 and "7" are equal and count as duplicates. Missing
// values and other types give the empty string.
std::string text(const json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) return "";
  const json& v = j.at(key);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}

// Lower-case ASCII, no blanks or ASCII punctuation; other characters (CJK) stay as they are.
std::string search_key(const std::string& s) {
  std::string out;
  // The unsigned type matters: std::isalnum is undefined for negative values, which UTF-8 bytes
  // can be as plain char. "O'Brien Ltd." becomes "obrienltd".
  for (unsigned char c : s) {
    if (c < 0x80 && !std::isalnum(c)) continue;
    out += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
  }
  return out;
}

// An empty wanted text matches everyone, which is how search() leaves out a blank criterion.
bool contains_key(const std::string& value, const std::string& wanted) {
  std::string w = search_key(wanted);
  return w.empty() || search_key(value).find(w) != std::string::npos;
}

}  // namespace

json to_json(const MemberEntry& m) {
  return {{"id", m.id},
          {"full_name", m.name},
          {"last_name", m.last_name},
          {"first_name", m.first_name},
          {"company", m.company},
          {"chapter", m.chapter}};
}

void MemberDirectory::normalise(json& scenario) {
  if (!scenario.contains("other_chapters") || scenario["other_chapters"].is_null())
    scenario["other_chapters"] = json::array();
  if (!scenario["other_chapters"].is_array())
    throw std::invalid_argument("other_chapters must be a list");
  // Shared by all the chapters, so an id may not repeat across them either.
  std::set<std::string> seen;
  long next = 80001;
  for (json& chapter : scenario["other_chapters"]) {
    // Indexing a missing "members" inserts null, which then fails the array test. The object test
    // must come first, since other types cannot be indexed by key.
    if (!chapter.is_object() || !chapter["members"].is_array())
      throw std::invalid_argument("every other chapter needs a members list");
    for (json& m : chapter["members"]) {
      std::string id = text(m, "id");
      // Generated ids count up from 80001 and are checked like given ones: a later member with the
      // explicit id 80001 is refused.
      if (id.empty()) id = std::to_string(next++);
      if (!seen.insert(id).second) throw std::invalid_argument("duplicate member id " + id);
      m["id"] = id;
      for (const char* key : {"name", "company", "last_name", "first_name"})
        m[key] = text(m, key);
    }
  }
}

MemberDirectory::MemberDirectory(const json& scenario) {
  const json& member = scenario["member"];
  std::string chapter = text(member, "chapter");
  self_ = {std::to_string(kSelfId), text(member, "name"), chapter, "", "", ""};
  long id = kSelfId;
  // The first listed member gets 51001, the next 51002. An entry that is not a string keeps its
  // place with an empty name, so the ids after it do not shift.
  for (const json& name : scenario["members"])
    chapter_.push_back({std::to_string(++id), name.is_string() ? name.get<std::string>() : "",
                        chapter, "", "", ""});
  for (const json& c : scenario.value("other_chapters", json::array()))
    for (const json& m : c["members"])
      others_.push_back({text(m, "id"), text(m, "name"), text(c, "chapter"), text(m, "last_name"),
                         text(m, "first_name"), text(m, "company")});
}

// The pointer refers into this directory and is valid only as long as it lives. Null means an
// empty or unknown id.
const MemberEntry* MemberDirectory::by_id(const std::string& id) const {
  if (id.empty()) return nullptr;
  if (id == self_.id) return &self_;
  for (const auto* list : {&chapter_, &others_})
    for (const MemberEntry& m : *list)
      if (m.id == id) return &m;
  return nullptr;
}

json MemberDirectory::chapter_options() const {
  json out = json::array();
  for (const MemberEntry& m : chapter_) out.push_back({{"id", m.id}, {"name", m.name}});
  return out;
}

std::vector<MemberEntry> MemberDirectory::search(const std::string& last_name,
                                                 const std::string& first_name,
                                                 const std::string& company) const {
  std::vector<MemberEntry> found;
  // Tests the reduced keys, not the raw text: "--" reduces to nothing and would otherwise match
  // every member.
  if (search_key(last_name).empty() && search_key(first_name).empty() &&
      search_key(company).empty())
    return found;
  for (const MemberEntry& m : others_)
    if (contains_key(m.last_name, last_name) && contains_key(m.first_name, first_name) &&
        contains_key(m.company, company))
      found.push_back(m);
  return found;
}

}  // namespace kestrano::sim
