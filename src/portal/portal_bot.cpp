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

// A search on its own leaves nothing open: the dialog over the form would hide the member
// field from the next batch, whose items would then fail one by one.
std::vector<CrossChapterResult> PortalBot::search_cross_chapter_members(
    const std::string& last_name, const std::string& first_name, const std::string& company,
    const std::string& source) {
  CrossChapterSearch& search = referral_.search();
  try {
    auto results = search.search_cross_chapter_members(last_name, first_name, company, source);
    search.close_cross_chapter_search_dialog();
    return results;
  } catch (...) {
    search.close_cross_chapter_search_dialog();
    throw;
  }
}

std::unique_ptr<PortalClient> make_portal_client(ConfigMap config) {
  return std::make_unique<PortalBot>(std::move(config));
}

}  // namespace kestrano::portal
