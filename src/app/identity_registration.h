#pragma once
// The silent registration of the signed-in member with the vendor service, whose answer may
// carry the account's scoring version.
#include <functional>
#include <string>

#include "core/config_store.h"
#include "portal/portal_client.h"

namespace kestrano::app {

// The signed-in member as the portal's dashboard names them.
struct BniIdentity {
  std::string name;
  std::string chapter;
};

inline constexpr const char* REGISTER_IDENTITY_PATH =
    "/tools/bni/kestrano/api/register_bni_identity.php";

// Reads the member's name and chapter from the portal; runs on the portal lane.
using IdentityReader = std::function<BniIdentity(portal::PortalClient& client)>;
// The shell's reader: the client's own dashboard reading (empty when it did not load).
BniIdentity read_identity_from_dashboard(portal::PortalClient& client);

// The request body byte for byte: machine_id, bni_email, bni_name, bni_chapter in that order,
// ", " between members and ": " after keys, non-ASCII text as it is.
std::string identity_request_body(const std::string& machine_id, const std::string& email,
                                  const std::string& name, const std::string& chapter);

struct IdentityOutcome {
  bool ok = false;
  std::string response_body;
  BniIdentity identity;
  std::string note;  // why it did not register
};

// The worker side: read, build, sign and send (10 s). Never throws.
IdentityOutcome register_identity(portal::PortalClient& client, const ConfigMap& settings,
                                  const std::string& email, const IdentityReader& reader);

}  // namespace kestrano::app
