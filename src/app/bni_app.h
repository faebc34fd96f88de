#pragma once
// The window controller: owns the main window and everything shown in it, the settings map and
// the signed-in portal session. Every field lives on the GUI thread.
#include <QObject>
#include <QPointer>
#include <any>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/identity_registration.h"
#include "app/localize.h"
#include "app/portal_lane.h"
#include "app/traffic_light.h"
#include "app/portal_session.h"
#include "core/clock.h"
#include "core/config_store.h"
#include "i18n/translator.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

namespace kestrano::app {

class RemoteControl;
class ScrollableFrame;
class ThankYouWorkspace;

using Worker = std::function<std::any()>;
using DoneCallback = std::function<void(std::any)>;
using ErrorCallback = std::function<void(const std::string& error, const std::string& trace)>;
// A worker that drives the signed-in bot; runs on the portal lane.
using PortalWorker = std::function<std::any(PortalSession& session)>;

struct WindowGeometry {
  int x, y, width, height;
};
// Main window placement for a screen of the given size (0 x 0: unknown, 1440 x 900 assumed).
WindowGeometry main_window_geometry(int screen_width, int screen_height);

inline constexpr const char* DESKTOP_GUIDE_PATH = "/tools/bni/kestrano/desktop-guide.php";
inline constexpr const char* DOWNLOAD_PATH = "/tools/bni/kestrano/download.php";

struct BNIAppOptions {
  // The quiet update check at start; tests and the gallery turn it off.
  bool check_updates_at_start = true;
};

class BNIApp : public QObject {
 public:
  BNIApp(QWidget* root, std::filesystem::path config_path,
         std::shared_ptr<SessionOpener> opener = nullptr, BNIAppOptions options = {});
  ~BNIApp() override;

  // State shared with the other screens, the schedules and the tests.
  QWidget* root;
  ConfigStore store;
  ConfigMap& config() { return store.config(); }
  std::shared_ptr<PortalSession> bot;
  bool auto_login_in_progress = false;
  int active_task_count = 0;
  double chrome_opened_at = 0;
  // The current screen's content area; screens build into it after clear().
  QWidget* container = nullptr;
  // Set once the setup wizard was offered (or must not be) in this run.
  bool wizard_offered = false;

  // Message boxes go through here so that tests can answer them.
  std::function<BoxAnswer(BoxKind, const std::string&, const std::string&)> show_box;
  // Workspaces opened by the task cards ("thank_you", "referral", "one_to_one"); a card's main
  // button stays disabled while its workspace has no opener.
  std::map<std::string, std::function<void()>> workspace_openers;
  // The one-click update check of the links bar; the link is shown only when set.
  std::function<void()> on_check_update;
  // Opens a URL in the system browser; returns false when it could not.
  std::function<bool(const std::string&)> open_browser;
  // Time of the idle watch, the update check and the traffic-light throttle; tests move it
  // instead of waiting.
  std::shared_ptr<const core::Clock> clock = core::system_clock();
  // The one-click download's platform key ("mac-arm", "win"; "" where there is none).
  std::function<std::string()> update_platform_key;
  // Where a downloaded release goes (the Downloads folder of the home folder).
  std::function<std::filesystem::path()> downloads_folder;
  // Runs the file manager's reveal command; failures are ignored.
  std::function<void(const std::string& program, const std::vector<std::string>& args)>
      run_command;

  // Background work: the worker runs on its own thread; done/error run on the GUI thread.
  void run_in_thread(Worker worker, DoneCallback done = {}, ErrorCallback error = {});
  void ensure_bot_then(const std::function<void()>& callback);
  // Every worker that drives `bot` goes through here: one at a time, in request order, each on
  // the bot's settings refreshed from config() as it starts. `on_wait` runs when it must queue.
  void run_portal_task(PortalWorker worker, DoneCallback done = {}, ErrorCallback error = {},
                       std::function<void()> on_wait = {});
  bool portal_lane_busy() const { return lane_.busy(); }
  ThankYouWorkspace& thank_you() { return *thank_you_; }
  // The phone remote: its screens and the agent thread.
  RemoteControl& remote() { return *remote_; }
  // The traffic-light tab of the dashboard; null when it is not shown.
  TrafficLightSection* traffic_light() const { return traffic_; }
  // Records the time of a traffic-light fetch, which throttles the tab's own fetches.
  void note_traffic_fetch() { tl_last_auto_fetch_ = clock->seconds(); }
  // After portal work that brought Chrome forward.
  void bring_window_to_front() { bring_window_to_front_(); }
  // Registers the signed-in member with the vendor service, silently; runs 3 s after a
  // manual sign-in. Skipped while no identity reader is set (tests replace the dashboard's).
  void register_bni_identity_async();
  IdentityReader read_bni_identity;
  void logout();
  void shutdown();

  // Sign-in.
  void show_login_screen();
  void on_login_click();

  // Remembered password and unattended sign-in.
  std::string saved_bni_password();
  bool can_safely_auto_close();
  void try_auto_login_on_startup();
  // One pass of the idle watch (the timer runs it every two minutes).
  void idle_check_pass();
  void auto_close_chrome(const std::string& reason);

  // Update checker.
  void check_for_update_async();
  void one_click_update();
  void download_update_zip(const ConfigMap& info);
  // Ends the start-up check's thread (cancelling its request) and waits for it.
  void stop_update_check();
  // Waits for the start-up check to finish on its own (tests).
  void wait_for_update_check();

  // Dashboard and navigation.
  void show_mode_screen();
  void select_main_tab(const std::string& key);
  // The page of a main tab ("home", "automation", "help"); null when the dashboard has none.
  QWidget* main_tab(const std::string& key) const;
  void show_setup_wizard(bool force = false);
  QDialog* setup_wizard() const;
  void on_language_chosen(const std::string& display_name);
  // Re-translates the screen on show after a change of the current locale.
  void refresh_language();
  std::string localized_site_url(const std::string& url) const;
  void open_url(const std::string& url);
  void open_help_page(const std::string& fragment = "");

  // Page parts.
  void clear();
  QWidget* build_page_header(QWidget* parent, const std::string& eyebrow, const std::string& title,
                              const std::string& subtitle = "", std::function<void()> back = {},
                              const std::string& action_text = "",
                              std::function<void()> action = {});
  struct SurfacePair {
    QWidget* outer;
    QWidget* inner;
  };
  SurfacePair surface(QWidget* parent, int pad_x = 24, int pad_y = 20,
                       const char* border = nullptr);
  QWidget* build_execution_panel(QWidget* parent, int total);
  // Re-fits labels that shorten with the window's width (after a resize or a language switch).
  void adapt_labels();
  void append_log(const std::string& text);
  void update_progress(int current, int total);
  // The widgets of the latest execution panel, so that a run keeps writing to its own panel
  // after the screen has moved on.
  struct ExecutionPanel {
    QPointer<QLabel> label;
    QPointer<QProgressBar> bar;
    QPointer<QPlainTextEdit> log;
  };
  ExecutionPanel execution_panel() const { return {progress_label_, progress_, log_widget_}; }
  static void append_log_to(const ExecutionPanel& panel, const std::string& text);
  static void update_progress_of(const ExecutionPanel& panel, int current, int total);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply_geometry();
  void bring_window_to_front_();
  static void style_log_widget_(QPlainTextEdit* widget);
  static QWidget* draw_brand_logo_(QWidget* parent, double scale = 1.0,
                                   const char* background = nullptr, bool light_text = false);
  void handle_error_(const std::string& error, const std::string& trace,
                     const ErrorCallback& callback);
  QWidget* build_login_brand_panel(QWidget* parent);
  QWidget* build_login_form(QWidget* parent);
  void finish_sign_in(const std::shared_ptr<PortalSession>& session, const std::string& email,
                      const std::string& password);
  // Every new session goes through here: the one it replaces is closed.
  void set_bot_(std::shared_ptr<PortalSession> session);
  // Closes a session that is no longer `bot`: now when the lane is idle, else after the running
  // task (which may still be inside it), off the GUI thread.
  void retire_session_(std::shared_ptr<PortalSession> old);
  void close_retiring_();
  void apply_remember_boxes_on_click_(const std::string& email);
  void remember_password_after_sign_in_(const std::string& email, const std::string& password);
  void sign_in_again_then_(const std::function<void()>& callback);
  void set_auto_login_running_(bool running);
  void idle_check_loop_();
  double wall_seconds_() const;
  QWidget* build_auto_login_status_bar_(QWidget* parent);
  void toggle_auto_login_(bool enable);
  void show_update_offer_(const ConfigMap& info);
  void answer_one_click_(const std::optional<ConfigMap>& info);
  std::string download_page_(const ConfigMap& info) const;
  void remember_email_on_login(const std::string& typed, std::string& note);
  void on_main_tab_changed_(int index);
  void build_mode_home_tab_(QWidget* parent);
  void build_automation_tab_(QWidget* parent);
  void build_help_section_(QWidget* parent);
  QWidget* build_feature_box_(QWidget* parent, const std::string& title,
                              const std::string& description,
                              const std::vector<std::string>& bullets, bool emphasis);
  void finish_wizard_(QDialog* wizard);
  QWidget* build_language_switcher_(QWidget* parent, const std::string& label = "語言",
                                    const char* name = "languageSwitcher");
  QWidget* build_external_links_bar_(QWidget* parent);
  std::string site_base_url_() const;
  void queue_adaptive_labels_();
  // Drops queued lane tasks and waits (at most 90 s) for the running one to leave the bot.
  bool wait_for_portal_worker_();
  // Replaced sessions waiting for the lane to let them be closed.
  std::vector<std::shared_ptr<PortalSession>> retiring_;

  std::shared_ptr<SessionOpener> opener_;
  ScrollableFrame* scroll_ = nullptr;
  QPointer<QProgressBar> progress_;
  QPointer<QLabel> progress_label_;
  QPointer<QPlainTextEdit> log_widget_;
  QPointer<QLineEdit> email_edit_;
  QPointer<QLineEdit> password_edit_;
  QPointer<QCheckBox> remember_email_check_;
  QPointer<QCheckBox> remember_password_check_;
  QPointer<QCheckBox> auto_login_startup_check_;
  QPointer<QLabel> login_status_;
  QPointer<QPushButton> login_button_;
  QPointer<QLabel> login_note_;
  QPointer<QTabWidget> main_tabs_;
  std::map<std::string, QWidget*> main_tab_ids_;
  QPointer<QDialog> wizard_;
  QTimer* adapt_timer_ = nullptr;
  QTimer* idle_timer_ = nullptr;
  bool shut_down_ = false;
  BNIAppOptions options_;
  // The address the settings file remembers: as loaded, or as ticked to remember in this run.
  std::string remembered_email_;
  // A remembering failure of the last sign-in, shown once on the dashboard.
  std::string sign_in_note_;
  std::thread update_thread_;
  std::atomic<bool> update_cancel_{false};
  PortalLane lane_;
  QPointer<TrafficLightSection> traffic_;
  double tl_last_auto_fetch_ = -1e18;
  std::unique_ptr<ThankYouWorkspace> thank_you_;
  std::unique_ptr<RemoteControl> remote_;
};

}  // namespace kestrano::app
