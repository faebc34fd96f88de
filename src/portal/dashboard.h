#pragma once
#include "portal/form_filler.h"
#include "portal/palms_parse.h"
#include "portal/session.h"

namespace kestrano::portal {

// The member dashboard: loading it, its period tabs and its activity figures.
class Dashboard {
 public:
  explicit Dashboard(Session& session) : session_(session), forms_(session) {}

  // Loads the dashboard unless the browser already shows it.
  void go_to_dashboard();
  // The figures of the last `months` (6 or 12) months; empty without a browser, without a
  // confirmed period or when nothing reads. Never throws.
  PalmsFigures fetch_palms_stats(int months = 6);
  // The period's tab is active and its cards have loaded (clicking the tab when needed).
  bool ensure_dashboard_period(int months);
  bool ensure_dashboard_period_6m();
  PalmsFigures parse_palms_dom();

 private:
  std::optional<Element> period_tab(int months);
  bool period_selected(int months);

  Session& session_;
  FormFiller forms_;
};

}  // namespace kestrano::portal
