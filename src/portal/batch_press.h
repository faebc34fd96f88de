#pragma once
// The one press of an item's business submit: refused when the journal shows the same item
// pressed lately, written to the journal before the click and after the outcome, never
// repeated, and skipped in a dry run.
#include <functional>
#include <string>

#include "portal/batch_result.h"
#include "portal/form_filler.h"
#include "portal/outcome.h"
#include "portal/press_journal.h"
#include "portal/session.h"

namespace kestrano::portal {

class ItemPress {
 public:
  ItemPress(Session& session, FormFiller& forms, PressJournal& journal,
            const BatchOptions& options, std::string kind, std::string key)
      : session_(session),
        forms_(forms),
        journal_(journal),
        options_(options),
        kind_(std::move(kind)),
        key_(std::move(key)) {}

  // The journal's reason to send nothing; empty when the item may go.
  std::string refusal() const;
  // Clicks `button` once and confirms with `confirm`; a second call fails without a click.
  Outcome press(const std::string& button, const std::function<Outcome()>& confirm);
  bool pressed() const { return pressed_; }

 private:
  void note(const std::string& state);

  Session& session_;
  FormFiller& forms_;
  PressJournal& journal_;
  const BatchOptions& options_;
  std::string kind_, key_;
  bool pressed_ = false;
};

// The account e-mail of the session's settings.
std::string session_email(const Session& session);
// Today as DD/MM/YYYY, local time on the session's clock.
std::string local_today(const Session& session);
// Runs `report`, swallowing what it throws: a progress listener never stops a batch.
void report_progress(const BatchProgress& progress, int position, const std::string& to_member,
                     bool ok, const std::string& reason);

}  // namespace kestrano::portal
