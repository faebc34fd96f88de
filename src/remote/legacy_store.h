#pragma once
#include <stdexcept>
#include <string>
#include <vector>

// Read-only access to the OS credential store where earlier versions kept secrets. Used only
// by the explicit migration: reading may make macOS ask for the keychain password.
namespace kestrano::remote {

inline constexpr const char* LEGACY_KEYRING_SERVICE = "app.kestrano.bni-remote-agent";

class LegacyStoreError : public std::runtime_error {
 public:
  LegacyStoreError(std::string type_name, const std::string& message)
      : std::runtime_error(message), type_name_(std::move(type_name)) {}
  const std::string& type_name() const { return type_name_; }

 private:
  std::string type_name_;
};

class LegacyCredentialStore {
 public:
  virtual ~LegacyCredentialStore() = default;
  // The secret, or LegacyStoreError (no store, access refused, no item).
  virtual std::string read(const std::string& service, const std::string& account) = 0;
};

// The platform's store; on Linux one that always reports "unavailable".
LegacyCredentialStore& default_legacy_store();

// Empty on any failure, with the debug line "Legacy keyring unavailable: <type>".
std::string legacy_store_load_secret(const std::string& account,
                                      LegacyCredentialStore& store = default_legacy_store());

// Moves the device token, device private key and BNI password from the OS store into the
// vault (skipping what the vault already holds); returns the labels of the items moved.
std::vector<std::string> migrate_legacy_credentials(
    const std::string& email = {}, LegacyCredentialStore& store = default_legacy_store());

}  // namespace kestrano::remote
