#pragma once
// The runs on the window's panels that closing the window must ask about: a yes stops each of
// them before its next item (never between a submit and its confirmation).
#include <memory>
#include <vector>

namespace kestrano::app {

class PageHost;
struct BatchRun;

class RunGuard {
 public:
  void track(const std::shared_ptr<BatchRun>& run);
  bool running() const;
  // Asks when a run is in progress; true when the window may close (the runs then stop).
  bool confirm_close(PageHost& host);
  void stop_all();

 private:
  std::vector<std::shared_ptr<BatchRun>> runs_;
};

}  // namespace kestrano::app
