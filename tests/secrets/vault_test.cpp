/*
 * Checks the encrypted local vault: one file of named secrets, sealed with the help of a separate
 * key file and the machine id. Tokens, private keys and login passwords go through different
 * functions but end up in the same map, which vault_read_all returns. The tests store through the
 * public calls, then damage, block or race the files underneath and read again. A vault that
 * cannot be opened must read as empty, and a write that fails must leave the old file as it was.
 * Values passed through secret() are also searched for in the captured log when each test ends.
 */
#include "secrets/vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/atomic_file.h"
#include "secrets/secrets_test_env.h"
#include "support/files.h"

using kestrano::testing::file_text;
using kestrano::testing::write_text;

namespace kestrano::secrets {
namespace {

namespace fs = std::filesystem;
unsigned mode_of(const fs::path& p) {
  // Zeroed first, so a failed stat yields mode 0 and the permission checks fail instead of reading
  // stray memory.
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Keeps the permission bits and drops the file type, which st_mode also holds.
  return st.st_mode & 0777;
}

class VaultTest : public testing::SecretsTest {
 protected:
  void SetUp() override {
    SecretsTest::SetUp();
    write_text(data_dir() / ".machine_id", "aaaa-bbbb-cccc-dddd\n");
  }
};

TEST_F(VaultTest, StoreLoadDeleteRoundTripWithOwnerOnlyFiles) {
  std::string pw = secret("s3cret-密碼");
  // Stored with spaces and capitals, then found under other spellings: the address is trimmed and
  // lower-cased on both sides, and the entry name holds the normalised form.
  store_bni_password("  Member@Example.COM ", pw);
  EXPECT_EQ(load_bni_password("member@example.com"), pw);
  EXPECT_EQ(load_bni_password("MEMBER@example.com  "), pw);
  EXPECT_TRUE(has_bni_password("member@example.com"));
  EXPECT_EQ(vault_read_all().count("bni-password:member@example.com"), 1u);
  EXPECT_EQ(mode_of(vault_path()), 0600u);
  EXPECT_EQ(mode_of(vault_key_path()), 0600u);
  EXPECT_EQ(fs::file_size(vault_key_path()), 32u);
  EXPECT_EQ(file_text(vault_path()).find(pw), std::string::npos);  // sealed, not clear

  delete_bni_password("member@example.com");
  EXPECT_FALSE(has_bni_password("member@example.com"));
  EXPECT_EQ(load_bni_password("member@example.com"), "");
}

TEST_F(VaultTest, TokensKeysAndPasswordsShareOneVault) {
  EXPECT_TRUE(vault_store_token("dev-1", secret("tok-123")));
  // The token and the private key of one device need different entry names, or the second store
  // would replace the first. The literal name below pins the stored format, and the count of 3
  // shows that no entry collided.
  EXPECT_TRUE(vault_store_secret(private_key_account("dev-1"), secret("PEM-DATA")));
  store_bni_password("a@b.c", secret("pw-1"));
  EXPECT_EQ(vault_load_token("dev-1"), "tok-123");
  EXPECT_EQ(vault_load_secret("dev-1:encryption-private-key"), "PEM-DATA");
  EXPECT_EQ(vault_read_all().size(), 3u);
}

TEST_F(VaultTest, UnreadableVaultsReadAsEmptyAndAreReplacedOnStore) {
  ASSERT_TRUE(vault_store_secret("acct", secret("old-secret")));
  std::string good = file_text(vault_path());
  struct Case {
    const char* name;
    // The lambdas hold good by reference, so it has to stay unchanged while the cases run.
    std::function<void()> damage;
  };
  std::vector<Case> cases = {
      {"12 bytes", [&] { write_text(vault_path(), good.substr(0, 12)); }},
      {"truncated", [&] { write_text(vault_path(), good.substr(0, good.size() - 1)); }},
      {"flipped byte",
       [&] {
         std::string bad = good;
         bad[bad.size() / 2] ^= 0x40;
         write_text(vault_path(), bad);
       }},
      {"random bytes", [&] { write_text(vault_path(), std::string(200, '\x5a')); }},
      {"other machine", [&] { write_text(data_dir() / ".machine_id", "1111-2222-3333-4444"); }},
      {"key file of 31 bytes", [&] { write_text(vault_key_path(), std::string(31, 'k')); }},
      {"key file of 33 bytes", [&] { write_text(vault_key_path(), std::string(33, 'k')); }},
  };
  // The first store above created the key file, so it can be saved here for restoring.
  std::string key_file = file_text(vault_key_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils one of the three inputs, so all three are put back first. The ASSERT then
    // proves that the vault opens again, which ties the empty result to this case's damage alone.
    write_text(vault_path(), good);
    write_text(vault_key_path(), key_file);
    write_text(data_dir() / ".machine_id", "aaaa-bbbb-cccc-dddd\n");
    ASSERT_EQ(vault_load_secret("acct"), "old-secret");
    c.damage();
    EXPECT_TRUE(vault_read_all().empty());
    EXPECT_EQ(vault_load_secret("acct"), "");
  }
  // A malformed key file was replaced by a fresh 32-byte one.
  EXPECT_EQ(fs::file_size(vault_key_path()), 32u);
  // The old vault is still on disk but was sealed under the former key. It reads as empty, so the
  // store below writes a vault holding only the new entry.
  EXPECT_NE(file_text(vault_key_path()), key_file);
  ASSERT_TRUE(vault_store_secret("new", secret("fresh")));
  EXPECT_EQ(vault_read_all(), (SecretMap{{"new", "fresh"}}));
  EXPECT_NE(captured_log().find("Local vault unreadable: InvalidTag"), std::string::npos);
}

// Looking something up must not leave a key file behind on a machine that never stored a secret.
TEST_F(VaultTest, ReadingWithoutVaultCreatesNothing) {
  EXPECT_TRUE(vault_read_all().empty());
  EXPECT_FALSE(fs::exists(vault_key_path()));
  EXPECT_FALSE(fs::exists(vault_path()));
}

TEST_F(VaultTest, EmptyArgumentsAndMissingEntriesLeaveTheFileUntouched) {
  // Not registered through secret(): a one-letter value would match ordinary words in the log.
  ASSERT_TRUE(vault_store_secret("acct", "v"));
  std::string before = file_text(vault_path());
  EXPECT_FALSE(vault_store_secret("", "v"));
  EXPECT_FALSE(vault_store_secret("acct2", ""));
  vault_delete_secret("no-such-entry");
  EXPECT_EQ(file_text(vault_path()), before);  // a new nonce would change every byte
}

TEST_F(VaultTest, EmailRulesOfTheBniPassword) {
  std::string local64(64, 'a');
  // The longest accepted address: 64 + 1 + 189 = 254 characters. The first case below adds one
  // more and must be refused.
  std::string at254 = local64 + "@" + std::string(254 - 65, 'b');
  ASSERT_EQ(at254.size(), 254u);
  EXPECT_NO_THROW(store_bni_password(at254, "pw"));
  struct Case {
    std::string email, password, message;
  };
  std::vector<Case> cases = {
      {at254 + "c", "pw", "BNI Email 格式錯誤"},
      {"", "pw", "BNI Email 格式錯誤"},
      {"no-at-sign", "pw", "BNI Email 格式錯誤"},
      {"a@b.c", "", "BNI 密碼不可為空"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    try {
      store_bni_password(c.email, c.password);
      // ADD_FAILURE records the failure without throwing, so the catch below sees only what the
      // store throws.
      ADD_FAILURE() << "accepted";
    } catch (const VaultError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // Unlike storing, asking about an empty address does not throw; it simply finds nothing.
  EXPECT_FALSE(has_bni_password(""));
  EXPECT_EQ(load_bni_password(""), "");
}

TEST_F(VaultTest, DisableSwitchOnlyForTheValueOne) {
  store_bni_password("a@b.c", secret("pw-before"));
  for (const char* var : {"BNI_REMOTE_DISABLE_VAULT", "BNI_REMOTE_DISABLE_KEYRING"}) {
    SCOPED_TRACE(var);
    {
      // The inner block ends this override before "1" is set, so the two values are tested
      // separately.
      kestrano::testing::ScopedEnv off(var, "true");
      EXPECT_TRUE(has_bni_password("a@b.c"));
    }
    // Lifted at the end of each pass, so the second variable is tested alone and the final load
    // sees an enabled vault.
    kestrano::testing::ScopedEnv off(var, "1");
    EXPECT_FALSE(has_bni_password("a@b.c"));
    EXPECT_EQ(load_bni_password("a@b.c"), "");
    delete_bni_password("a@b.c");
    try {
      store_bni_password("a@b.c", "pw");
      ADD_FAILURE();
    } catch (const VaultError& e) {
      EXPECT_STREQ(e.what(), "無法寫入本機加密保險庫，為避免明碼落地已取消儲存");
    }
  }
  EXPECT_EQ(load_bni_password("a@b.c"), "pw-before");  // deletes did nothing while disabled
}

TEST_F(VaultTest, CrashBeforeRenameKeepsTheOldVault) {
  ASSERT_TRUE(vault_store_secret("acct", secret("old-one")));
  std::string before = file_text(vault_path());
  AtomicWriteOptions crash;
  crash.temp_name = "secrets.vault.tmp";
  // Throws at the last moment before the new file would take the old one's name, standing in for a
  // crash. The target must still hold its former bytes and open normally.
  crash.before_rename = [] { throw std::runtime_error("power cut"); };
  EXPECT_THROW(write_file_atomic(vault_path(), "garbage", crash), std::runtime_error);
  EXPECT_EQ(file_text(vault_path()), before);
  EXPECT_EQ(vault_load_secret("acct"), "old-one");
}

TEST_F(VaultTest, FailedWriteKeepsTheOldVault) {
  ASSERT_TRUE(vault_store_secret("acct", secret("kept-one")));
  std::string before = file_text(vault_path());
  fs::create_directory(data_dir() / "secrets.vault.tmp");  // the temporary file cannot be made
  // The failure comes back as false, not as an exception, and the earlier value stays readable.
  EXPECT_FALSE(vault_store_secret("acct", secret("lost-one")));
  EXPECT_EQ(file_text(vault_path()), before);
  EXPECT_EQ(vault_load_secret("acct"), "kept-one");
  EXPECT_NE(captured_log().find("Cannot write local vault: OSError"), std::string::npos);
}

TEST_F(VaultTest, ConcurrentStoresLoseNothing) {
  std::vector<std::thread> threads;
  // The threads make 6 * 5 = 30 stores into one file, and each store must keep the other threads'
  // entries. Unguarded, two could start from the same contents and the later write would drop the
  // earlier one's entry.
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 5; ++i)
        vault_store_secret("acct-" + std::to_string(t), "v" + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  SecretMap items = vault_read_all();
  ASSERT_EQ(items.size(), 6u);
  // Each account belongs to one thread, which writes v0 to v4 in order, so any value other than v4
  // means a lost update.
  for (const auto& [name, value] : items) EXPECT_EQ(value, "v4") << name;
}

}  // namespace
}  // namespace kestrano::secrets
