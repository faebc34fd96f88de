/*
 * Reads one secret from the store of earlier versions and turns any std::exception into an empty
 * string. The default store here always throws, so through it a caller simply finds nothing to
 * migrate.
 */
#include "remote/legacy_store.h"

#include "core/logging.h"

namespace kestrano::remote {
namespace {

// Linux builds have no credential store of earlier versions to migrate from.
class UnavailableStore : public LegacyCredentialStore {
 public:
  std::string read(const std::string&, const std::string&) override {
    throw LegacyStoreError("NoKeyringError", "no OS credential store on this platform");
  }
};

}  // namespace

LegacyCredentialStore& default_legacy_store() {
  static UnavailableStore store;  // stateless
  return store;
}

std::string legacy_store_load_secret(const std::string& account, LegacyCredentialStore& store) {
  try {
    return store.read(LEGACY_KEYRING_SERVICE, account);
  } catch (const LegacyStoreError& e) {
    // Logs the type name alone, not the message. This handler has to come before the
    // std::exception one, which would also match.
    logging::get(logging::REMOTE)->debug("Legacy keyring unavailable: {}", e.type_name());
  } catch (const std::exception&) {
    logging::get(logging::REMOTE)->debug("Legacy keyring unavailable: {}", "Exception");
  }
  return {};
}

}  // namespace kestrano::remote
