#pragma once
// The portal's one-to-one form: opening it, filling one meeting, reading back and confirming.
#include <nlohmann/json.hpp>
#include <string>

#include "portal/dashboard.h"
#include "portal/form_filler.h"
#include "portal/outcome.h"
#include "portal/session.h"

namespace kestrano::portal {

// The values a one-to-one sends (location, topic, date with today for an empty date).
nlohmann::json one_to_one_values(const nlohmann::json& item, const std::string& today);

class OneToOneForm {
 public:
  explicit OneToOneForm(Session& session)
      : session_(session), forms_(session), dashboard_(session) {}

  bool ensure_121_modal(double manual_timeout = 30);
  bool is_121_modal_open();
  bool open_121_modal();
  // Fills and verifies every field; `chosen_member` receives the match text the "會面" list
  // shows right after the selection (empty when none was made).
  Outcome fill_121_form(const nlohmann::json& item, bool skip_meet_with = false,
                        std::string* chosen_member = nullptr);
  // `had_values`: location or topic was filled before the press, so an emptied form can only
  // mean the portal took the record.
  Outcome wait_after_121_submit(bool is_last, bool had_values, double timeout = 10);
  std::string visible_121_form_errors();

  FormFiller& forms() { return forms_; }
  Dashboard& dashboard() { return dashboard_; }

 private:
  std::optional<Element> date_input();
  Session& session_;
  FormFiller forms_;
  Dashboard dashboard_;
};

}  // namespace kestrano::portal
