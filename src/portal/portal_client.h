#pragma once
// The portal as the desktop program, the remote agent and kestrano-cli use it: one signed-in
// browser session and the operations they run on it.
#include <memory>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "portal/batch_result.h"
#include "portal/cross_chapter_match.h"
#include "portal/outcome.h"
#include "portal/palms_parse.h"
#include "portal/thank_you_settings.h"
#include "portal/tracking_row.h"

namespace kestrano::portal {

// Life cycle: set_credentials -> open_session -> operations -> close. Not thread-safe.
class PortalClient {
 public:
  virtual ~PortalClient() = default;
  virtual void set_credentials(const std::string& email, const std::string& password) = 0;
  // Starts the browser and signs in; a failed attempt leaves no browser open.
  virtual SessionOpening open_session() = 0;
  // Takes `settings` for the operations that follow; the sign-in (the `login` section) stays
  // the client's own.
  virtual void refresh_settings(const ConfigMap& settings) = 0;
  // True when the browser already shows the referral tracking sheet.
  virtual bool is_on_tracking_sheet() = 0;
  // Opens the referral tracking sheet unless the browser already shows it.
  virtual Outcome enter_tracking_sheet() = 0;
  // The rows that still need action. Portal failures (a stale list, a lost sign-in) are thrown.
  virtual std::vector<TrackingRow> fetch_pending() = 0;
  // Metric key -> figure of the dashboard's last `months` months; empty when nothing reads.
  virtual PalmsFigures fetch_palms_stats(int months) = 0;
  // One row's thank-you; the overrides win over the settings for this row only.
  virtual SubmitResult submit_one(const TrackingRow& row, const ThankYouOverrides& overrides,
                                  const SubmitOptions& options) = 0;
  // Referral slips and one-to-ones: one result per item, in order (Never throws for portal
  // trouble.)
  virtual BatchResult create_referral_batch(const nlohmann::json& items,
                                            const BatchProgress& progress,
                                            const BatchOptions& options) = 0;
  virtual BatchResult create_one2one_batch(const nlohmann::json& items,
                                           const BatchProgress& progress,
                                           const BatchOptions& options) = 0;
  // Members of other chapters, searched in the "referral" or "one_to_one" form. Throws
  // std::runtime_error with the member's message when the search cannot run.
  virtual std::vector<CrossChapterResult> search_cross_chapter_members(
      const std::string& last_name, const std::string& first_name, const std::string& company,
      const std::string& source) = 0;
  // The chapter's member names from the "referral" or "one_to_one" form (opened when needed);
  // empty when the list does not read.
  virtual std::vector<std::string> fetch_chapter_members(const std::string& form) = 0;
  // {"name", "chapter"} from the dashboard; empty when it did not load.
  virtual nlohmann::json extract_bni_identity() = 0;
  // Closes the browser; never throws.
  virtual void close() = 0;
};

// `settings` with the `login` section of `own` (or none, when `own` has none): a client's copy
// after a refresh, so new settings never change whose account is signed in.
ConfigMap settings_keeping_login(const ConfigMap& own, const ConfigMap& settings);

// The real portal in Chrome, on its own copy of `config`.
std::unique_ptr<PortalClient> make_portal_client(ConfigMap config);

}  // namespace kestrano::portal
