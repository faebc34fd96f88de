#pragma once
// The loop the referral and one-to-one batches share: the form opened once, each item run once
// in order with its single press and a progress report; an error that escapes an item fails it
// and marks the rest as not run, because its press may already have happened.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "portal/batch_press.h"
#include "portal/batch_result.h"
#include "portal/form_filler.h"
#include "portal/outcome.h"
#include "portal/press_journal.h"
#include "portal/session.h"

namespace kestrano::portal {

// One item while it runs.
struct BatchItem {
  const nlohmann::json& item;
  int position;
  bool last;
  ItemPress press;
};

struct BatchPlan {
  std::string kind;   // "referral" or "one_to_one": the journal's kind and the form's source
  std::string label;  // an item's name in the log: "引薦" or "一對一"
  std::string not_open_reason;
  std::function<bool()> open_form;     // opens it when needed; true when open
  std::function<bool()> is_form_open;  // a look, nothing more
  // The values an item sends, for its journal key.
  std::function<nlohmann::json(const nlohmann::json& item)> journal_values;
  std::function<Outcome(BatchItem& run)> run_item;
  // Called with each outcome before it is reported; may be empty.
  std::function<void(int position, const Outcome& outcome)> after_item;
  std::function<void(int ok, int failed)> summary;
};

BatchResult run_batch(Session& session, FormFiller& forms, PressJournal& journal,
                      const BatchPlan& plan, const nlohmann::json& items,
                      const BatchProgress& progress, const BatchOptions& options);

}  // namespace kestrano::portal
