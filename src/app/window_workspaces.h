#pragma once
// The schedule clock's way into the window's workspaces: each step opens or finds the page on
// screen; a page that is no longer shown is an error the clock reports.
#include "app/scheduled_workspaces.h"

namespace kestrano::app {

class Navigator;

class WindowWorkspaces : public ScheduledWorkspaces {
 public:
  explicit WindowWorkspaces(Navigator& pages) : pages_(pages) {}

  void open_thank_you() override;
  void start_thank_you_full_auto() override;
  void open_referral() override;
  void fill_referral(const std::vector<std::string>& members,
                     const std::vector<automation::PartnerKey>& partners,
                     const std::string& template_label) override;
  void open_one_to_one() override;
  void fill_one_to_one(const std::vector<std::string>& members,
                       const std::string& topic_label) override;
  void submit_one_to_one() override;

 private:
  Navigator& pages_;
};

}  // namespace kestrano::app
