#include "app/identity_step.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/portal_service.h"
#include "app/settings.h"
#include "core/logging.h"
#include "scoring/scoring_tables.h"

namespace kestrano::app {
namespace {

// The identity lines go to the console as well as the log: a member starting the program from a
// terminal sees why the traffic tab knows (or does not know) their chapter.
void say(const std::string& line) {
  logging::get(logging::GUI)->info("{}", line);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

IdentityStep::IdentityStep(Settings& settings, PortalService& portal, QObject* parent)
    : QObject(parent), settings_(settings), portal_(portal) {}

void IdentityStep::register_bni_identity_async() {
  if (!portal_.signed_in()) return;
  const std::string email = settings_.session_email();
  auto settings = std::make_shared<ConfigMap>(settings_.snapshot());
  IdentityReader reader = read_bni_identity;
  portal_.run(
      [settings, email, reader](portal::PortalClient& client) {
        return register_identity(client, *settings, email, reader);
      },
      this, [this, email](const IdentityOutcome& outcome) { take_answer_(outcome, email); },
      [](const TaskError& error) { say("[bni-identity] 註冊 BNI 身分失敗(靜默):" + error.message); });
}

void IdentityStep::take_answer_(const IdentityOutcome& outcome, const std::string& email) {
  if (!outcome.ok) {
    say("[bni-identity] 註冊 BNI 身分失敗(靜默):" + outcome.note);
    return;
  }
  try {
    const auto answer = nlohmann::json::parse(outcome.response_body);
    const std::string version = answer.value("scoring_version", "");
    const ConfigMap stored = settings_.traffic_light();
    const std::string current = stored.is_object() && stored.contains("scoring_version") &&
                                        stored["scoring_version"].is_string()
                                    ? stored["scoring_version"].get<std::string>()
                                    : std::string();
    // Stored whether or not the traffic tab is shown; only for the member still signed in.
    if (scoring::is_scoring_version(version) && version != current &&
        user_key_for(email) == settings_.user_key()) {
      settings_.set_scoring_version(version);
      emit scoring_version_changed(QString::fromStdString(version), QString::fromStdString(email));
    }
  } catch (const std::exception&) {
    // An answer without a readable version changes nothing.
  }
  say("[bni-identity] 已註冊 BNI 身分:" + outcome.identity.name + " / " + outcome.identity.chapter);
}

}  // namespace kestrano::app
