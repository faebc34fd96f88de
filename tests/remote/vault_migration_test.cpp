/*
 * Exercises the vault's password storage and the move of credentials from an older keyring into
 * it. An in-memory legacy store supplies the old items and records each lookup, so the tests can
 * check what was moved and also what was asked for. A migration reads the device state file, skips
 * items the vault already holds, copies the others and marks the file as using the vault. Failures
 * must surface as RemoteAgentError or as an empty value, without leaking account names into the
 * log.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "remote/legacy_store.h"
#include "remote/remote_test_env.h"
#include "remote/vault.h"
#include "support/files.h"

using kestrano::testing::file_text;
using kestrano::testing::write_text;

namespace kestrano::remote {
namespace {

class VaultTest : public testing::RemoteTest {
 protected:
  void SetUp() override {
    testing::RemoteTest::SetUp();
    write_text(data_dir() / ".machine_id", "aaaa-bbbb-cccc-dddd\n");
  }
};

TEST_F(VaultTest, RefusedPasswordIsARemoteAgentError) {
  kestrano::testing::ScopedEnv off("BNI_REMOTE_DISABLE_VAULT", "1");
  try {
    store_bni_password("a@b.c", "pw");
    ADD_FAILURE() << "accepted";
  } catch (const RemoteAgentError& e) {
    EXPECT_STREQ(e.what(), "無法寫入本機加密保險庫，為避免明碼落地已取消儲存");
  }
  EXPECT_THROW(store_bni_password("no-at-sign", "pw"), RemoteAgentError);
}

class FakeLegacyStore : public LegacyCredentialStore {
 public:
  std::map<std::string, std::string> items;
  std::vector<std::string> asked;
  std::string read(const std::string& service, const std::string& account) override {
    EXPECT_EQ(service, LEGACY_KEYRING_SERVICE);
    // Recorded before the lookup, so accounts that turn out to be missing are listed too.
    asked.push_back(account);
    auto it = items.find(account);
    if (it == items.end()) throw LegacyStoreError("PasswordNotFound", "no item " + account);
    return it->second;
  }
};

TEST_F(VaultTest, MigrationMovesMissingItemsAndMarksTheStateFile) {
  write_text(data_dir() / "remote_device.json",
       R"({"api_url":"https://r.example/api","device_id":"dev-9","machine_id":"M",)"
       R"("token_storage":"keyring","private_key_storage":"keyring","encryption_key_id":"k"})");
  // The vault and the legacy store now hold different tokens for dev-9, which shows below whether
  // the newer one is overwritten.
  ASSERT_TRUE(vault_store_secret("dev-9", secret("vault-token")));  // already moved
  FakeLegacyStore store;
  store.items = {{"dev-9", secret("legacy-token")},
                 {"dev-9:encryption-private-key", secret("legacy-pem")},
                 {"bni-password:m@x.org", secret("legacy-pw")}};
  auto moved = migrate_legacy_credentials(" M@X.org ", store);
  // The labels name the private key and the password. The token is absent because it was not
  // moved.
  EXPECT_EQ(moved, (std::vector<std::string>{"裝置加密私鑰", "BNI 密碼"}));
  EXPECT_EQ(vault_load_token("dev-9"), "vault-token");
  EXPECT_EQ(vault_load_secret("dev-9:encryption-private-key"), "legacy-pem");
  EXPECT_EQ(load_bni_password("m@x.org"), "legacy-pw");
  auto state = nlohmann::json::parse(file_text(data_dir() / "remote_device.json"));
  EXPECT_EQ(state["token_storage"], "vault");
  EXPECT_EQ(state["private_key_storage"], "vault");
  // dev-9 is not in this list: an item already in the vault is not even requested from the old
  // store.
  EXPECT_EQ(store.asked,
            (std::vector<std::string>{"dev-9:encryption-private-key", "bni-password:m@x.org"}));

  // A second run finds everything in the vault and moves nothing, so migrating again is harmless.
  EXPECT_TRUE(migrate_legacy_credentials("m@x.org", store).empty());
}

TEST_F(VaultTest, LegacyStoreFailureIsEmptyWithTypeNameOnly) {
  write_text(config_path(), "login:\n  email: ''\n");
  FakeLegacyStore store;
  EXPECT_EQ(legacy_store_load_secret("bni-password:someone@x.org", store), "");
  EXPECT_NE(captured_log().find("Legacy keyring unavailable: PasswordNotFound"), std::string::npos);
  // The fake puts the account into its error message, so logging the message instead of the type
  // name would break this check.
  EXPECT_EQ(captured_log().find("someone@x.org"), std::string::npos);
  EXPECT_EQ(legacy_store_load_secret("x"), "");  // the platform store on Linux: unavailable
  EXPECT_TRUE(migrate_legacy_credentials().empty());
}

}  // namespace
}  // namespace kestrano::remote
