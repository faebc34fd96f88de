// The identity step after a manual sign-in: silent, through the portal lane.
#include <nlohmann/json.hpp>

#include "app/bni_app.h"
#include "app/identity_registration.h"
#include "app/traffic_light.h"
#include "core/logging.h"

namespace kestrano::app {

void BNIApp::register_bni_identity_async() {
  if (!bot) return;
  const std::string email = config()["login"].value("email", "");
  auto settings = std::make_shared<ConfigMap>(config());
  IdentityReader reader = read_bni_identity;
  QPointer<BNIApp> self(this);
  run_portal_task(
      [settings, email, reader](PortalSession& session) -> std::any {
        return register_identity(session, *settings, email, reader);
      },
      [self, email](std::any result) {
        const auto outcome = std::any_cast<IdentityOutcome>(result);
        auto log = logging::get(logging::GUI);
        if (!outcome.ok) {
          log->info("[bni-identity] 註冊 BNI 身分失敗(靜默):{}", outcome.note);
          return;
        }
        try {
          const auto answer = nlohmann::json::parse(outcome.response_body);
          const std::string version = answer.value("scoring_version", "");
          if (self && self->traffic_) self->traffic_->apply_scoring_version(version, email);
        } catch (const std::exception&) {
          // An answer without a readable version changes nothing.
        }
        log->info("[bni-identity] 已註冊 BNI 身分:{} / {}", outcome.identity.name,
                  outcome.identity.chapter);
      },
      [](const std::string& error, const std::string&) {
        logging::get(logging::GUI)->info("[bni-identity] 註冊 BNI 身分失敗(靜默):{}", error);
      });
}

}  // namespace kestrano::app
