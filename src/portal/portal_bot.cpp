#include "portal/portal_bot.h"

namespace kestrano::portal {

std::unique_ptr<PortalClient> make_portal_client(ConfigMap config) {
  return std::make_unique<PortalBot>(std::move(config));
}

}  // namespace kestrano::portal
