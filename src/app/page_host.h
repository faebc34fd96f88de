#pragma once
// What a page may ask of the window: boxes, settings, the portal and background work, and
// navigation. Pages hold a PageHost&, never the window itself.
#include <memory>
#include <string>
#include <vector>

#include "app/localize.h"
#include "portal/cross_chapter_match.h"

class QWidget;

namespace kestrano::app {

class BackgroundMode;
class PortalService;
class PracticeSimulator;
class RemoteControl;
class ScheduleRunner;
class Settings;
class TaskRunner;
struct BatchRun;

// The cross-chapter search both workspaces share: its texts and its latest results.
struct CrossSearchState {
  std::string last_name, first_name, company;
  std::vector<portal::CrossChapterResult> results;
};

// What the window remembers across its screens.
struct ShellState {
  // The setup wizard was offered (or must not be) in this run.
  bool wizard_offered = false;
  // Clock seconds of the traffic tab's last fetch, which throttles its own fetches.
  double last_traffic_fetch = -1e18;
  // A remembering failure of the last sign-in, shown once on the dashboard.
  std::string sign_in_note;
  CrossSearchState cross_search;
};

class PageHost {
 public:
  virtual ~PageHost() = default;

  // Message boxes (tests answer them instead of a member).
  virtual BoxAnswer show_box(BoxKind kind, const std::string& title,
                             const std::string& message) = 0;
  virtual Settings& settings() = 0;
  virtual PortalService& portal() = 0;
  virtual TaskRunner& tasks() = 0;
  virtual RemoteControl& remote() = 0;
  virtual ScheduleRunner& schedules() = 0;
  virtual BackgroundMode& background() = 0;
  // The practice run's simulator; null in a real run.
  virtual PracticeSimulator* practice() = 0;
  virtual ShellState& state() = 0;

  // Navigation: `page` becomes the window's content (the window owns it from then on).
  virtual void show_page(QWidget* page) = 0;
  virtual void show_dashboard() = 0;
  virtual void show_sign_in() = 0;
  // Opens a task workspace ("thank_you", "referral", "one_to_one"); false when it has none.
  virtual bool open_workspace(const std::string& key) = 0;
  virtual bool has_workspace(const std::string& key) const = 0;
  // A tab of the dashboard ("home", "traffic", "automation", "help").
  virtual void select_main_tab(const std::string& key) = 0;
  // The setup wizard: once per member unless `force`.
  virtual void show_setup_wizard(bool force) = 0;
  virtual void logout() = 0;

  // The system browser; a vendor guide page gets the current language.
  virtual void open_url(const std::string& url) = 0;
  virtual std::string localized_site_url(const std::string& url) const = 0;
  virtual void open_help_page(const std::string& fragment) = 0;
  // The member's own update check ("檢查更新").
  virtual void check_for_update() = 0;
  virtual void choose_language(const std::string& display_name) = 0;
  // The main window: the parent of dialogs.
  virtual QWidget* window() = 0;
  // After portal work that brought Chrome forward.
  virtual void bring_window_to_front() = 0;
  // A run that closing the window must ask about and stop before its next item.
  virtual void track_run(const std::shared_ptr<BatchRun>& run) = 0;
};

}  // namespace kestrano::app
