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
  // `marker`: the selector of the form's marker input, which tells its dialog apart.
  ItemPress(Session& session, FormFiller& forms, PressJournal& journal,
            const BatchOptions& options, std::string kind, std::string key, std::string marker)
      : session_(session),
        forms_(forms),
        journal_(journal),
        options_(options),
        kind_(std::move(kind)),
        key_(std::move(key)),
        marker_(std::move(marker)) {}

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
  std::string kind_, key_, marker_;
  bool pressed_ = false;
};

// Clicks the visible, enabled button labelled `text` inside the visible dialog that holds the
// form's marker input. The dashboard behind the form has "提交" buttons of its own, so a search
// of the whole page could press a card instead of the form.
bool click_form_button(Session& session, FormFiller& forms, const std::string& marker,
                       const std::string& text);
// Waits at most `timeout_s` until nothing covers the form that holds `marker` (the portal lays a
// loading overlay over it after "提交並新建"): a click on a covered drop-down opens nothing.
// True when the form is clear or not open.
bool wait_form_clear(Session& session, const std::string& marker, double timeout_s = 8);
// The account e-mail of the session's settings.
std::string session_email(const Session& session);
// Today as DD/MM/YYYY, local time on the session's clock.
std::string local_today(const Session& session);
// Runs `report`, swallowing what it throws: a progress listener never stops a batch.
void report_progress(const BatchProgress& progress, int position, const std::string& to_member,
                     bool ok, const std::string& reason);

}  // namespace kestrano::portal
