#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrano::sim {

using nlohmann::json;

struct MemberEntry {
  std::string id;
  std::string name;
  std::string chapter;
  std::string last_name;
  std::string first_name;
  std::string company;
};

// Who the portal knows: the signed-in member, the chapter's members (ids from their place in
// the scenario's list) and the members of other chapters (ids from the scenario).
class MemberDirectory {
 public:
  explicit MemberDirectory(const json& scenario);

  // Gives every other-chapter member an id, a last and a first name (empty when missing) and
  // refuses repeated ids. Throws std::invalid_argument.
  static void normalise(json& scenario);

  const MemberEntry* by_id(const std::string& id) const;
  const MemberEntry& self() const { return self_; }
  // [{id, name}] of the chapter's members, in the scenario's order.
  json chapter_options() const;
  // Other chapters' members whose last name, first name and company contain the given texts
  // (compared without case, blanks or punctuation); empty texts are left out. No criterion at
  // all finds nobody.
  std::vector<MemberEntry> search(const std::string& last_name, const std::string& first_name,
                                  const std::string& company) const;

 private:
  MemberEntry self_;
  std::vector<MemberEntry> chapter_;
  std::vector<MemberEntry> others_;
};

json to_json(const MemberEntry& m);

}  // namespace kestrano::sim
