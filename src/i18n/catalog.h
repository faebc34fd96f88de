#pragma once
// The joined lookup data: literal texts and the ordered template list, built once from the
// catalog files embedded in the program.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "i18n/template.h"

namespace kestrano::i18n {

struct Translation {
  std::string en;
  std::string fil;
  const std::string& in(std::string_view locale) const { return locale == "en" ? en : fil; }
};

struct CompiledTemplate {
  Template source;
  Template en;
  Template fil;
  const Template& in(std::string_view locale) const { return locale == "en" ? en : fil; }
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// One catalog file: its name and JSON text {"messages": {...}, "templates": {...}}, each entry
// "source": {"en": "...", "fil": "..."}.
struct CatalogFile {
  std::string_view name;
  std::string_view json;
};

// The shipped files, in joining order: the translator's own texts, then the desktop,
// automation and workspaces catalogs (a later file wins on equal keys).
const std::vector<CatalogFile>& embedded_catalog_files();

class Catalogs {
 public:
  // Throws std::invalid_argument naming the file and entry when a file is malformed.
  static Catalogs build(const std::vector<CatalogFile>& files);

  const Translation* literal(std::string_view source) const;
  const CompiledTemplate* template_for(std::string_view source_template) const;
  // Sorted longest literal text first; stable for equal lengths.
  const std::vector<CompiledTemplate>& templates() const { return templates_; }
  // Literal keys in joining order (first appearance).
  const std::vector<std::string>& literal_keys() const { return literal_order_; }

 private:
  void add_file(const CatalogFile& file);

  std::unordered_map<std::string, Translation, StringHash, std::equal_to<>> literals_;
  std::vector<std::string> literal_order_;
  std::vector<CompiledTemplate> templates_;
  std::vector<std::string> template_order_;
  std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> template_index_;
};

// The shipped catalogs, built on first use and read-only afterwards.
const Catalogs& catalogs();

}  // namespace kestrano::i18n
