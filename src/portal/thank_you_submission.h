#pragma once
#include <optional>
#include <random>
#include <set>
#include <string>

#include "portal/form_filler.h"
#include "portal/outcome.h"
#include "portal/session.h"
#include "portal/thank_you_forms.h"
#include "portal/thank_you_settings.h"
#include "portal/tracking_row.h"
#include "portal/tracking_sheet.h"

namespace kestrano::portal {

// What one row's sending knows; it lives only while that row is sent.
struct ThankYouRow {
  std::string tracking_id;
  std::string note;         // the thank-you text of this row
  ThankYouChoices choices;  // business type, referral type and comment of the amount form
  bool dry_run = false;
  std::optional<long long> forced_amount;
  std::optional<long long> amount_from_name;
  std::optional<long long> amount_for_stage2;  // read from the private notes
  // The amount submit was pressed without a confirmed close: never sent again automatically.
  bool submission_uncertain = false;
  std::optional<long long> planned_amount;  // what a dry run decided
};

// Thank-you notes (TYFCB) for tracking rows, through the status form (Stage 1) and the amount
// form (Stage 2), with retries that never send an amount twice. One instance is one run: it
// remembers the rows whose amount submit it pressed.
class ThankYouSubmission {
 public:
  explicit ThankYouSubmission(Session& session)
      : session_(session), sheet_(session), forms_(session), modals_(session, sheet_) {}

  // A row the portal already shows as done is pressed on no more: ok, already_done, with
  // ALREADY_DONE_REASON as the reason. Otherwise the reason is empty on success.
  SubmitResult submit_one(const TrackingRow& row, const ThankYouOverrides& overrides = {},
                          const SubmitOptions& options = {});
  Outcome process_one_referral(const TrackingRow& row, ThankYouRow& state);
  Outcome attempt_submit(const TrackingRow& row, ThankYouRow& state);
  Outcome stage1_status_and_notes(const std::string& tracking_id, ThankYouRow& state);
  Outcome stage2_tyfcb_modal(const std::string& name, ThankYouRow& state);
  // The amount to send, by the rules of choose_thank_you_amount; logs which rule chose it.
  long long get_thank_you_amount(const ThankYouRow& state);
  // A dry run reads and decides, never presses a business submit.
  Outcome dry_run_row(const TrackingRow& row, ThankYouRow& state);
  // Whether this run already pressed the amount submit of the row.
  bool stage2_pressed(const std::string& tracking_id) const {
    return stage2_pressed_.count(tracking_id) > 0;
  }

  TrackingSheet& sheet() { return sheet_; }
  ThankYouForms& modals() { return modals_; }

 private:
  // The fresh state of the row handed in, when it can be found.
  TrackingRow current_row(const TrackingRow& row);
  // One retry after `failed`; `stop` ends the retries (the result is then final).
  Outcome retry(const TrackingRow& row, ThankYouRow& state, Outcome failed, int attempt,
                bool& stop);
  std::string unexplained_failure();
  Outcome repair_path(const TrackingRow& row);
  // ---- Stage steps (thank_you_stages.cpp) ----
  Outcome select_got_business();
  void stage1_notes_amount(ThankYouRow& state);
  void stage2_notes_amount(ThankYouRow& state);
  Outcome write_private_notes(const std::string& note);
  Outcome fill_amount(const ThankYouRow& state, std::optional<Element>& field, long long& amount);
  Outcome choose_types(const ThankYouChoices& choices);
  void fill_comment(const ThankYouRow& state);
  Outcome press_amount_submit(const std::string& name, ThankYouRow& state, const Element& field,
                              long long amount);

  Session& session_;
  TrackingSheet sheet_;
  FormFiller forms_;
  ThankYouForms modals_;
  // Tracking ids whose Stage 2 submit was pressed in this run: never pressed again.
  std::set<std::string> stage2_pressed_;
  std::mt19937_64 amount_rng_{std::random_device{}()};
};

}  // namespace kestrano::portal
