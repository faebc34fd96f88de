#include "core/paths.h"

#include <gtest/gtest.h>

#include "core/file_text.h"
#include "core/temp_dir.h"

namespace kestrano {
namespace {

using testing::slurp;
using testing::spit;

TEST(Paths, DataFolderLivesUnderXdgConfigHomeAndIsCreated) {
  testing::ScopedConfigHome home;
  auto dir = user_data_dir();
  EXPECT_EQ(dir, home.path() / "Kestrano");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(log_path(), dir / "orvale.log");
}

TEST(Paths, FirstStartWithoutResourcesWritesTheTwoLineFile) {
  testing::TempDir data, resources;
  auto file = config_path(data.path(), resources.path());
  EXPECT_EQ(slurp(file), "login:\n  email: ''\n");
}

TEST(Paths, ResourceDefaultIsCopiedByteForByteAndPreferred) {
  testing::TempDir data, resources;
  spit(resources.path() / "config.yaml", "from: plain\n");
  spit(resources.path() / "config.default.yaml", "# 預設\nlogin:\n  email: ''\n");
  EXPECT_EQ(slurp(config_path(data.path(), resources.path())), "# 預設\nlogin:\n  email: ''\n");

  testing::TempDir data2;
  std::filesystem::remove(resources.path() / "config.default.yaml");
  EXPECT_EQ(slurp(config_path(data2.path(), resources.path())), "from: plain\n");
}

TEST(Paths, ExistingFileIsNeverTouched) {
  testing::TempDir data, resources;
  spit(data.path() / "config.yaml", "not: [valid");
  spit(resources.path() / "config.default.yaml", "x: 1\n");
  EXPECT_EQ(slurp(config_path(data.path(), resources.path())), "not: [valid");
}

}  // namespace
}  // namespace kestrano
