/*
 * Checks how a saved login password is found, moved from the settings file into the vault, and
 * cleared. Each test writes a YAML settings file and a fixed machine id into a fresh data folder,
 * then loads a ConfigStore from it. The helpers build the old field format, Base64 over an XOR
 * with a digest of the machine id, so the lookup has real input to decode. Results are compared in
 * the store's map and in the file on disk, because a move or a clear must reach both. Some tests
 * pass in a PasswordVault made of two lambdas to imitate a vault that forgets or throws.
 */
#include "secrets/saved_password.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <optional>
#include <stdexcept>

#include "core/paths.h"
#include "core/yaml_io.h"
#include "secrets/crypto.h"
#include "secrets/legacy_obfuscation.h"
#include "secrets/secrets_test_env.h"
#include "secrets/vault.h"
#include "support/files.h"

using kestrano::testing::file_text;
using kestrano::testing::write_text;

namespace kestrano::secrets {
namespace {

constexpr const char* kMachineId = "AAAA-BBBB-CCCC-DDDD";

std::string base64(const std::string& bytes) {
  // Base64 gives 4 characters per started group of 3 bytes, and EVP_EncodeBlock also writes a
  // closing NUL, hence the extra byte. For 4 bytes the buffer is 4 * 2 + 1 = 9; the returned
  // length, 8, leaves the NUL out, and the resize drops it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// What older versions wrote into the settings file.
std::string obfuscate(std::string bytes, const std::string& key_text) {
  std::string digest = crypto::sha256(key_text);
  // The digest repeats when the text is longer than it. XOR undoes itself, so the same key text
  // restores the bytes, while another machine's id yields different ones.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= digest[i % digest.size()];
  return base64(bytes);
}

class SavedPasswordTest : public testing::SecretsTest {
 protected:
  void SetUp() override {
    SecretsTest::SetUp();
    write_text(data_dir() / ".machine_id", kMachineId);
  }
  ConfigStore load(const std::string& yaml) {
    write_text(config_path(), yaml);
    ConfigStore store(config_path());
    store.reload();
    return store;
  }
  // Parses the file afresh, so a change made only in the store's memory shows up as a difference.
  ConfigMap file_map() { return yaml_parse(file_text(config_path())); }
};

TEST_F(SavedPasswordTest, LegacyPasswordLookupAndMove) {
  const std::string pw = secret("s3cret-密碼");
  const std::string obf = obfuscate(pw, kMachineId);
  struct Case {
    const char* name;
    std::string yaml;
    bool vault_off;
    std::string expected;
    bool moved;  // in the vault, and gone from the file and the map
  };
  // The mixed-case address must still match the lower-case key under users and the lower-case
  // vault account.
  const std::string head = "login:\n  email: M@x.org\n";
  // Only a password that decodes and reaches the vault counts as moved; in the other cases the
  // field must survive. For "bad padding", the 13 password bytes encode to 20 characters, and
  // cutting one leaves 19, which is not a multiple of 4.
  std::vector<Case> cases = {
      {"per-user field", head + "users:\n  m@x.org:\n    password_obf: " + obf + "\n", false, pw,
       true},
      {"login field", head + "  password_obf: " + obf + "\n", false, pw, true},
      {"empty per-user field hides the login one",
       head + "  password_obf: " + obf + "\nusers:\n  m@x.org:\n    password_obf: ''\n", false, "",
       false},
      {"vault refuses the write", head + "  password_obf: " + obf + "\n", true, pw, false},
      {"not Base64", head + "  password_obf: '@@not base64@@'\n", false, "", false},
      {"bad padding", head + "  password_obf: " + obf.substr(0, obf.size() - 1) + "\n", false, "",
       false},
      {"not UTF-8", head + "  password_obf: " + obfuscate("\xff\xfe pw", kMachineId) + "\n", false,
       "", false},
      {"other machine", head + "  password_obf: " + obfuscate(pw, "1111-2222-3333-4444") + "\n",
       false, "", false},
      {"automation.machine_id is the key",
       head + "  password_obf: " + obfuscate(pw, "MY-OWN-ID") +
           "\nautomation:\n  machine_id: MY-OWN-ID\n",
       false, pw, true},
      {"nothing saved", head, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one data folder, and the vault is asked first, so a password moved by an
    // earlier case would answer for this one. The delete comes before the switch below because a
    // disabled vault ignores deletes.
    vault_delete_secret(bni_password_account("m@x.org"));
    ConfigStore store = load(c.yaml);
    // Read before the lookup, which may clear the field.
    const std::string before = user_password_obf(store.config());
    // Stays in force to the end of the iteration, so in the refused case the direct vault load
    // below also returns an empty string.
    kestrano::testing::ScopedEnv off("BNI_REMOTE_DISABLE_VAULT", c.vault_off ? "1" : "0");
    EXPECT_EQ(saved_bni_password(store), c.expected);
    EXPECT_EQ(load_bni_password("m@x.org"), c.moved ? pw : "");
    // Moved: gone from the file and the map; otherwise left exactly as it was.
    const std::string left = c.moved ? "" : before;
    EXPECT_EQ(user_password_obf(file_map()), left);
    EXPECT_EQ(user_password_obf(store.config()), left);
  }
}

TEST_F(SavedPasswordTest, VaultFirstAndLegacyFieldKept) {
  store_bni_password("m@x.org", secret("from-vault"));
  ConfigStore store = load("login:\n  email: m@x.org\n  password_obf: " +
                           obfuscate(secret("older"), kMachineId) + "\n");
  EXPECT_EQ(saved_bni_password(store), "from-vault");
  EXPECT_NE(file_text(config_path()).find("password_obf"), std::string::npos);
}

TEST_F(SavedPasswordTest, FieldStaysWhenTheVaultDoesNotGiveThePasswordBack) {
  const std::string pw = secret("pw-forgotten");
  ConfigStore store =
      load("login:\n  email: m@x.org\n  password_obf: " + obfuscate(pw, kMachineId) + "\n");
  int stores = 0;
  // Accepts every write but reads back nothing. Dropping the field after such a write would lose
  // the only copy of the password, so the lookup must still return it and leave the field alone.
  PasswordVault forgetful{[](const std::string&) { return std::string(); },
                          [&](const std::string&, const std::string&) { ++stores; }};
  EXPECT_EQ(saved_bni_password(store, forgetful), pw);
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(user_password_obf(store.config()), obfuscate(pw, kMachineId));
  EXPECT_EQ(user_password_obf(file_map()), obfuscate(pw, kMachineId));
}

TEST_F(SavedPasswordTest, ClearingCreatesTheUserEntryAndKeepsOtherKeys) {
  ConfigStore store = load("login:\n  email: m@x.org\n  password_obf: abc\n  remember: true\n");
  // Called without a new value, this removes the old field; the users entry for the login address
  // appears even though the file had none.
  save_user_password_obf(store);
  for (const ConfigMap& map : {store.config(), file_map()}) {
    EXPECT_FALSE(map["login"].contains("password_obf"));
    EXPECT_EQ(map["login"]["email"], "m@x.org");
    EXPECT_TRUE(map["users"]["m@x.org"].is_object());
  }
}

TEST_F(SavedPasswordTest, SafeAutoCloseNeedsEmailAndPassword) {
  store_bni_password("m@x.org", secret("pw-ok"));
  // A vault that throws on reading must lead to false, not to an exception leaving
  // can_safely_auto_close.
  PasswordVault broken{[](const std::string&) -> std::string { throw std::runtime_error("io"); },
                       [](const std::string&, const std::string&) {}};
  struct Case {
    const char* name;
    std::string yaml;
    std::optional<PasswordVault> vault;
    bool expected;
  };
  // The quotes keep the spaces around the first address, so that case needs both trimming and
  // lower-casing to find the stored password.
  std::vector<Case> cases = {
      {"saved", "login:\n  email: ' M@x.org '\n", std::nullopt, true},
      {"no e-mail", "login:\n  email: ''\n", std::nullopt, false},
      {"other member", "login:\n  email: z@x.org\n", std::nullopt, false},
      {"vault fails", "login:\n  email: m@x.org\n", broken, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigStore store = load(c.yaml);
    EXPECT_EQ(c.vault ? can_safely_auto_close(store, *c.vault) : can_safely_auto_close(store),
              c.expected);
  }
}

TEST(LegacyObfuscation, Base64AndUtf8Rules) {
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  };
  // Line breaks are skipped, and empty text decodes to an empty string rather than a failure.
  // Refused are a length that is not a multiple of 4, three padding signs, data after padding, and
  // the URL alphabet's "-".
  std::vector<Case> cases = {
      {"", std::string()},           {"YQ==", std::string("a")}, {"YWI=", std::string("ab")},
      {"YWJj", std::string("abc")},  {"YW\nJj", std::string("abc")}, {"YQ=", std::nullopt},
      {"Y===", std::nullopt},        {"YW=j", std::nullopt},     {"YWJ-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.decoded) << c.text;
  EXPECT_TRUE(is_valid_utf8("密碼 ok"));
  // In order: a lead byte without its continuation, an overlong form, a surrogate, a code point
  // above U+10FFFF, and a lone continuation byte.
  for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

}  // namespace
}  // namespace kestrano::secrets
