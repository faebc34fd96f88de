/*
 * Checks how ConfigStore keeps two copies of the settings in step: the YAML file and the map in
 * memory. Reads go to the map, which reload() fills. Most tests load some YAML, make one change
 * and then compare the map with a separate read of the file, because some changes reach both and
 * others only the file. Personal settings live under users, keyed by the login email, with the top
 * level as a fallback. A file that can't be loaded must survive every attempted write.
 */
#include "core/config_store.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/files.h"
#include "support/temp_dir.h"
#include "core/yaml_io.h"

using kestrano::testing::file_text;
using kestrano::testing::write_text;

namespace kestrano {
namespace {

using Json = nlohmann::ordered_json;

class ConfigStoreTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Built from dir, so it has to be declared after it: members are initialised in declaration
  // order.
  std::filesystem::path file = dir.path() / "config.yaml";

  // Writes the YAML to the fixture's one file and returns a store loaded from it. A second call in
  // the same test overwrites that file, so a store from an earlier call then points at the newer
  // text.
  ConfigStore loaded(const std::string& yaml) {
    write_text(file, yaml);
    ConfigStore store(file);
    store.reload();
    return store;
  }
};

TEST_F(ConfigStoreTest, LoadDropsPlainPasswordAndAlwaysHasLogin) {
  ConfigStore store = loaded("login:\n  email: a@b.c\n  password: secret\n");
  EXPECT_FALSE(store.config()["login"].contains("password"));
  EXPECT_EQ(store.config()["login"]["email"], "a@b.c");

  ConfigStore empty = loaded("");
  EXPECT_TRUE(empty.config()["login"].is_object());
  // A file that does not exist counts as empty settings, not as a load error.
  ConfigStore missing(dir.path() / "nope.yaml");
  missing.reload();
  EXPECT_TRUE(missing.config()["login"].is_object());
  EXPECT_TRUE(missing.load_error().empty());
}

struct KeyCase {
  const char* email;
  const char* key;
};

class UserKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(UserKey, IsLowerCasedTrimmedOrDefault) {
  EXPECT_EQ(user_key_for(GetParam().email), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Table, UserKey,
                         ::testing::Values(KeyCase{"", "default"}, KeyCase{"   ", "default"},
                                           KeyCase{"  Member@Example.COM \t", "member@example.com"},
                                           KeyCase{"member@example.com", "member@example.com"}));

TEST_F(ConfigStoreTest, CurrentUserKeyFollowsTheInMemoryEmail) {
  ConfigStore store = loaded("login:\n  email: ''\n");
  EXPECT_EQ(store.current_user_key(), "default");
  // Changes only the map; the file still has an empty email, so the key must come from memory.
  store.config()["login"]["email"] = " Boss@Shop.TW ";
  EXPECT_EQ(store.current_user_key(), "boss@shop.tw");
}

TEST_F(ConfigStoreTest, UserGetPrefersTheUserEntryEvenWhenFalse) {
  // wizard_done is true at the top level but false for the user, and the note is an empty string:
  // a lookup that tested for truth instead of presence would skip both user values.
  ConfigStore store = loaded(
      "login:\n  email: m@x.tw\nwizard_done: true\nbusiness_type: repeat\n"
      "users:\n  m@x.tw:\n    wizard_done: false\n    thank_you_note: ''\n");
  EXPECT_EQ(store.user_get("wizard_done", true), false);
  EXPECT_EQ(store.user_get("thank_you_note", "fallback"), "");
  EXPECT_EQ(store.user_get("business_type", "new"), "repeat");  // top-level fallback
  EXPECT_EQ(store.user_get("one2one", 5), 5);                   // default
}

TEST_F(ConfigStoreTest, UserSetWritesFileAndMapKeepingOrderAndChinese) {
  ConfigStore store = loaded("login:\n  email: M@X.tw\napp:\n  language: en\nzeta: 1\nalpha: 2\n");
  store.user_set("thank_you_note", "十二萬分感謝你");
  std::string text = file_text(file);
  EXPECT_NE(text.find("thank_you_note: 十二萬分感謝你"), std::string::npos) << text;
  EXPECT_LT(text.find("login:"), text.find("app:"));
  EXPECT_LT(text.find("zeta:"), text.find("alpha:"));
  EXPECT_LT(text.find("alpha:"), text.find("users:"));
  EXPECT_EQ(store.config()["users"]["m@x.tw"]["thank_you_note"], "十二萬分感謝你");
  EXPECT_EQ(read_config_file(file)["users"]["m@x.tw"]["thank_you_note"], "十二萬分感謝你");
}

TEST_F(ConfigStoreTest, PersistLoginSettingRemovesFalseFromFileAndMap) {
  ConfigStore store = loaded("login:\n  email: a@b.c\n  auto_login_on_startup: true\n");
  // A false value removes the key instead of storing false, while the text value is stored, in the
  // file and in the map alike.
  store.persist_login_setting({{"auto_login_on_startup", false}, {"base_url", "http://x/web"}});
  Json on_disk = read_config_file(file);
  EXPECT_FALSE(on_disk["login"].contains("auto_login_on_startup"));
  EXPECT_FALSE(store.config()["login"].contains("auto_login_on_startup"));
  EXPECT_EQ(on_disk["login"]["base_url"], "http://x/web");
  EXPECT_EQ(store.config()["login"]["base_url"], "http://x/web");

  // An empty string and a null remove their keys in the same way.
  store.persist_login_setting({{"base_url", ""}, {"email", nullptr}});
  on_disk = read_config_file(file);
  EXPECT_FALSE(on_disk["login"].contains("base_url"));
  EXPECT_FALSE(on_disk["login"].contains("email"));
}

TEST_F(ConfigStoreTest, PersistEmailStripsPasswordAndLeavesMapAlone) {
  ConfigStore store = loaded("login:\n  email: old@x.tw\n  password: hunter2\n");
  // Put in the map only, to prove that this write starts from the file's contents and does not
  // dump the map to disk.
  store.config()["login"]["password"] = "in-memory-only";
  // An empty email leaves the stored address alone; the password is stripped all the same.
  store.persist_email_and_strip_password("");
  Json on_disk = read_config_file(file);
  EXPECT_EQ(on_disk["login"]["email"], "old@x.tw");
  EXPECT_FALSE(on_disk["login"].contains("password"));
  store.persist_email_and_strip_password("new@x.tw");
  EXPECT_EQ(read_config_file(file)["login"]["email"], "new@x.tw");
  // The new address is in the file, but the map keeps the old one.
  EXPECT_EQ(store.config()["login"]["email"], "old@x.tw");
  EXPECT_EQ(file_text(file).find("in-memory-only"), std::string::npos);
}

TEST_F(ConfigStoreTest, MigrationMovesPersonalSectionsOnceOnly) {
  ConfigStore store = loaded(
      "login:\n  email: ' Boss@Shop.tw'\n  password_obf: abc\none2one:\n  topic: 咖啡\n"
      "browser:\n  headless: false\nthank_you_amount: 500\n");
  std::ostringstream console;
  ASSERT_TRUE(store.migrate_to_per_user(console));
  EXPECT_EQ(console.str(),
            "[migrate] 已搬遷個人資料到 users.boss@shop.tw: one2one, thank_you_amount, "
            "login.password_obf\n");
  Json on_disk = read_config_file(file);
  EXPECT_FALSE(on_disk.contains("one2one"));
  EXPECT_FALSE(on_disk["login"].contains("password_obf"));
  EXPECT_EQ(on_disk["users"]["boss@shop.tw"]["one2one"]["topic"], "咖啡");
  // Moved out of login, password_obf sits directly in the user's entry and not under a login
  // section there.
  EXPECT_EQ(on_disk["users"]["boss@shop.tw"]["password_obf"], "abc");
  EXPECT_EQ(on_disk["browser"]["headless"], false);
  // After the migration the map must equal the file, less any plain login password, which is not
  // kept in memory.
  EXPECT_EQ(store.config(), [&] {
    Json m = on_disk;
    m["login"].erase("password");
    return m;
  }());

  // A top-level personal section that reappears later is only a fallback, never moved again.
  write_text(file, file_text(file) + "one2one:\n  topic: 新的\n");
  // A new store on the same file stands for the next start of the program.
  ConfigStore again(file);
  again.reload();
  std::string before = file_text(file);
  std::ostringstream quiet;
  EXPECT_FALSE(again.migrate_to_per_user(quiet));
  EXPECT_EQ(file_text(file), before);
  EXPECT_TRUE(quiet.str().empty());
}

TEST_F(ConfigStoreTest, MigrationWithoutEmailOrWithoutAnythingToMoveWritesNothing) {
  // With no email there is no member to move one2one to, so it stays where it is.
  ConfigStore no_email = loaded("login:\n  email: ''\none2one: {}\n");
  std::string before = file_text(file);
  std::ostringstream console;
  EXPECT_FALSE(no_email.migrate_to_per_user(console));
  EXPECT_EQ(file_text(file), before);

  // Here there is an email, but browser is not a personal section, so again nothing moves.
  ConfigStore nothing = loaded("login:\n  email: a@b.c\nbrowser: {}\n");
  before = file_text(file);
  EXPECT_FALSE(nothing.migrate_to_per_user(console));
  EXPECT_EQ(file_text(file), before);
  EXPECT_TRUE(console.str().empty());
}

TEST_F(ConfigStoreTest, SaveAutomationReplacesOnlyThatSection) {
  ConfigStore store =
      loaded("login:\n  email: ''\nautomation:\n  machine_id: X\n  old: 1\nremote: {}\n");
  // The section is replaced, not merged: machine_id and old disappear, while remote beside it is
  // untouched.
  store.save_automation_config({{"schedules", Json::array()}});
  Json on_disk = read_config_file(file);
  EXPECT_EQ(on_disk["automation"], Json({{"schedules", Json::array()}}));
  EXPECT_TRUE(on_disk.contains("remote"));
  EXPECT_EQ(store.config()["automation"], on_disk["automation"]);
}

class CorruptFile : public ConfigStoreTest, public ::testing::WithParamInterface<const char*> {};

// Covers broken YAML and also valid YAML whose top level is a list or plain text, since settings
// must be a mapping. Loading records the problem without throwing and still gives a usable login
// section; it is the later writes that throw.
TEST_P(CorruptFile, IsNeverOverwrittenAndLoadReportsIt) {
  const std::string text = GetParam();
  ConfigStore store = loaded(text);
  EXPECT_NE(store.load_error().find(file.string()), std::string::npos) << store.load_error();
  // The message must give a line as well as the file, so a member can find the mistake.
  EXPECT_NE(store.load_error().find("行"), std::string::npos);
  EXPECT_TRUE(store.config()["login"].is_object());

  EXPECT_THROW(store.user_set("one2one", Json::object()), ConfigError);
  EXPECT_THROW(store.persist_login_setting({{"email", "a@b.c"}}), ConfigError);
  EXPECT_THROW(store.persist_email_and_strip_password("a@b.c"), ConfigError);
  EXPECT_THROW(store.save_automation_config(Json::object()), ConfigError);
  // Compared only after all four refused writes, so a single one that touched the file would show.
  EXPECT_EQ(file_text(file), text);
  // The failed change is not mirrored into the map either.
  EXPECT_FALSE(store.config().contains("users"));
}

INSTANTIATE_TEST_SUITE_P(Table, CorruptFile,
                         ::testing::Values("login:\n  email: [unclosed\n", "- just\n- a list\n",
                                           "plain text\n", "a: 1\n  b: 2\n"));

TEST_F(ConfigStoreTest, AtomicVariantUsesTheNamedTempFileAndMode0600) {
  ConfigStore store = loaded("login:\n  email: ''\n");
  // The change is made by a callback on the settings map, and the caller picks the name of the
  // temporary file, which must be gone afterwards.
  store.update_file_atomic(
      [](Json& m) {
        m["automation"] = {{"schedules", Json::array()}};
      },
      "config.yaml.remote.tmp");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.yaml.remote.tmp"));
  auto perms = std::filesystem::status(file).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(read_config_file(file)["automation"].contains("schedules"));
}

}  // namespace
}  // namespace kestrano
