#include "app/bni_app.h"

#include <cxxabi.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>
#include <typeinfo>

#include "app/remote_screens.h"
#include "app/scrollable_frame.h"
#include "app/thank_you_workspace.h"
#include "app/widgets.h"
#include "core/logging.h"
#include "webdriver/driver_processes.h"

namespace kestrano::app {
namespace {

// Queues a call on the GUI event loop; calls posted from one thread run in the order posted.
void post(std::function<void()> call) {
  QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
}

std::string type_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// The text trace of a failed worker: the error's type and message.
std::string trace_of(const std::exception& error) {
  return "Traceback: " + type_name(typeid(error)) + ": " + error.what();
}

}  // namespace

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

BNIApp::BNIApp(QWidget* root_window, std::filesystem::path config_path,
               std::shared_ptr<SessionOpener> session_opener, BNIAppOptions options)
    : QObject(nullptr),
      root(root_window),
      store(std::move(config_path)),
      opener_(std::move(session_opener)),
      options_(options) {
  read_bni_identity = read_identity_from_dashboard;
  show_box = [this](BoxKind kind, const std::string& title, const std::string& message) {
    return message_box(root, kind, title, message);
  };
  set_title(root, "Kestrano");
  apply_geometry();
  try {
    store.reload();
    store.migrate_to_per_user();
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->warn("設定載入失敗: {}", e.what());
  }
  if (const auto login = config().find("login"); login != config().end() && login->is_object())
    if (const auto email = login->find("email"); email != login->end() && email->is_string())
      remembered_email_ = email->get<std::string>();

  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new ScrollableFrame(root, {.max_width = 1600, .horizontal = false, .fit_to_view = true});
  layout->addWidget(scroll_);
  container = scroll_->content();
  auto* page_layout = new QVBoxLayout(container);
  page_layout->setContentsMargins(12, 12, 12, 12);
  page_layout->setSpacing(0);

  adapt_timer_ = new QTimer(this);
  adapt_timer_->setSingleShot(true);
  adapt_timer_->setInterval(100);
  connect(adapt_timer_, &QTimer::timeout, this, [this] { adapt_labels(); });
  root->installEventFilter(this);

  idle_timer_ = new QTimer(this);
  idle_timer_->setInterval(120'000);
  connect(idle_timer_, &QTimer::timeout, this, [this] { idle_check_loop_(); });
  idle_timer_->start();
  // Set before the first screen so that its links bar offers the check.
  on_check_update = [this] { one_click_update(); };

  thank_you_ = std::make_unique<ThankYouWorkspace>(*this);
  remote_ = std::make_unique<RemoteControl>(*this);
  show_login_screen();

  // An enrolled, enabled computer reconnects at every start.
  QTimer::singleShot(500, this, [this] { remote_->start_remote_agent_if_enabled(); });

  // Does nothing unless login.auto_login_on_startup is set.
  QTimer::singleShot(800, this, [this] { try_auto_login_on_startup(); });
  try {
    if (options_.check_updates_at_start) check_for_update_async();
  } catch (const std::exception&) {
    logging::get(logging::UPDATE)->debug("cannot start the update check");
  }
}

BNIApp::~BNIApp() {
  stop_update_check();
}

void BNIApp::apply_geometry() {
  QScreen* screen = QApplication::primaryScreen();
  const QSize size = screen != nullptr ? screen->size() : QSize();
  const WindowGeometry g = main_window_geometry(size.width(), size.height());
  root->setMinimumSize(1000, 600);
  root->setGeometry(g.x, g.y, g.width, g.height);
}

void BNIApp::run_in_thread(Worker worker, DoneCallback done, ErrorCallback error) {
  ++active_task_count;
  QPointer<BNIApp> self(this);
  auto lower = [self] {
    if (self) self->active_task_count = std::max(0, self->active_task_count - 1);
  };
  std::thread([self, lower, worker = std::move(worker), done = std::move(done),
               error = std::move(error)] {
    std::string message;
    std::string trace;
    try {
      std::any result = worker();
      post(lower);
      if (done)
        post([self, done, result] {
          if (self) done(result);
        });
      return;
    } catch (const std::exception& e) {
      message = e.what();
      trace = trace_of(e);
    } catch (...) {
      message = "未知的錯誤";
      trace = "Traceback: unknown exception";
    }
    post([self, message, trace, error] {
      if (self) self->handle_error_(message, trace, error);
    });
    post(lower);
  }).detach();
}

void BNIApp::handle_error_(const std::string& error, const std::string& trace,
                           const ErrorCallback& callback) {
  if (callback) {
    callback(error, trace);
    return;
  }
  show_box(BoxKind::Error, "錯誤", i18n::tr(error) + "\n\n" + trace);
}

void BNIApp::ensure_bot_then(const std::function<void()>& callback) {
  if (bot) {
    callback();
    return;
  }
  if (auto_login_in_progress) return;
  if (can_safely_auto_close()) {
    sign_in_again_then_(callback);
    return;
  }
  show_box(BoxKind::Information, "需先登入",
           "Chrome 已自動關閉省資源。請先到登入畫面登入 BNI(可勾「記住密碼」下次自動)。");
  show_login_screen();
}

void BNIApp::logout() {
  if (bot) {
    try {
      bot->close();
    } catch (const std::exception& e) {
      logging::get(logging::GUI)->debug("登出時關閉瀏覽器失敗: {}", e.what());
    }
    bot.reset();
  }
  show_login_screen();
}

void BNIApp::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  // Each step ignores its own failure so that the program always exits.
  try {
    remote_->stop_remote_agent(2.0);
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->debug("結束時停止遠端代理失敗: {}", e.what());
  }
  stop_update_check();
  // A kill or the desktop's log-out must not go on sending rows while it waits.
  thank_you_->stop_before_next_row();
  const bool worker_out = wait_for_portal_worker_();
  if (worker_out) close_retiring_();
  try {
    if (bot && worker_out) bot->close();
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->debug("結束時關閉瀏覽器失敗: {}", e.what());
  }
  bot.reset();
  // A phone job or a portal task still running has its own Chrome: it goes with the program.
  if (const int ended = webdriver::end_driver_processes(); ended > 0)
    logging::get(logging::GUI)->info("結束時關閉了 {} 個仍在執行的瀏覽器", ended);
  try {
    root->hide();
    QCoreApplication::quit();
  } catch (...) {
    // Shutdown never stops half-way: the program must always exit.
  }
}

void BNIApp::bring_window_to_front_() {
  try {
    if (root->isMinimized() || root->isHidden()) root->showNormal();
    root->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    root->show();
    root->raise();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QPointer<QWidget> window(root);
    QTimer::singleShot(300, root, [window] {
      if (!window) return;
      window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
      window->show();
      // Showing the window again maps it anew, above its own open dialog (the set-up wizard).
      if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
    });
    root->activateWindow();
#if defined(Q_OS_MACOS)
    const QString script =
        QStringLiteral(
            "tell application \"System Events\" to set frontmost of (first process "
            "whose unix id is %1) to true")
            .arg(QCoreApplication::applicationPid());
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
  if (watched == root) {
    if (event->type() == QEvent::Resize) queue_adaptive_labels_();
    if (event->type() == QEvent::Close) {
      // Already closing: shutdown waits for the current row and quits by itself.
      if (shut_down_) {
        event->ignore();
        return true;
      }
      if (!thank_you_->confirm_close()) {
        event->ignore();
        return true;
      }
      shutdown();
      return false;
    }
  }
  return QObject::eventFilter(watched, event);
}

void BNIApp::queue_adaptive_labels_() {
  adapt_timer_->start();
}

namespace {
void adapt_under(QWidget* widget) {
  if (!widget->isVisible() || widget->width() <= 1) return;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const int start = starting_wrap_length(label);
    if (start > 0 && label->parentWidget() != nullptr) {
      const int available = std::max(120, label->parentWidget()->width() - 32);
      label->setMaximumWidth(std::min(start, available));
    }
  }
  for (QObject* child : widget->children()) {
    if (auto* w = qobject_cast<QWidget*>(child)) adapt_under(w);
  }
}
}  // namespace

void BNIApp::adapt_labels() {
  if (container != nullptr) adapt_under(container);
}

}  // namespace kestrano::app
