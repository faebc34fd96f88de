#pragma once
// Results of portal steps that carry their own reason, so that no caller reads a reason left
// behind by an earlier step.
#include <optional>
#include <string>
#include <utility>

namespace kestrano::portal {

struct Outcome {
  bool ok = false;
  std::string reason;  // the member-facing reason of a failure; empty on success

  static Outcome success() { return {true, {}}; }
  static Outcome failure(std::string why) { return {false, std::move(why)}; }
};

// One thank-you row. `already_done`: the portal showed the row done and nothing was pressed
// (ok, with ALREADY_DONE_REASON as the reason); otherwise the reason is empty on success.
struct SubmitResult {
  bool ok = false;
  std::string reason;
  bool already_done = false;
  std::optional<long long> planned_amount;  // the amount a dry run decided
};

// One sign-in attempt. `stage` names where it stopped ("browser" or "login"); empty on success.
struct SessionOpening {
  bool ok = false;
  std::string stage;
  std::string reason;         // why the sign-in was refused, when the portal said
  std::string browser_error;  // why the browser did not start
};

}  // namespace kestrano::portal
