#include "portal/portal_bot.h"

namespace kestrano::portal {

std::vector<std::string> PortalBot::fetch_chapter_members(const std::string& form) {
  if (form == "one_to_one") {
    if (!one_to_one_.form().ensure_121_modal(30)) return {};
    return directory_.fetch_members_from_121_modal();
  }
  if (!referral_.form().ensure_referral_modal(30)) return {};
  return directory_.fetch_chapter_members_in_modal();
}

std::unique_ptr<PortalClient> make_portal_client(ConfigMap config) {
  return std::make_unique<PortalBot>(std::move(config));
}

}  // namespace kestrano::portal
