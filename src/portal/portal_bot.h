#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "portal/dashboard.h"
#include "portal/portal_client.h"
#include "portal/session.h"
#include "portal/thank_you_submission.h"
#include "portal/tracking_sheet.h"

namespace kestrano::portal {

// The portal client on Chrome: a session and the page flows that work through it. One
// instance is one run of thank-you notes (a row's amount is never pressed twice in it).
class PortalBot : public PortalClient {
 public:
  explicit PortalBot(ConfigMap config,
                     std::shared_ptr<const core::Clock> clock = core::system_clock())
      : session_(std::move(config), std::move(clock)),
        sheet_(session_),
        thank_you_(session_),
        dashboard_(session_) {}

  void set_credentials(const std::string& email, const std::string& password) override {
    session_.set_credentials(email, password);
  }
  SessionOpening open_session() override { return session_.open_session(); }
  Outcome enter_tracking_sheet() override {
    if (sheet_.is_on_tracking_sheet()) return Outcome::success();
    return sheet_.enter_tracking_sheet();
  }
  std::vector<TrackingRow> fetch_pending() override { return sheet_.fetch_pending(); }
  PalmsFigures fetch_palms_stats(int months) override {
    return dashboard_.fetch_palms_stats(months);
  }
  SubmitResult submit_one(const TrackingRow& row, const ThankYouOverrides& overrides) override {
    return thank_you_.submit_one(row, overrides);
  }
  void close() override { session_.close(); }

  Session& session() { return session_; }
  TrackingSheet& sheet() { return sheet_; }
  ThankYouSubmission& thank_you() { return thank_you_; }
  Dashboard& dashboard() { return dashboard_; }

 private:
  Session session_;
  TrackingSheet sheet_;
  ThankYouSubmission thank_you_;
  Dashboard dashboard_;
};

}  // namespace kestrano::portal
