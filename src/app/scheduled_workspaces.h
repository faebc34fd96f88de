#pragma once
// What a schedule entry asks of the task workspaces: the window opens and fills them; tests
// record the calls.
#include <string>
#include <vector>

#include "automation/schedule_entry.h"

namespace kestrano::app {

class ScheduledWorkspaces {
 public:
  virtual ~ScheduledWorkspaces() = default;
  // The thank-you choice page, then (a moment later) its automatic run.
  virtual void open_thank_you() = 0;
  virtual void start_thank_you_full_auto() = 0;
  virtual void open_referral() = 0;
  // Ticks exactly these members and partners and selects the template (none when empty).
  // Throws a readable error when the workspace is gone.
  virtual void fill_referral(const std::vector<std::string>& members,
                             const std::vector<automation::PartnerKey>& partners,
                             const std::string& template_label) = 0;
  virtual void open_one_to_one() = 0;
  // Ticks exactly these members; selects and applies the topic when not empty.
  virtual void fill_one_to_one(const std::vector<std::string>& members,
                               const std::string& topic_label) = 0;
  // The workspace's own batch: its checks and its confirmation come first.
  virtual void submit_one_to_one() = 0;
};

}  // namespace kestrano::app
