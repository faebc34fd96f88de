#pragma once
// A scripted stand-in for the browser session of the portal jobs: it records what the
// executor asked of it and answers what the test set up.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "remote/portal_session.h"

namespace kestrano::remote::testing {

struct FakePortal {
  // Script.
  bool sign_in_ok = true;
  std::string failed_stage = "login";
  bool sheet_ok = true;
  Json pending_rows = Json::array();
  Json stats = Json::object();
  // Answers one submit; sets `reason` on failure. Default: every row succeeds.
  std::function<bool(const portal::TrackingRow&, std::string& reason)> submit;
  std::function<void()> fetch_throws;
  // Answers one batch ("referral" or "one_to_one"); may throw. Default: every item succeeds.
  std::function<portal::BatchResult(const std::string& kind, const Json& items)> batch;

  // What happened.
  int sessions = 0;
  int closed = 0;
  std::vector<Json> configs;  // each session's configuration when it was made
  std::string email;
  std::string password;
  std::vector<std::string> calls;
  std::vector<std::pair<portal::TrackingRow, portal::ThankYouOverrides>> submitted;
  std::vector<std::pair<std::string, Json>> batches;  // (kind, items) as handed over

  PortalSessionFactory factory();
};

class FakeSession : public PortalSession {
 public:
  FakeSession(FakePortal& fake, ConfigMap& config) : fake_(fake), config_(config) {}
  ~FakeSession() override {
    if (!closed_) fake_.calls.push_back("destroyed without close");
  }
  void set_credentials(const std::string& email, const std::string& password) override {
    // A session over the job's copy: the account goes into the configuration it was made over.
    config_["login"]["email"] = email;
    config_["login"]["password"] = password;
    fake_.email = email;
    fake_.password = password;
  }
  portal::SessionOpening open_session() override {
    fake_.calls.push_back("open_session");
    return {fake_.sign_in_ok, fake_.sign_in_ok ? "" : fake_.failed_stage, "", ""};
  }
  portal::Outcome enter_tracking_sheet() override {
    fake_.calls.push_back("enter_tracking_sheet");
    return {fake_.sheet_ok, ""};
  }
  Json fetch_pending() override {
    fake_.calls.push_back("fetch_pending");
    if (fake_.fetch_throws) fake_.fetch_throws();
    return fake_.pending_rows;
  }
  Json fetch_palms_stats(int months) override {
    fake_.calls.push_back("fetch_palms_stats " + std::to_string(months));
    return fake_.stats;
  }
  portal::SubmitResult submit_one(const portal::TrackingRow& row,
                                  const portal::ThankYouOverrides& overrides,
                                  const portal::SubmitOptions&) override {
    fake_.submitted.emplace_back(row, overrides);
    std::string reason;
    const bool ok = fake_.submit ? fake_.submit(row, reason) : true;
    return {ok, reason, ok && reason == portal::ALREADY_DONE_REASON, std::nullopt};
  }
  portal::BatchResult create_referral_batch(const Json& items) override {
    return run_batch("referral", items);
  }
  portal::BatchResult create_one2one_batch(const Json& items) override {
    return run_batch("one_to_one", items);
  }
  void close() override {
    closed_ = true;
    ++fake_.closed;
    fake_.calls.push_back("close");
  }

 private:
  portal::BatchResult run_batch(const std::string& kind, const Json& items) {
    fake_.calls.push_back(kind + " batch");
    fake_.batches.emplace_back(kind, items);
    if (fake_.batch) return fake_.batch(kind, items);
    portal::BatchResult all_ok;
    for (const Json& item : items) all_ok.push_back({item, true, ""});
    return all_ok;
  }

  FakePortal& fake_;
  ConfigMap& config_;
  bool closed_ = false;
};

inline PortalSessionFactory FakePortal::factory() {
  return [this](ConfigMap& config) -> std::unique_ptr<PortalSession> {
    ++sessions;
    configs.push_back(config);
    return std::make_unique<FakeSession>(*this, config);
  };
}

}  // namespace kestrano::remote::testing
