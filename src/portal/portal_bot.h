/*
 * Puts one browser session and the page flows over it behind the portal client interface. Most
 * calls are passed straight to the part that does the work. The flows are built on the same
 * session, which also holds the configuration, so what one of them does to the browser is what the
 * next one finds. Credentials are set and the session opened before the page operations, and
 * close() ends the run. The chapter member lookup crosses parts: a referral or one-to-one form is
 * opened first, and the directory then reads from it.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "portal/dashboard.h"
#include "portal/member_directory.h"
#include "portal/one_to_one_batch.h"
#include "portal/referral_batch.h"
#include "portal/portal_client.h"
#include "portal/session.h"
#include "portal/thank_you_submission.h"
#include "portal/tracking_sheet.h"

namespace kestrano::portal {

// The portal client on Chrome: a session and the page flows that work through it. One
// instance is one run of thank-you notes (a row's amount is never pressed twice in it).
class PortalBot : public PortalClient {
 public:
  // Members are initialised in the order of their declaration below, whatever the order here. The
  // session must come first because the others take it, and the directory after both batches
  // because it takes their forms.
  explicit PortalBot(ConfigMap config,
                     std::shared_ptr<const core::Clock> clock = core::system_clock())
      : session_(std::move(config), std::move(clock)),
        sheet_(session_),
        thank_you_(session_),
        dashboard_(session_),
        referral_(session_),
        one_to_one_(session_),
        directory_(session_, referral_.form(), one_to_one_.form()) {}

  void set_credentials(const std::string& email, const std::string& password) override {
    session_.set_credentials(email, password);
  }
  SessionOpening open_session() override { return session_.open_session(); }
  void refresh_settings(const ConfigMap& settings) override {
    // The merged map is complete before it is assigned, so the old configuration can be read and
    // replaced in one statement.
    session_.config() = settings_keeping_login(session_.config(), settings);
  }
  bool is_on_tracking_sheet() override { return sheet_.is_on_tracking_sheet(); }
  Outcome enter_tracking_sheet() override {
    if (sheet_.is_on_tracking_sheet()) return Outcome::success();
    return sheet_.enter_tracking_sheet();
  }
  std::vector<TrackingRow> fetch_pending() override { return sheet_.fetch_pending(); }
  PalmsFigures fetch_palms_stats(int months) override {
    return dashboard_.fetch_palms_stats(months);
  }
  SubmitResult submit_one(const TrackingRow& row, const ThankYouOverrides& overrides,
                          const SubmitOptions& options) override {
    return thank_you_.submit_one(row, overrides, options);
  }
  BatchResult create_referral_batch(const nlohmann::json& items, const BatchProgress& progress,
                                    const BatchOptions& options) override {
    return referral_.create_referral_batch(items, progress, options);
  }
  BatchResult create_one2one_batch(const nlohmann::json& items, const BatchProgress& progress,
                                   const BatchOptions& options) override {
    return one_to_one_.create_one2one_batch(items, progress, options);
  }
  std::vector<CrossChapterResult> search_cross_chapter_members(
      const std::string& last_name, const std::string& first_name, const std::string& company,
      const std::string& source) override;
  std::vector<std::string> fetch_chapter_members(const std::string& form) override;
  nlohmann::json extract_bni_identity() override { return directory_.extract_bni_identity(); }
  void close() override { session_.close(); }

  // These accessors return the live parts, not copies, so a reference is valid only as long as
  // this object.
  Session& session() { return session_; }
  TrackingSheet& sheet() { return sheet_; }
  ThankYouSubmission& thank_you() { return thank_you_; }
  Dashboard& dashboard() { return dashboard_; }
  ReferralBatch& referrals() { return referral_; }
  OneToOneBatch& one_to_ones() { return one_to_one_; }
  MemberDirectory& directory() { return directory_; }

 private:
  Session session_;
  TrackingSheet sheet_;
  ThankYouSubmission thank_you_;
  Dashboard dashboard_;
  ReferralBatch referral_;
  OneToOneBatch one_to_one_;
  MemberDirectory directory_;
};

}  // namespace kestrano::portal
