/*
 * Tests the lookup of resources, helper programs and the build root on a temporary folder tree
 * holding an installed prefix, a prefix lacking the wanted files, and a build tree. The fixture
 * lays out all three before each test, so a test may delete parts of them. The lookups take the
 * executable's folder as an argument, so each table row can act as if run from another place. An
 * empty path means nothing was found.
 */
#include "core/install_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using kestrano::testing::write_text;

namespace kestrano {
namespace {

// Permissions are set after the write because the file must exist first; 0755 has the execute bits
// that 0644 lacks.
void make_file(const fs::path& path, bool executable) {
  write_text(path, "#!/bin/sh\n");
  fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

// An installed prefix and a build tree side by side, laid out as cmake --install and the build
// leave them.
struct Layouts : ::testing::Test {
  // Declared first, because members are initialised in order and the paths below are built from
  // top.path().
  testing::TempDir top;
  fs::path prefix = top.path() / "opt" / "kestrano";
  fs::path bare_prefix = top.path() / "bare";
  fs::path build = top.path() / "src-tree" / "build";

  void SetUp() override {
    fs::create_directories(prefix / "share" / "kestrano" / "portal-sim" / "web");
    fs::create_directories(bare_prefix / "bin");
    make_file(prefix / "bin" / "kestrano-sim", true);
    make_file(prefix / "bin" / "kestrano-remote", false);
    write_text(build / "CMakeCache.txt", "");
    fs::create_directories(build / "src" / "cli");
    fs::create_directories(build / "tests" / "portal-sim");
    fs::create_directories(build / "share" / "kestrano" / "portal-sim" / "web");
    make_file(build / "tools" / "portal-sim" / "kestrano-sim", true);
    fs::create_directories(build / "bin");
    // A relative target is resolved from the link's own folder, so from build/bin this leads to
    // build/tools/portal-sim/kestrano-sim.
    fs::create_symlink("../tools/portal-sim/kestrano-sim", build / "bin" / "kestrano-sim");
    // A link made at configure time to a program not built yet.
    fs::create_symlink("../src/remote/kestrano-remote", build / "bin" / "kestrano-remote");
  }
};

// The search climbs from the given folder and includes it: tests/portal-sim and tests have no
// CMakeCache.txt, build has one.
TEST_F(Layouts, BuildTreeRootIsTheNearestFolderWithACMakeCache) {
  EXPECT_EQ(build_tree_root(build / "tests" / "portal-sim"), build);
  EXPECT_EQ(build_tree_root(build), build);
  EXPECT_EQ(build_tree_root(prefix / "bin"), fs::path());
  EXPECT_EQ(build_tree_root(fs::path()), fs::path());
}

TEST_F(Layouts, ResourceFromThePrefixFirstThenTheBuildTreeNeverAnotherTree) {
  struct Case {
    const char* what;
    fs::path resources;
    fs::path exe_dir;
    fs::path expected;
  };
  const fs::path installed = prefix / "share" / "kestrano";
  const fs::path built = build / "share" / "kestrano";
  const std::vector<Case> cases = {
      {"installed", installed, prefix / "bin", installed / "portal-sim"},
      {"build tree, no resource folder", build / "src" / "share" / "kestrano",
       build / "src" / "cli", built / "portal-sim"},
      {"build tree, resource folder without it", bare_prefix, build / "tests" / "portal-sim",
       built / "portal-sim"},
      {"both: the resource folder wins", installed, build / "src" / "cli",
       installed / "portal-sim"},
      {"installed without it", bare_prefix / "share" / "kestrano", bare_prefix / "bin", fs::path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(find_resource("portal-sim", c.resources, c.exe_dir), c.expected);
  }
  // With the build tree's copy gone too, neither place has the resource and the result is empty.
  fs::remove_all(built / "portal-sim");
  EXPECT_EQ(find_resource("portal-sim", bare_prefix, build / "src" / "cli"), fs::path());
}

TEST_F(Layouts, ProgramBesideTheExecutableElseInTheBuildTreesBin) {
  struct Case {
    const char* what;
    std::string name;
    fs::path exe_dir;
    fs::path expected;
  };
  // A hit in the build tree is returned as the link in build/bin, not as the link's target; a
  // dangling link counts as no program.
  const std::vector<Case> cases = {
      {"installed", "kestrano-sim", prefix / "bin", prefix / "bin" / "kestrano-sim"},
      {"build tree", "kestrano-sim", build / "src" / "cli", build / "bin" / "kestrano-sim"},
      {"not executable", "kestrano-remote", prefix / "bin", fs::path()},
      {"build link to a program not built", "kestrano-remote", build / "src" / "cli", fs::path()},
      {"installed without it", "kestrano-sim", bare_prefix / "bin", fs::path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(find_program(c.name, c.exe_dir), c.expected);
  }
}

}  // namespace
}  // namespace kestrano
