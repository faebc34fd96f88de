/*
 * Checks that write_file_atomic either replaces the target completely or leaves it as it was, and
 * that no temporary file stays behind on success or failure. Each test works in its own temporary
 * folder, so counting the entries there reveals a leftover whatever its name.
 */
#include "core/atomic_file.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_dir.h"

using kestrano::testing::file_text;
using kestrano::testing::write_text;

namespace kestrano {
namespace {

namespace fs = std::filesystem;

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicWrite, ReplacesWithOwnerOnlyMode) {
  testing::TempDir dir;
  auto target = dir.path() / "secret.bin";
  write_text(target, "old");
  // Opens the old file to everyone first, so the owner-only mode seen later can't have been there
  // already.
  fs::permissions(target, fs::perms::all);
  write_file_atomic(target, "new contents");
  EXPECT_EQ(file_text(target), "new contents");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicWrite, CrashBeforeRenameLeavesOldFileAndNoTemporary) {
  testing::TempDir dir;
  auto target = dir.path() / "config.yaml";
  write_text(target, "login:\n  email: keep\n");
  AtomicWriteOptions opts;
  // The hook throws after the new contents are written but before they take the target's name.
  opts.before_rename = [] { throw std::runtime_error("power cut"); };
  EXPECT_THROW(write_file_atomic(target, "half", opts), std::runtime_error);
  EXPECT_EQ(file_text(target), "login:\n  email: keep\n");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicWrite, FailedRenameCleansUpTheTemporary) {
  testing::TempDir dir;
  auto target = dir.path() / "occupied";
  fs::create_directories(target / "child");  // a non-empty folder cannot be replaced
  AtomicWriteOptions opts;
  // A fixed name lets the test look for this very file after the failed rename.
  opts.temp_name = "occupied.tmp";
  EXPECT_THROW(write_file_atomic(target, "x", opts), std::system_error);
  EXPECT_FALSE(fs::exists(dir.path() / "occupied.tmp"));
  EXPECT_TRUE(fs::is_directory(target / "child"));
}

TEST(AtomicWrite, MissingFolderIsAnError) {
  testing::TempDir dir;
  EXPECT_THROW(write_file_atomic(dir.path() / "no" / "such" / "file", "x"), std::system_error);
}

}  // namespace
}  // namespace kestrano
