/*
 * Tests where the data folder, log file and configuration file live, and how the configuration
 * file is first created. The environment is overridden through scoped objects, and the
 * two-argument config_path takes explicit data and resource folders, so the tests do not depend on
 * the user's own folders.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

using kestrano::testing::file_text;
using kestrano::testing::write_text;

namespace kestrano {
namespace {


TEST(Paths, DataFolderLivesUnderXdgConfigHomeAndIsCreated) {
  testing::ScopedConfigHome home;
  auto dir = user_data_dir();
  EXPECT_EQ(dir, home.path() / "Kestrano");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(log_path(), dir / "orvale.log");
}

TEST(Paths, APracticeRunHasAFolderOfItsOwnBesideTheMembersOne) {
  testing::ScopedConfigHome home;
  const std::filesystem::path real = user_data_dir();
  {
    // Scoped to the inner block, so that this value is gone before the next one is set.
    testing::ScopedEnv practice(PRACTICE_ENV, "1");
    EXPECT_TRUE(practice_mode());
    EXPECT_EQ(user_data_dir(), home.path() / "Kestrano-practice");
    EXPECT_EQ(config_path().parent_path(), home.path() / "Kestrano-practice");
    EXPECT_EQ(log_path(), home.path() / "Kestrano-practice" / "orvale.log");
  }
  testing::ScopedEnv other(PRACTICE_ENV, "yes");
  EXPECT_FALSE(practice_mode()) << "only \"1\" switches it on";
  EXPECT_EQ(user_data_dir(), real);
}

TEST(Paths, FirstStartWithoutResourcesWritesTheTwoLineFile) {
  testing::TempDir data, resources;
  auto file = config_path(data.path(), resources.path());
  EXPECT_EQ(file_text(file), "login:\n  email: ''\n");
}

TEST(Paths, ResourceDefaultIsCopiedByteForByteAndPreferred) {
  testing::TempDir data, resources;
  write_text(resources.path() / "config.yaml", "from: plain\n");
  // Both candidates are present here, and config.default.yaml wins over config.yaml.
  write_text(resources.path() / "config.default.yaml", "# 預設\nlogin:\n  email: ''\n");
  EXPECT_EQ(file_text(config_path(data.path(), resources.path())), "# 預設\nlogin:\n  email: ''\n");

  // A fresh data folder is needed: the first one already holds a config.yaml, which a second call
  // would keep.
  testing::TempDir data2;
  std::filesystem::remove(resources.path() / "config.default.yaml");
  EXPECT_EQ(file_text(config_path(data2.path(), resources.path())), "from: plain\n");
}

TEST(Paths, ExistingFileIsNeverTouched) {
  testing::TempDir data, resources;
  // Even a file with broken YAML must survive: it is neither rejected nor replaced by the default.
  write_text(data.path() / "config.yaml", "not: [valid");
  write_text(resources.path() / "config.default.yaml", "x: 1\n");
  EXPECT_EQ(file_text(config_path(data.path(), resources.path())), "not: [valid");
}

}  // namespace
}  // namespace kestrano
