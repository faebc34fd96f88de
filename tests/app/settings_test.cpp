// The desktop's settings facade over config.yaml: files written by earlier versions keep their
// bytes and every key the program does not know.
#include <gtest/gtest.h>

#include "app/settings.h"
#include "app_support.h"
#include "support/temp_dir.h"

namespace kestrano::app {
namespace {

using kestrano::testing::file_text;
using kestrano::testing::write_text;

// As the store writes it: block style, keys in their order, Chinese unescaped, with sections
// and keys this version never reads.
constexpr const char* kOldFile = R"(login:
  email: member@example.com
  legacy_hint: keep me
app:
  language: fil
users:
  member@example.com:
    traffic_light:
      scoring_version: bni_2026
    create_referral:
      favorites:
      - 王小明
    future_section:
      x: 1
remote:
  enabled: false
  device_name: 我的電腦
plugin_settings:
  colour: teal
)";

struct Loaded {
  Loaded() {
    write_text(file, kOldFile);
    settings.load();
  }
  kestrano::testing::TempDir dir;
  std::filesystem::path file = dir.path() / "config.yaml";
  Settings settings{file};
};

TEST(Settings, WritesThatChangeNothingLeaveAnOldFileByteForByte) {
  Loaded l;
  EXPECT_EQ(l.settings.session_email(), "member@example.com");
  EXPECT_EQ(l.settings.remembered_email(), "member@example.com");
  l.settings.set_auto_login_on_startup(true);
  EXPECT_NE(file_text(l.file), kOldFile);
  l.settings.set_auto_login_on_startup(false);  // false removes the key again
  l.settings.remember_email("member@example.com");
  l.settings.set_scoring_version("bni_2026");
  l.settings.merge_remote({{"enabled", false}});
  EXPECT_EQ(file_text(l.file), kOldFile);
}

TEST(Settings, EachWriteTouchesOnlyItsOwnKeysAndKeepsUnknownOnes) {
  Loaded l;
  l.settings.set_scoring_version("taichung_2025");
  l.settings.merge_remote({{"enabled", true}});
  l.settings.set_wizard_done();
  const ConfigMap file = read_config_file(l.file);
  EXPECT_EQ(file["login"]["legacy_hint"], "keep me");
  EXPECT_EQ(file["plugin_settings"]["colour"], "teal");
  const ConfigMap& mine = file["users"]["member@example.com"];
  EXPECT_EQ(mine["future_section"]["x"], 1);
  EXPECT_EQ(mine["create_referral"]["favorites"][0], "王小明");
  EXPECT_EQ(mine["traffic_light"]["scoring_version"], "taichung_2025");
  EXPECT_EQ(mine["wizard_done"], true);
  EXPECT_EQ(file["remote"]["enabled"], true);
  EXPECT_EQ(file["remote"]["device_name"], "我的電腦");
  EXPECT_TRUE(l.settings.remote_enabled());
  EXPECT_TRUE(l.settings.wizard_done());
  EXPECT_EQ(l.settings.traffic_light()["scoring_version"], "taichung_2025");
}

// The session's address is memory only; the remembered one follows the file.
TEST(Settings, TheSessionAddressNeverBecomesTheRememberedOne) {
  Loaded l;
  l.settings.set_session_email("other@example.com");
  EXPECT_EQ(l.settings.remembered_email(), "member@example.com");
  l.settings.remember_email("");  // an empty address leaves the file's
  EXPECT_EQ(l.settings.remembered_email(), "member@example.com");
  EXPECT_EQ(read_config_file(l.file)["login"]["email"], "member@example.com");
  l.settings.remember_email("other@example.com");
  EXPECT_EQ(l.settings.remembered_email(), "other@example.com");
}

}  // namespace
}  // namespace kestrano::app
