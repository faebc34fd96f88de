/*
 * Puts the main window together and connects its services: settings, background tasks, portal,
 * pages, schedules, tray and updates. Pages reach the rest of the program through the methods
 * here, which mostly pass the call on to the service concerned. Signals from the portal and the
 * navigator decide which page is shown, and an event filter on the window decides whether closing
 * hides it, is refused or ends the program. The constructor's order matters, since later services
 * are given earlier ones. shutdown() is the common end for the close button and the tray's quit.
 */
#include "app/bni_app.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/background_mode.h"
#include "app/background_work.h"
#include "app/batch_run.h"
#include "app/identity_step.h"
#include "app/links_bar.h"
#include "app/navigator.h"
#include "app/one_to_one_workspace.h"
#include "app/referral_workspace.h"
#include "app/page_parts.h"
#include "app/practice_banner.h"
#include "app/remote_screens.h"
#include "app/schedule_runner.h"
#include "app/scrollable_frame.h"
#include "app/settings.h"
#include "app/thank_you_workspace.h"
#include "app/tray_icon.h"
#include "app/traffic_light.h"
#include "app/update_dialogs.h"
#include "app/widgets.h"
#include "automation/background.h"
#include "app/window_workspaces.h"
#include "core/logging.h"
#include "i18n/translator.h"
#include "portal/portal_bot.h"
#include "webdriver/driver_processes.h"

namespace kestrano::app {

// Places the window at the top, centred across the screen. With the 64 margin, a 1920 by 1080
// screen gives 1600 by 1016 at x 160. A screen 640 high would leave 576, so the height is raised
// to 600. An unknown size counts as 1440 by 900.
WindowGeometry main_window_geometry(int screen_width, int screen_height) {
  if (screen_width <= 0 || screen_height <= 0) {
    screen_width = 1440;
    screen_height = 900;
  }
#if defined(Q_OS_WIN)
  constexpr int margin = 80;
#else
  constexpr int margin = 64;
#endif
  const int width = std::min(screen_width, 1600);
  const int height = std::max(600, screen_height - margin);
  return {std::max(0, (screen_width - width) / 2), 0, width, height};
}

PortalService::ClientFactory portal_client_factory() {
  return [](const ConfigMap& settings) -> std::unique_ptr<portal::PortalClient> {
    return std::make_unique<portal::PortalBot>(settings);
  };
}

// portal_ is built from *settings_ and *tasks_, so both must be constructed before it. Members are
// initialised in the order the class declares them, not in the order written here.
BNIApp::BNIApp(QWidget* root, std::filesystem::path config_path,
               PortalService::ClientFactory factory, BNIAppOptions options)
    : QObject(nullptr),
      root_(root),
      settings_(std::make_unique<Settings>(std::move(config_path))),
      tasks_(std::make_unique<TaskRunner>()),
      portal_(std::make_unique<PortalService>(*settings_, *tasks_, std::move(factory))) {
  // Set first, because show_box goes through this function and gives no box while it is empty.
  seams_.show_box = [this](BoxKind kind, const std::string& title, const std::string& message) {
    return message_box(root_, kind, title, message);
  };
  practice_ = options.practice;
  set_title(root_, practice_ ? "Kestrano（練習模式）" : "Kestrano");
  apply_geometry_();
  // Has to come before the services below, which are handed these settings; the background mode,
  // for one, starts from them.
  settings_->load();
  // Receives errors of tasks that have no handler of their own. The message is translated here
  // because it can be a source text, such as the one current_task_error gives for an unknown
  // exception.
  tasks_->unhandled = [this](const TaskError& error) {
    show_box(BoxKind::Error, "錯誤", i18n::tr(error.message) + "\n\n" + error.trace);
  };
  portal_->window_put_away = [this] { return root_->isMinimized() || root_->isHidden(); };

  auto* layout = new QVBoxLayout(root_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (practice_) layout->addWidget(practice_banner(root_));
  scroll_ = new ScrollableFrame(root_, {.max_width = 1600, .horizontal = false, .fit_to_view = true});
  layout->addWidget(scroll_);
  QWidget* container = scroll_->content();
  auto* page_layout = new QVBoxLayout(container);
  page_layout->setContentsMargins(12, 12, 12, 12);
  page_layout->setSpacing(0);

  // Each resize event starts this timer afresh, so the labels are fitted once, 100 ms after the
  // last event, and not at every step of a drag.
  adapt_timer_ = new QTimer(this);
  adapt_timer_->setSingleShot(true);
  adapt_timer_->setInterval(100);
  connect(adapt_timer_, &QTimer::timeout, this, [this] { adapt_labels(); });
  root_->installEventFilter(this);

  remote_ = std::make_unique<RemoteControl>(host());
  updates_ = std::make_unique<UpdateFlow>(host());
  // The choice is made at each call and not here, so a replacement put into seams_ later still
  // takes effect.
  updates_->open_browser = [this](const std::string& url) {
    return seams_.open_browser ? seams_.open_browser(url)
                               : QDesktopServices::openUrl(QUrl(qs(url)));
  };
  identity_ = std::make_unique<IdentityStep>(*settings_, *portal_);
  pages_ = std::make_unique<Navigator>(host(), container);
  pages_->register_workspace("thank_you", [](PageHost& h, QWidget* parent) -> QWidget* {
    return new ThankYouWorkspace(h, parent);
  });
  pages_->register_workspace("referral", [](PageHost& h, QWidget* parent) -> QWidget* {
    return new ReferralWorkspace(h, parent);
  });
  pages_->register_workspace("one_to_one", [](PageHost& h, QWidget* parent) -> QWidget* {
    return new OneToOneWorkspace(h, parent);
  });
  workspaces_ = std::make_unique<WindowWorkspaces>(*pages_);
  schedules_ = std::make_unique<ScheduleRunner>(
      host(), *workspaces_, settings_->path().parent_path() / automation::SCHEDULE_STATE_FILE);
  connect_portal_();
  // Comes after schedules_ has been made, because the tray's "fire now" signal leads there.
  use_background(std::make_unique<BackgroundMode>(*settings_));
  pages_->show_sign_in();
  schedules_->ensure_schedule_loop();
  // Started by the log-in item: the program lives behind its tray icon.
  if (automation::is_launched_in_background() && background_->closes_to_tray())
    QTimer::singleShot(500, this, [this] { background_->on_close_to_tray(); });

  // An enrolled, enabled computer reconnects at every start.
  if (!practice_)
    QTimer::singleShot(500, this, [this] { remote_->start_remote_agent_if_enabled(); });
  // Does nothing unless login.auto_login_on_startup is set.
  QTimer::singleShot(800, this, [this] { portal_->sign_in_at_startup(); });
  // A check that cannot start is only logged; it must not keep the window from opening. Practice
  // mode skips it.
  try {
    if (options.check_updates_at_start && !practice_) updates_->check_for_update_async();
  } catch (const std::exception&) {
    logging::get(logging::UPDATE)->debug("cannot start the update check");
  }
}

// shutdown() stops the check too, but the object can also be destroyed without it.
BNIApp::~BNIApp() {
  updates_->stop_update_check();
}

void BNIApp::connect_portal_() {
  connect(portal_.get(), &PortalService::signed_in_as, this, [this](SignInKind kind) {
    // Only the automatic sign-in at start-up opens the dashboard from here. Navigator::signed_in
    // does so through after_sign_in_.
    if (kind != SignInKind::startup) return;
    // If the dashboard cannot be built, the failure is logged and does not escape into the
    // signal's sender.
    try {
      pages_->show_dashboard();
    } catch (const std::exception&) {
      logging::get(logging::GUI)->debug("自動登入後建立工作台失敗");
    }
  });
  connect(portal_.get(), &PortalService::sign_in_required, this, [this] {
    show_box(BoxKind::Information, "需先登入",
             "Chrome 已自動關閉省資源。請先到登入畫面登入 BNI(可勾「記住密碼」下次自動)。");
    pages_->show_sign_in();
  });
  connect(portal_.get(), &PortalService::sign_in_again_failed, this, [this](const QString& error) {
    show_box(BoxKind::Error, "自動重登失敗", utf8(error));
    pages_->show_sign_in();
  });
  connect(pages_.get(), &Navigator::signed_in, this, &BNIApp::after_sign_in_);
  connect(identity_.get(), &IdentityStep::scoring_version_changed, this,
          [this](const QString& version, const QString& email) {
            // The section may not exist at this moment, in which case the new version is not
            // applied to any widget here.
            if (TrafficLightSection* traffic = pages_->traffic_light())
              traffic->apply_scoring_version(utf8(version), utf8(email));
          });
}

void BNIApp::after_sign_in_(const QString& note) {
  state_.sign_in_note = utf8(note);
  bring_window_to_front();
  pages_->show_dashboard();
  bring_window_to_front();
  // A practice session is not the member's: nothing is registered with the vendor.
  if (practice_) return;
  // The registration waits three seconds, and the step is held weakly so that the timer does
  // nothing if it has gone by then.
  QPointer<IdentityStep> step(identity_.get());
  QTimer::singleShot(3000, this, [step] {
    if (step) step->register_bni_identity_async();
  });
}

// Replaces the background mode; `mode` must not be null. The old one is shut down first, so that
// two tray icons or sleep locks never run side by side, and destroying it drops its signal
// connections. The new one is connected before it starts.
void BNIApp::use_background(std::unique_ptr<BackgroundMode> mode) {
  if (background_) background_->shutdown();
  background_ = std::move(mode);
  BackgroundMode* m = background_.get();
  connect(m, &BackgroundMode::hide_window_requested, root_, &QWidget::hide);
  connect(m, &BackgroundMode::show_window_requested, this, [this] { bring_window_to_front(); });
  connect(m, &BackgroundMode::fire_now_requested, this, [this] { schedules_->fire_now(); });
  connect(m, &BackgroundMode::quit_requested, this, [this] {
    // The tray's quit asks about running batches just as the close button does, and a refusal
    // leaves the program running.
    if (runs_.confirm_close(host())) shutdown();
  });
  background_->start_from_settings();
}

void BNIApp::apply_geometry_() {
  QScreen* screen = QApplication::primaryScreen();
  // Without a screen this is an invalid QSize of -1 by -1, which main_window_geometry replaces
  // with its default.
  const QSize size = screen != nullptr ? screen->size() : QSize();
  const WindowGeometry g = main_window_geometry(size.width(), size.height());
  // Also limits setGeometry: on a screen 800 wide the computed width of 800 is raised to 1000.
  root_->setMinimumSize(1000, 600);
  root_->setGeometry(g.x, g.y, g.width, g.height);
}

BoxAnswer BNIApp::show_box(BoxKind kind, const std::string& title, const std::string& message) {
  // With no function set, nothing is shown and the caller gets Ok as the answer.
  return seams_.show_box ? seams_.show_box(kind, title, message) : BoxAnswer::Ok;
}

void BNIApp::show_page(QWidget* page) {
  pages_->show(page);
}

void BNIApp::show_dashboard() {
  pages_->show_dashboard();
}

void BNIApp::show_sign_in() {
  pages_->show_sign_in();
}

bool BNIApp::open_workspace(const std::string& key) {
  return pages_->open_workspace(key) != nullptr;
}

bool BNIApp::has_workspace(const std::string& key) const {
  return pages_->has_workspace(key);
}

void BNIApp::select_main_tab(const std::string& key) {
  pages_->select_main_tab(key);
}

void BNIApp::show_setup_wizard(bool force) {
  pages_->show_setup_wizard(force);
}

void BNIApp::logout() {
  portal_->sign_out();
  pages_->show_sign_in();
}

std::string BNIApp::localized_site_url(const std::string& url) const {
  const QUrl parsed(qs(url));
  const QUrl vendor(qs(settings_->vendor_base_url()));
  // An address counts as ours only when it has a host, the host matches the vendor's in any letter
  // case and the path lies under the program's own folder. The first test keeps a relative address
  // from matching a vendor setting that has no host either. Anything else is returned unchanged.
  const bool ours = !parsed.host().isEmpty() &&
                    parsed.host().compare(vendor.host(), Qt::CaseInsensitive) == 0 &&
                    parsed.path().startsWith(QStringLiteral("/tools/bni/kestrano/"));
  return ours ? i18n::localized_url(url) : url;
}

void BNIApp::open_url(const std::string& url) {
  const std::string target = localized_site_url(url);
  std::string failure;
  // A refusal and an exception both end as text in `failure`, so there is one message for the two,
  // showing the address actually tried, after localisation.
  try {
    const bool opened = seams_.open_browser ? seams_.open_browser(target)
                                            : QDesktopServices::openUrl(QUrl(qs(target)));
    if (!opened) failure = "no browser";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty())
    show_box(
        BoxKind::Error, "無法開啟瀏覽器",
        i18n::format_template("請手動到:{url}\n\n錯誤:{e}", {{"url", target}, {"e", failure}}));
}

void BNIApp::open_help_page(const std::string& fragment) {
  // The fragment "background" adds "#background" to the guide's address; an empty one adds
  // nothing.
  open_url(settings_->vendor_base_url() + DESKTOP_GUIDE_PATH +
           (fragment.empty() ? "" : "#" + fragment));
}

void BNIApp::check_for_update() {
  if (practice_) {
    show_box(BoxKind::Information, "練習模式", "練習模式不會連線檢查更新。");
    return;
  }
  if (seams_.check_for_update)
    seams_.check_for_update();
  else
    updates_->one_click_update();
}

void BNIApp::choose_language(const std::string& display_name) {
  const std::string code = i18n::language_code_from_name(display_name);
  if (code == i18n::get_locale()) return;
  try {
    // Stored before it is applied, so a language that could not be saved is never switched to.
    i18n::persist_language(settings_->store(), code);
  } catch (const std::exception& e) {
    // The language stays as it was; the selectors go back to it.
    refresh_all_windows();
    show_box(BoxKind::Error, "錯誤", e.what());
    return;
  }
  i18n::set_locale(code);
  refresh_all_windows();
  background_->refresh_language();
}

void BNIApp::track_run(const std::shared_ptr<BatchRun>& run) {
  runs_.track(run);
}

// Runs its steps once. The flag is set before the first of them, so a second quit or close
// arriving while a step waits returns at once, and eventFilter refuses further closes.
void BNIApp::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  // Each step ignores its own failure so that the program always exits.
  try {
    remote_->stop_remote_agent(2.0);
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->debug("結束時停止遠端代理失敗: {}", e.what());
  }
  background_->shutdown();
  updates_->stop_update_check();
  // A kill or the desktop's log-out must not go on sending rows while it waits.
  runs_.stop_all();
  // Follows stop_all, so that a running batch already sees its stop flag when the portal service
  // is told to finish.
  portal_->shut_down();
  // A phone job or a portal task still running has its own Chrome: it goes with the program.
  if (const int ended = webdriver::end_driver_processes(); ended > 0)
    logging::get(logging::GUI)->info("結束時關閉了 {} 個仍在執行的瀏覽器", ended);
  try {
    root_->hide();
    // Hiding does not end the program. The tray's quit arrives without any close event, so the
    // event loop has to be told to stop.
    QCoreApplication::quit();
  } catch (...) {
    // Shutdown never stops half-way: the program must always exit.
  }
}

// Holds the window above all others for 300 ms and then lets go, so that it comes forward without
// staying there.
void BNIApp::bring_window_to_front() {
  try {
    if (root_->isMinimized() || root_->isHidden()) root_->showNormal();
    // Changing a window flag hides the widget, so show() must follow, both here and in the timer
    // below.
    root_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    root_->show();
    root_->raise();
    // Lets the window system act on the change now. User input is left out so that no click can
    // start another action in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QPointer<QWidget> window(root_);
    QTimer::singleShot(300, root_, [window] {
      if (!window) return;
      window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
      window->show();
      // Showing the window again maps it anew, above its own open dialog (the set-up wizard).
      if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
    });
    root_->activateWindow();
#if defined(Q_OS_MACOS)
    const QString script =
        QStringLiteral(
            "tell application \"System Events\" to set frontmost of (first process "
            "whose unix id is %1) to true")
            .arg(QCoreApplication::applicationPid());
    // Asks the system by process id to make this program frontmost. This blocks the GUI thread, so
    // it is given two seconds at most and then killed.
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("osascript"), {QStringLiteral("-e"), script});
    if (!process.waitForFinished(2000)) process.kill();
#endif
  } catch (...) {
    // Bringing the window forward is a courtesy; the task it serves goes on regardless.
  }
}

bool BNIApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == root_) {
    if (event->type() == QEvent::Resize) adapt_timer_->start();
    // The order of the tests is the rule: hide to the tray if possible, otherwise refuse while
    // already closing or when the user declines, otherwise shut down. Once shut_down_ is set, the
    // tray and the question are both skipped.
    if (event->type() == QEvent::Close) {
      // With the tray icon up, closing only hides the window: schedules go on.
      if (!shut_down_ && background_->on_close_to_tray()) {
        // A close event starts out accepted, and Qt would close the window on that. ignore()
        // refuses the close, and returning true keeps the event from the window itself.
        event->ignore();
        return true;
      }
      // Already closing: shutdown waits for the current row and quits by itself.
      if (shut_down_ || !runs_.confirm_close(host())) {
        event->ignore();
        return true;
      }
      shutdown();
      // Returning false lets the window handle the event and close normally.
      return false;
    }
  }
  return QObject::eventFilter(watched, event);
}

namespace {
void adapt_under(QWidget* widget) {
  // A hidden widget, or one not yet laid out, has no useful width, so its whole subtree is left
  // for a later pass.
  if (!widget->isVisible() || widget->width() <= 1) return;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const int start = starting_wrap_length(label);
    if (start > 0 && label->parentWidget() != nullptr) {
      // The label gets its parent's width less 32, but at least 120 and at most its starting
      // length. With a start of 600, a parent of 400 gives 368, one of 900 gives 600 and one of
      // 100 gives 120. Working from the starting length each time lets labels widen again with the
      // window.
      const int available = std::max(120, label->parentWidget()->width() - 32);
      label->setMaximumWidth(std::min(start, available));
    }
  }
  for (QObject* child : widget->children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) adapt_under(w);
  }
}
}  // namespace

// Called by adapt_timer_ once resizing has paused; it covers whatever page is inside the scroll
// area at that time.
void BNIApp::adapt_labels() {
  adapt_under(scroll_->content());
}

}  // namespace kestrano::app
