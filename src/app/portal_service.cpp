/*
 * Owns the current portal client from sign-in to shutdown. An opening passes through request_() to
 * the lane, runs on a worker, and comes back to a callback that stores the client through
 * set_client_() before finish_task_() lets the next task start. Clients that are replaced, signed
 * out or closed for idleness go through retire_(), which waits its turn on the same lane. The
 * members are used on the GUI thread; workers get copies. A task that has started work must end in
 * finish_task_(), or those queued behind it never run.
 */
#include "app/portal_service.h"

#include <QCoreApplication>
#include <chrono>
#include <stdexcept>

#include "app/settings.h"
#include "core/logging.h"
#include "i18n/translator.h"
#include "secrets/saved_password.h"

namespace kestrano::app {
namespace {

constexpr int IDLE_CHECK_MS = 120'000;
// Four hours, compared only when the two-minute timer fires and no task is active, so a browser
// can stay open somewhat longer.
constexpr double CHROME_MAX_OPEN_SECONDS = 14'400;
constexpr std::size_t AUTO_LOGIN_ERROR_CHARS = 400;

void close_quietly(portal::PortalClient& client) {
  try {
    client.close();
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->debug("關閉被取代的 Chrome 失敗: {}", e.what());
  }
}

// Cuts after `chars` code points, never inside one: bytes of the form 10xxxxxx continue a
// character and are not counted. For "登入" with a limit of 1, the second lead byte is at index 3,
// so the first 3 bytes are returned.
std::string utf8_prefix(const std::string& s, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] & 0xC0) != 0x80 && seen++ == chars) return s.substr(0, i);
  return s;
}

}  // namespace

// Any stage other than "browser" and "login", such as the "shutdown" set in open_(), gets the
// general last text.
std::string sign_in_error_text(const std::string& stage, const std::string& browser_error) {
  if (stage == "browser") {
    const std::string detail = browser_error.empty() ? std::string("見 orvale.log") : browser_error;
    return "瀏覽器啟動失敗(不是帳密問題)。\n" + detail;
  }
  if (stage == "login")
    return "瀏覽器有起來但 BNI Connect 登入未通過,請檢查帳密與網路,並查看 orvale.log";
  return "開啟連線失敗,請查看 orvale.log";
}

PortalService::PortalService(Settings& settings, TaskRunner& tasks, ClientFactory factory,
                             QObject* parent)
    : QObject(parent), settings_(settings), tasks_(tasks), factory_(std::move(factory)) {
  idle_timer_.setInterval(IDLE_CHECK_MS);
  connect(&idle_timer_, &QTimer::timeout, this, [this] {
    // Caught here because an exception must not leave a slot and reach Qt's event loop.
    try {
      idle_check_pass();
    } catch (const std::exception& e) {
      logging::get(logging::GUI)->debug("閒置檢查失敗: {}", e.what());
    }
  });
  idle_timer_.start();
}

PortalService::~PortalService() = default;

ConfigMap PortalService::settings_snapshot_() const {
  return settings_.snapshot();
}

// The caller's own handler takes precedence over the general one; with neither set, the error is
// dropped.
void PortalService::tasks_report_(const TaskError& error, const ErrorHandler& failed) {
  if (failed)
    failed(error);
  else if (tasks_.unhandled)
    tasks_.unhandled(error);
}

double PortalService::wall_seconds_() const {
  return std::chrono::duration<double>(clock_->wall_now().time_since_epoch()).count();
}

std::string PortalService::saved_password_() const {
  try {
    return secrets::saved_bni_password(settings_.store());
  } catch (const std::exception&) {
    logging::get(logging::GUI)->debug("讀取已記住的密碼失敗");
    // An unreadable password counts as none saved, which makes sign_in_at_startup() give up
    // quietly.
    return "";
  }
}

bool PortalService::can_sign_in_alone() const {
  return secrets::can_safely_auto_close(settings_.store());
}

void PortalService::request_(PortalLane::Start start, const std::function<void()>& on_wait) {
  // Read before the request, because request() runs the task's start inside itself and leaves the
  // lane busy. Listeners hear of the change from idle to busy only, not of each task.
  const bool was_busy = lane_.busy();
  if (lane_.request(std::move(start))) {
    if (!was_busy) emit busy_changed(true);
    return;
  }
  emit task_queued();
  if (on_wait) on_wait();
}

void PortalService::finish_task_() {
  // finish() may start the next task at once, so the lane is asked afterwards: between two queued
  // tasks no idle signal goes out.
  lane_.finish();
  if (!lane_.busy()) emit busy_changed(false);
}

// Opens a new client on a worker, in its turn on the lane: tasks asked for meanwhile wait and
// then run on the new client. A failed attempt leaves no browser open.
void PortalService::open_(const std::string& email, const std::string& password,
                          QObject* context, std::function<void(Attempt)> done,
                          std::function<void(const TaskError&)> failed) {
  QPointer<QObject> receiver(context);
  auto start = [this, email, password, receiver, done = std::move(done),
                failed = std::move(failed)] {
    if (shutting_down_) return;
    // Taken when the task's turn comes, not when it was requested, so settings changed while it
    // waited still count. The worker reads this copy and never the live settings.
    auto settings = std::make_shared<ConfigMap>(settings_.snapshot());
    tasks_.run(
        [factory = factory_, settings, email, password]() -> Attempt {
          if (!factory) throw std::runtime_error("開啟連線失敗,請查看 orvale.log");
          Client client = factory(*settings);
          client->set_credentials(email, password);
          const portal::SessionOpening opening = client->open_session();
          if (opening.ok) return {std::move(client), "", ""};
          client->close();
          return {nullptr, opening.stage, opening.browser_error};
        },
        this,
        [this, receiver, done](Attempt attempt) {
          // Too late: shutdown has begun, so the new browser goes at once.
          if (shutting_down_ && attempt.client) {
            close_quietly(*attempt.client);
            // Dropping the client sends `done` down its failure path, so nothing stores a closed
            // browser.
            attempt.client.reset();
            attempt.stage = "shutdown";
          }
          // The client is in place before the tasks that waited start.
          if (receiver) done(std::move(attempt));
          finish_task_();
        },
        [this, receiver, failed](const TaskError& error) {
          if (receiver) failed(error);
          finish_task_();
        });
  };
  request_(std::move(start), {});
}

void PortalService::sign_in(const std::string& email, const std::string& password,
                            QObject* context, std::function<void()> done,
                            std::function<void(const std::string&)> failed) {
  QPointer<QObject> screen(context);
  // The service receives the client even when the screen that asked is gone: it must be
  // kept or closed, never left open.
  open_(
      email, password, this,
      [this, screen, done, failed](Attempt attempt) {
        if (!attempt.client) {
          if (screen && failed) failed(sign_in_error_text(attempt.stage, attempt.browser_error));
          return;
        }
        set_client_(std::move(attempt.client), SignInKind::manual);
        // Called after set_client_(), so the screen already finds the service signed in.
        if (screen && done) done();
      },
      [screen, failed](const TaskError& error) {
        if (screen && failed) failed(error.message);
      });
}

void PortalService::sign_in_at_startup() {
  if (client_ || auto_sign_in_ || !settings_.auto_login_on_startup()) return;
  const std::string email = settings_.session_email();
  const std::string password = saved_password_();
  if (email.empty() || password.empty()) return;
  // Set before open_(), which may have to wait on the lane: until it is cleared,
  // ensure_signed_in_then() starts no second sign-in.
  set_auto_sign_in_(true);
  auto fail = [this](const std::string& detail) {
    set_auto_sign_in_(false);
    emit startup_sign_in_failed(QString::fromStdString(i18n::format_template(
        "自動登入失敗:{message}（請手動登入）",
        {{"message", utf8_prefix(detail, AUTO_LOGIN_ERROR_CHARS)}})));
  };
  open_(
      email, password, this,
      [this, fail](Attempt attempt) {
        if (!attempt.client) {
          // The most telling text available wins: the browser's error, else the stage, else a
          // fixed word. With no error and stage "login", the message shows "login".
          fail(!attempt.browser_error.empty() ? attempt.browser_error
                                              : (attempt.stage.empty() ? std::string("open_session")
                                                                       : attempt.stage));
          return;
        }
        // Cleared first because set_client_() emits signed_in_as, whose listeners would otherwise
        // still see an automatic sign-in running.
        set_auto_sign_in_(false);
        set_client_(std::move(attempt.client), SignInKind::startup);
      },
      [fail](const TaskError& error) { fail(error.message); });
}

// With a client, `then` runs at once, inside this call. While an automatic sign-in is running, or
// when signing in alone is not possible, neither `then` nor `failed` is called; the second case
// emits sign_in_required instead. Otherwise a session is opened first, and its client is kept even
// if `context` is gone by then.
void PortalService::ensure_signed_in_then(QObject* context, std::function<void()> then,
                                          std::function<void(const std::string&)> failed) {
  if (client_) {
    then();
    return;
  }
  if (auto_sign_in_) return;  // dropped: that sign-in owns the session being opened
  if (!can_sign_in_alone()) {
    emit sign_in_required();
    return;
  }
  const std::string email = settings_.session_email();
  const std::string password = saved_password_();
  set_auto_sign_in_(true);
  QPointer<QObject> receiver(context);
  // `message` for the window's box, `detail` for a caller that words its own.
  auto fail = [this, receiver, failed](const std::string& message, const std::string& detail) {
    set_auto_sign_in_(false);
    // Exactly one route reports the failure: the window's signal when the caller gave no handler,
    // else the handler. If that caller's object is gone, nothing is shown.
    if (!failed) {
      emit sign_in_again_failed(QString::fromStdString(message));
    } else if (receiver) {
      failed(detail);
    }
  };
  open_(
      email, password, this,
      [this, receiver, then, fail](Attempt attempt) {
        if (!attempt.client) {
          const std::string detail = attempt.browser_error.empty() ? i18n::tr("請查 orvale.log")
                                                                   : attempt.browser_error;
          fail(i18n::format_template("自動重登失敗:{detail}", {{"detail", detail}}), detail);
          return;
        }
        set_auto_sign_in_(false);
        set_client_(std::move(attempt.client), SignInKind::again);
        // This still runs inside the sign-in's turn on the lane, so portal work requested by
        // `then` queues and starts once open_() calls finish_task_().
        if (receiver) then();
      },
      [fail](const TaskError& error) { fail(error.message, error.message); });
}

void PortalService::set_auto_sign_in_(bool running) {
  auto_sign_in_ = running;
  emit auto_sign_in_changed(running);
}

void PortalService::adopt(Client client, SignInKind kind) {
  set_client_(std::move(client), kind);
}

// The new client is in place before the old one is retired and before listeners are told. A null
// `client` only clears the state, with no signed_in_as. Handing in the client already held does
// not close it.
void PortalService::set_client_(Client client, SignInKind kind) {
  Client previous = std::move(client_);
  client_ = std::move(client);
  chrome_opened_at_ = client_ ? wall_seconds_() : 0;
  // Never two Chromes of the desktop session: the one replaced is closed.
  if (previous && previous != client_) retire_(std::move(previous));
  if (client_) emit signed_in_as(kind);
}

void PortalService::sign_out() {
  if (!client_) return;
  Client old = std::move(client_);
  client_.reset();
  chrome_opened_at_ = 0;
  retire_(std::move(old));
  emit signed_out();
}

// Closes a client that is no longer current: now when the lane is idle, else after the running
// task (which may still be inside it), off the GUI thread.
void PortalService::retire_(Client old) {
  if (!old) return;
  if (!lane_.busy()) {
    close_quietly(*old);
    return;
  }
  // Several clients may gather here before the turn comes. The first queued task takes them all,
  // and later ones find an empty list and just finish.
  retiring_.push_back(std::move(old));
  request_(
      [this] {
        // Emptied when the task starts, not when it is queued, so clients whose task is dropped at
        // shutdown are still listed for close_retiring_().
        auto clients = std::move(retiring_);
        retiring_.clear();
        tasks_.run(
            [clients] {
              for (const auto& client : clients) close_quietly(*client);
            },
            this, [this] { finish_task_(); }, [this](const TaskError&) { finish_task_(); });
      },
      {});
}

void PortalService::close_retiring_() {
  for (const auto& client : retiring_) close_quietly(*client);
  retiring_.clear();
}

// Two reasons close an unused browser: the window is put away, or it has been open too long. Both
// need can_sign_in_alone(), because the next portal work must be able to sign in again without the
// member.
void PortalService::idle_check_pass() {
  if (!client_ || tasks_.active_count() > 0) return;
  bool put_away = false;
  try {
    put_away = window_put_away && window_put_away();
  } catch (...) {
    put_away = false;  // an unreadable window state counts as shown normally
  }
  if (put_away) {
    if (can_sign_in_alone()) auto_close_chrome("視窗在背景且 Chrome idle");
    return;
  }
  const double open_for = wall_seconds_() - chrome_opened_at_;
  if (chrome_opened_at_ > 0 && open_for > CHROME_MAX_OPEN_SECONDS && can_sign_in_alone()) {
    // Whole hours, rounded down: 15,000 seconds is past the limit of 14,400 and is reported as 4.
    const auto hours = static_cast<long long>(open_for / 3600);
    auto_close_chrome(i18n::format_template("Chrome 已開 {hours} 小時,強制 restart",
                                            {{"hours", std::to_string(hours)}}));
  }
}

// Does not check for a client as sign_out() does, so signed_out goes out in any case; callers make
// sure that one exists. The state is cleared before the signal, so listeners find no client.
void PortalService::auto_close_chrome(const std::string& reason) {
  Client old = std::move(client_);
  client_.reset();
  chrome_opened_at_ = 0;
  retire_(std::move(old));
  logging::get(logging::GUI)->info("自動關閉 Chrome 省資源:{}", reason);
  emit signed_out();
}

bool PortalService::wait_for_worker_() {
  // Dropped before waiting, because a finish() handled by processEvents() below would otherwise
  // start the next queued task.
  lane_.drop_waiting();
  if (!lane_.busy()) return true;
  // The window keeps painting meanwhile: the closing text, the last row's line and no stale
  // question box over the page. Input waits; no new task starts once shutdown has begun.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  // The gate is watched, not lane_.busy(): the lane becomes idle only once the GUI thread has
  // handled the task's end, while the gate opens as soon as the worker is out.
  const std::shared_ptr<WorkerGate> gate = lane_.gate();
  // Each pass blocks for at most 40 ms before events are handled, so the window stays responsive
  // to painting during the 90 seconds allowed.
  while (!gate->wait_until_out(std::chrono::milliseconds(40))) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // Closing the browser under a running worker would pull the page from under it.
      logging::get(logging::GUI)->warn("結束時 BNI 工作仍未完成，瀏覽器未關閉");
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 40);
  }
  return true;
}

bool PortalService::shut_down() {
  if (shutting_down_) return false;
  // Set before the wait, because results delivered during it check this flag: a browser opened too
  // late is then closed instead of kept.
  shutting_down_ = true;
  idle_timer_.stop();
  const bool worker_out = wait_for_worker_();
  // Both the retired clients and the current one are closed only when no worker is inside. After a
  // timeout they are left alone and false is returned, as it also is for a second call.
  if (worker_out) close_retiring_();
  try {
    if (client_ && worker_out) client_->close();
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->debug("結束時關閉瀏覽器失敗: {}", e.what());
  }
  client_.reset();
  return worker_out;
}

}  // namespace kestrano::app
