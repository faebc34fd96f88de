/*
 * Tests reading and saving the interface language under app.language, through a file path and
 * through a ConfigStore. Reading is lenient and gives no value when the file or setting is
 * unusable; saving normalises the code, keeps the other sections and refuses to overwrite a file
 * it cannot parse. Each test works in its own configuration home.
 */
#include <gtest/gtest.h>

#include "core/config_store.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "i18n/translator.h"

using kestrano::testing::file_text;

namespace kestrano::i18n {
namespace {

namespace fs = std::filesystem;
using testing::ScopedConfigHome;

// Creates missing parent folders; binary mode keeps line ends as given, so exact comparisons hold.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(LanguageConfig, LoadReadsOnlyAKnownLanguage) {
  ScopedConfigHome home;
  const fs::path file = home.path() / "Kestrano" / "config.yaml";
  struct Case {
    const char* content;
    std::optional<std::string> expected;
  } cases[] = {
      {"app:\n  language: fil\n", "fil"},
      {"app:\n  language: en-US\n", "en"},
      {"app:\n  language: de\n", std::nullopt},
      {"app: text\n", std::nullopt},
      {"- a\n- b\n", std::nullopt},
      {"app: [unclosed\n", std::nullopt},
      {"login: {}\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each row overwrites the same file, so a result remembered from an earlier read would fail
    // the next row.
    write(file, c.content);
    EXPECT_EQ(load_saved_language(file), c.expected) << c.content;
  }
  EXPECT_EQ(load_saved_language(home.path() / "missing.yaml"), std::nullopt);
}

TEST(LanguageConfig, PersistKeepsOtherSectionsAndTheirOrder) {
  ScopedConfigHome home;
  const fs::path file = home.path() / "Kestrano" / "config.yaml";
  write(file, "login:\n  email: a@b.c\napp:\n  theme: light\nlogging:\n  level: INFO\n");
  EXPECT_EQ(persist_language(file, "tl"), "fil");
  EXPECT_EQ(file_text(file),
            "login:\n  email: a@b.c\napp:\n  theme: light\n  language: fil\nlogging:\n  level: "
            "INFO\n");
  EXPECT_EQ(load_saved_language(file), "fil");
  // An unknown code is saved as zh_TW, whereas load gives no value for an unknown code such as de.
  EXPECT_EQ(persist_language(file, "nonsense"), "zh_TW");
  EXPECT_EQ(load_saved_language(file), "zh_TW");
}

TEST(LanguageConfig, PersistCreatesAMissingFolderAndFile) {
  ScopedConfigHome home;
  const fs::path file = home.path() / "new" / "deeper" / "config.yaml";
  EXPECT_EQ(persist_language(file, "en"), "en");
  EXPECT_EQ(file_text(file), "app:\n  language: en\n");
}

TEST(LanguageConfig, AnUnreadableFileIsNotReplaced) {
  ScopedConfigHome home;
  const fs::path file = home.path() / "Kestrano" / "config.yaml";
  const std::string broken = "login:\n  email: a@b.c\n bad: [\n";
  write(file, broken);
  EXPECT_THROW(persist_language(file, "en"), ConfigError);
  // The exact old text must remain, so the parse has to fail before anything is written.
  EXPECT_EQ(file_text(file), broken);
}

TEST(LanguageConfig, ThroughTheStoreMirrorsTheMap) {
  ScopedConfigHome home;
  ConfigStore store(home.path() / "Kestrano" / "config.yaml");
  store.reload();
  EXPECT_EQ(load_saved_language(store), std::nullopt);
  persist_language(store, "fil");
  EXPECT_EQ(load_saved_language(store), "fil");
  // Reading by path proves that the store wrote the file, beyond changing its map in memory.
  EXPECT_EQ(load_saved_language(store.path()), "fil");
}

}  // namespace
}  // namespace kestrano::i18n
