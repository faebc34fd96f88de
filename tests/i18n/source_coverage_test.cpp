// Every Chinese text that the code hands to the interface has a translation: string literals
// of src/ holding Han characters are looked up like the screens look them up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "i18n/catalog.h"
#include "i18n/translator.h"
#include "source_scan.h"
#include "support/files.h"

using kestrano::testing::file_text;

namespace kestrano::i18n {
namespace {

namespace fs = std::filesystem;

struct AllowList {
  std::vector<std::string> files;  // every literal of these files is data
  std::set<std::string> texts;     // these exact literals are data, wherever they stand
};

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char e = s[++i];
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    } else {
      out += s[i];
    }
  }
  return out;
}

AllowList read_allow_list() {
  AllowList a;
  std::ifstream in(fs::path(KESTRANO_TEST_FIXTURES).parent_path() / "untranslated_allowlist.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("file ", 0) == 0) a.files.push_back(line.substr(5));
    if (line.rfind("text ", 0) == 0) a.texts.insert(unescape(line.substr(5)));
  }
  return a;
}

// Statements that only write the log: log messages are Chinese by design and never shown.
bool is_log_statement(const std::string& statement) {
  for (const char* call : {"->trace(", "->debug(", "->info(", "->warn(", "->error(", "->critical(",
                           "spdlog::", "log_line("})
    if (statement.find(call) != std::string::npos) return true;
  return false;
}

// A piece of a text that the code assembles at run time ("目前 " + n + " 分") is covered when
// it lies inside a literal run of a template: the assembled text is what gets translated.
bool inside_a_template(const std::string& text) {
  for (const auto& t : catalogs().templates())
    for (const auto& piece : t.source.pieces())
      if (!piece.placeholder && piece.text.find(text) != std::string::npos) return true;
  return false;
}

bool translated(const std::string& text) {
  return has_literal(text) || catalogs().template_for(text) != nullptr ||
         translate(text, "en") != text || inside_a_template(text);
}


TEST(CatalogCheck, EveryChineseInterfaceTextInSourcesHasATranslation) {
  const fs::path root = KESTRANO_SOURCE_DIR;
  const AllowList allow = read_allow_list();
  ASSERT_FALSE(allow.files.empty() && allow.texts.empty()) << "allow-list not found";
  std::vector<std::string> missing;
  std::vector<std::string> missing_texts;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc") continue;
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    bool data_file = false;
    for (const auto& f : allow.files) data_file = data_file || rel == f;
    if (data_file) continue;
    for (const auto& lit : testing::scan_literals(file_text(entry.path()))) {
      if (!testing::has_han(lit.text) || is_log_statement(lit.statement)) continue;
      if (translated(lit.text) || allow.texts.contains(lit.text)) continue;
      missing.push_back(rel + ":" + std::to_string(lit.line) + ": " + lit.text);
      missing_texts.push_back(lit.text);
    }
  }
  // For translators: KESTRANO_I18N_MISSING=<file> writes the missing texts, one JSON string a
  // line, ready to be given translations.
  if (const char* dump = std::getenv("KESTRANO_I18N_MISSING")) {
    std::ofstream out(dump);
    for (const auto& text : missing_texts) out << nlohmann::json(text).dump() << "\n";
  }
  std::ostringstream list;
  for (const auto& m : missing) list << "\n  " << m;
  EXPECT_TRUE(missing.empty()) << missing.size() << " texts without translation:" << list.str();
}

}  // namespace
}  // namespace kestrano::i18n
