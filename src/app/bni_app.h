#pragma once
// The main window: it owns the settings, the background work, the portal service, the screens
// and the phone remote, and it is the host through which the screens reach them.
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/page_host.h"
#include "app/portal_service.h"
#include "app/run_guard.h"

class QWidget;

namespace kestrano::app {

class BackgroundMode;
class IdentityStep;
class PracticeSimulator;
class Navigator;
class RemoteControl;
class ScheduleRunner;
class ScrollableFrame;
class Settings;
class TaskRunner;
class UpdateFlow;
class WindowWorkspaces;

struct WindowGeometry {
  int x, y, width, height;
};
// Main window placement for a screen of the given size (0 x 0: unknown, 1440 x 900 assumed).
WindowGeometry main_window_geometry(int screen_width, int screen_height);

struct BNIAppOptions {
  // The quiet update check at start; tests and the gallery turn it off.
  bool check_updates_at_start = true;
  // Practice mode: the portal is this simulator; nothing reaches the relay or the vendor's
  // services, and every screen says so.
  PracticeSimulator* practice = nullptr;
};

// What the window does with the outside world; tests answer boxes and catch browser openings.
struct DesktopSeams {
  std::function<BoxAnswer(BoxKind, const std::string&, const std::string&)> show_box;
  // Opens a URL in the system browser; false when it could not.
  std::function<bool(const std::string&)> open_browser;
  // In place of the one-click update check of the links bar.
  std::function<void()> check_for_update;
};

// The real portal client (Chrome) for each sign-in.
PortalService::ClientFactory portal_client_factory();

class BNIApp : public QObject, private PageHost {
  Q_OBJECT

 public:
  BNIApp(QWidget* root, std::filesystem::path config_path,
         PortalService::ClientFactory factory = {}, BNIAppOptions options = {});
  ~BNIApp() override;

  PageHost& host() { return *this; }
  Settings& settings() override { return *settings_; }
  PortalService& portal() override { return *portal_; }
  TaskRunner& tasks() override { return *tasks_; }
  RemoteControl& remote() override { return *remote_; }
  ScheduleRunner& schedules() override { return *schedules_; }
  BackgroundMode& background() override { return *background_; }
  PracticeSimulator* practice() override { return practice_; }
  Navigator& pages() { return *pages_; }
  UpdateFlow& updates() { return *updates_; }
  IdentityStep& identity() { return *identity_; }
  DesktopSeams& seams() { return seams_; }
  RunGuard& runs() { return runs_; }
  // Stops the phone agent, every run before its next item, and Chrome; then quits.
  void shutdown();
  // Re-fits labels that shorten with the window's width (after a resize or a language switch).
  void adapt_labels();
  // Puts a background mode in place (the window's own at start; tests bring fakes) and starts
  // it from the settings.
  void use_background(std::unique_ptr<BackgroundMode> mode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // PageHost.
  BoxAnswer show_box(BoxKind kind, const std::string& title, const std::string& message) override;
  ShellState& state() override { return state_; }
  void show_page(QWidget* page) override;
  void show_dashboard() override;
  void show_sign_in() override;
  bool open_workspace(const std::string& key) override;
  bool has_workspace(const std::string& key) const override;
  void select_main_tab(const std::string& key) override;
  void show_setup_wizard(bool force) override;
  void logout() override;
  void open_url(const std::string& url) override;
  std::string localized_site_url(const std::string& url) const override;
  void open_help_page(const std::string& fragment) override;
  void check_for_update() override;
  void choose_language(const std::string& display_name) override;
  QWidget* window() override { return root_; }
  void bring_window_to_front() override;
  void track_run(const std::shared_ptr<BatchRun>& run) override;

  void apply_geometry_();
  void connect_portal_();
  void after_sign_in_(const QString& note);

  QWidget* root_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<TaskRunner> tasks_;
  std::unique_ptr<PortalService> portal_;
  std::unique_ptr<RemoteControl> remote_;
  std::unique_ptr<UpdateFlow> updates_;
  std::unique_ptr<IdentityStep> identity_;
  std::unique_ptr<Navigator> pages_;
  std::unique_ptr<WindowWorkspaces> workspaces_;
  std::unique_ptr<ScheduleRunner> schedules_;
  std::unique_ptr<BackgroundMode> background_;
  ScrollableFrame* scroll_ = nullptr;
  PracticeSimulator* practice_ = nullptr;
  QTimer* adapt_timer_ = nullptr;
  DesktopSeams seams_;
  ShellState state_;
  RunGuard runs_;
  bool shut_down_ = false;
};

}  // namespace kestrano::app
