/*
 * Tests an identifier derived from the node name, hardware address and system name, and its cache
 * in a .machine_id file. A usable cached value is returned in place of a new computation, an
 * unusable one is overwritten, and a configured value comes before both. The tests that touch the
 * cache use a temporary folder of their own, so no cached value carries over.
 */
#include "core/machine_id.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/files.h"
#include "support/temp_dir.h"

using kestrano::testing::file_text;
using kestrano::testing::write_text;

namespace kestrano {
namespace {


const std::regex kShape("[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}");

TEST(MachineId, DerivedFromSha256OfNodeMacAndOs) {
  // printf 'host|1|Linux' | sha256sum
  std::string id = derive_machine_id("host", 1, "Linux");
  EXPECT_EQ(id, "2E5D-E983-EA7D-34FF");
  EXPECT_NE(id, derive_machine_id("host", 2, "Linux"));
  EXPECT_NE(id, derive_machine_id("host", 1, "Darwin"));
  // Same input, same result: no random part or time may enter the identifier.
  EXPECT_EQ(id, derive_machine_id("host", 1, "Linux"));
}

TEST(MachineId, FreshFolderComputesAndCaches) {
  testing::TempDir dir;
  std::string id = get_machine_id(dir.path());
  EXPECT_TRUE(std::regex_match(id, kShape)) << id;
  EXPECT_EQ(file_text(dir.path() / ".machine_id"), id);
  EXPECT_EQ(id, derive_machine_id(host_node_name(), hardware_address(), os_name()));
}

TEST(MachineId, CachedLowerCaseComesBackUpperCaseWithoutRewrite) {
  testing::TempDir dir;
  write_text(dir.path() / ".machine_id", "  abcd-ef01-2345-6789\n");
  // Blanks are trimmed and letters raised only in the returned value; the file keeps its own text.
  EXPECT_EQ(get_machine_id(dir.path()), "ABCD-EF01-2345-6789");
  EXPECT_EQ(file_text(dir.path() / ".machine_id"), "  abcd-ef01-2345-6789\n");
}

TEST(MachineId, ShortCacheIsReplaced) {
  testing::TempDir dir;
  write_text(dir.path() / ".machine_id", "ABCDEF012345678");  // 15 characters
  std::string id = get_machine_id(dir.path());
  EXPECT_TRUE(std::regex_match(id, kShape));
  EXPECT_EQ(file_text(dir.path() / ".machine_id"), id);
}

TEST(MachineId, StrictModeWritesOwnerOnlyAndFailsLoudly) {
  testing::TempDir dir;
  get_machine_id(dir.path(), {.strict = true});
  // Masking with perms::all leaves the nine access bits, so this demands exactly 0600.
  EXPECT_EQ(std::filesystem::status(dir.path() / ".machine_id").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A plain file stands where the folder should be, so the cache cannot be written: the default
  // mode still returns, strict mode throws.
  auto blocked = dir.path() / "file-not-folder";
  write_text(blocked, "x");
  EXPECT_NO_THROW(get_machine_id(blocked));
  EXPECT_ANY_THROW(get_machine_id(blocked, {.strict = true}));
}

TEST(MachineId, AutomationSettingTakesPrecedence) {
  testing::TempDir dir;
  nlohmann::ordered_json config = {{"automation", {{"machine_id", "FIXED-ID"}}}};
  EXPECT_EQ(effective_machine_id(config, dir.path()), "FIXED-ID");
  config["automation"]["machine_id"] = "";
  EXPECT_EQ(effective_machine_id(config, dir.path()), get_machine_id(dir.path()));
}

}  // namespace
}  // namespace kestrano
