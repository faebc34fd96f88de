// What the portal client keeps across a settings refresh, without a browser.
#include <gtest/gtest.h>

#include "portal/portal_bot.h"
#include "portal/portal_client.h"
#include "support/temp_dir.h"

namespace kestrano::portal {
namespace {

// New settings never change whose account the client signs in with.
TEST(RefreshSettings, TakesTheNewSettingsAndKeepsTheClientsOwnLogin) {
  kestrano::testing::ScopedConfigHome home;
  const ConfigMap own_login = {{"email", "me@example.com"}, {"password", "pw"}};
  struct Case {
    const char* what;
    ConfigMap own;
    ConfigMap settings;
    ConfigMap want;
  } cases[] = {
      {"own login kept",
       {{"login", own_login}, {"pace_scale", 1}},
       {{"login", {{"email", "other@example.com"}}}, {"pace_scale", 0.5}},
       {{"login", own_login}, {"pace_scale", 0.5}}},
      {"no own login: the new one is not taken",
       {{"pace_scale", 1}},
       {{"login", {{"email", "other@example.com"}}}, {"dry_run", true}},
       {{"dry_run", true}}},
      {"settings that are not a map", {{"login", own_login}}, "nonsense", {{"login", own_login}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(settings_keeping_login(c.own, c.settings), c.want);
    PortalBot bot(c.own);
    bot.refresh_settings(c.settings);
    EXPECT_EQ(bot.session().config(), c.want);
  }
}

}  // namespace
}  // namespace kestrano::portal
