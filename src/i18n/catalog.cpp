/*
 * Joins the catalog files into lookup tables for literal texts and templates. build() passes each
 * file in order to add_file, where a later file replaces equal keys, and then sorts the templates.
 * template_index_ holds positions in templates_, so the two must change together. Malformed input
 * ends in std::invalid_argument through fail().
 */
#include "i18n/catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kestrano::i18n {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const CatalogFile& file, const std::string& what) {
  throw std::invalid_argument("catalog " + std::string(file.name) + ": " + what);
}

Translation read_pair(const CatalogFile& file, const std::string& key, const Json& value) {
  if (!value.is_object()) fail(file, "entry is not a map: " + key);
  // Both languages are required, and each must be a string.
  auto text = [&](const char* lang) {
    auto it = value.find(lang);
    if (it == value.end() || !it->is_string()) fail(file, std::string("no ") + lang + ": " + key);
    return it->get<std::string>();
  };
  return {text("en"), text("fil")};
}

const Json& section(const CatalogFile& file, const Json& root, const char* name) {
  // Static, because a reference to it is returned; a missing section counts as empty.
  static const Json empty = Json::object();
  auto it = root.find(name);
  if (it == root.end()) return empty;
  if (!it->is_object()) fail(file, std::string(name) + " is not a map");
  return *it;
}

}  // namespace

Catalogs Catalogs::build(const std::vector<CatalogFile>& files) {
  Catalogs c;
  for (const auto& f : files) c.add_file(f);
  // Templates: compiled once, then tried most specific (longest literal text) first.
  std::vector<CompiledTemplate> list;
  list.reserve(c.template_order_.size());
  for (const auto& key : c.template_order_) list.push_back(c.templates_[c.template_index_[key]]);
  // Stable, so lengths 5, 12, 5 come out as 12, the first 5, the second 5.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a.source.literal_length() > b.source.literal_length();
  });
  c.templates_ = std::move(list);
  // The sort moved the templates, so the old positions no longer hold.
  c.template_index_.clear();
  for (std::size_t i = 0; i < c.templates_.size(); ++i)
    c.template_index_.emplace(c.templates_[i].source.source(), i);
  return c;
}

void Catalogs::add_file(const CatalogFile& file) {
  Json root;
  try {
    root = Json::parse(file.json);
  } catch (const Json::parse_error& e) {
    fail(file, e.what());
  }
  if (!root.is_object()) fail(file, "top level is not a map");
  for (const auto& [key, value] : section(file, root, "messages").items()) {
    Translation t = read_pair(file, key, value);
    // A repeated key gets the new translation but keeps its first place in literal_order_.
    auto [it, inserted] = literals_.insert_or_assign(key, std::move(t));
    if (inserted) literal_order_.push_back(key);
  }
  for (const auto& [key, value] : section(file, root, "templates").items()) {
    Translation t = read_pair(file, key, value);
    try {
      CompiledTemplate ct{Template(key), Template(t.en), Template(t.fil)};
      // A value captured by a template without literal text is the whole text again, and
      // translating it (label, hint, ...) would never end.
      if (ct.source.literal_length() == 0) fail(file, "template without literal text: " + key);
      auto it = template_index_.find(key);
      if (it != template_index_.end()) {
        // Replaced in place, so the positions of the other templates stay valid.
        templates_[it->second] = std::move(ct);
      } else {
        template_index_.emplace(key, templates_.size());
        templates_.push_back(std::move(ct));
        template_order_.push_back(key);
      }
    } catch (const std::invalid_argument& e) {
      fail(file, e.what());
    }
  }
}

const Translation* Catalogs::literal(std::string_view source) const {
  // StringHash is transparent, so the search needs no std::string built from the view.
  auto it = literals_.find(source);
  return it == literals_.end() ? nullptr : &it->second;
}

const CompiledTemplate* Catalogs::template_for(std::string_view source_template) const {
  auto it = template_index_.find(source_template);
  return it == template_index_.end() ? nullptr : &templates_[it->second];
}

const Catalogs& catalogs() {
  // The language guarantees a single initialisation even with several threads; if build throws,
  // the next call tries again.
  static const Catalogs shipped = Catalogs::build(embedded_catalog_files());
  return shipped;
}

}  // namespace kestrano::i18n
