#pragma once
// The desktop's one portal session: the signed-in client, the lane that lets one task at a
// time drive it, the sign-ins (by hand, at start and again on demand), the idle watch that
// closes an unused Chrome, and closing at shutdown. QtCore only: no widget is touched here.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/background_work.h"
#include "app/portal_lane.h"
#include "core/clock.h"
#include "portal/portal_client.h"

namespace kestrano::app {

class Settings;

// How a session came to be.
enum class SignInKind { manual, startup, again };

// The member-facing text of a failed sign-in by hand.
std::string sign_in_error_text(const std::string& stage, const std::string& browser_error);

class PortalService : public QObject {
  Q_OBJECT

 public:
  // Makes a client (not yet signed in) over its own copy of the settings; runs on a worker.
  using ClientFactory =
      std::function<std::unique_ptr<portal::PortalClient>(const ConfigMap& settings)>;
  using Client = std::shared_ptr<portal::PortalClient>;

  PortalService(Settings& settings, TaskRunner& tasks, ClientFactory factory,
                QObject* parent = nullptr);
  ~PortalService() override;

  bool signed_in() const { return client_ != nullptr; }
  // A task drives the client now (others wait in the lane).
  bool busy() const { return lane_.busy(); }
  bool auto_sign_in_running() const { return auto_sign_in_; }
  // Wall-clock seconds when the current session was made; 0 without one.
  double chrome_opened_at() const { return chrome_opened_at_; }
  bool shutting_down() const { return shutting_down_; }
  // Time of the idle watch; tests move it instead of waiting.
  void set_clock(std::shared_ptr<const core::Clock> clock) { clock_ = std::move(clock); }
  const core::Clock& clock() const { return *clock_; }
  // Whether the window is minimised or hidden (an idle Chrome is then closed at once).
  std::function<bool()> window_put_away;

  // Runs `work(client)` on the lane: one task at a time, in the order asked, each on the
  // settings as they are when it starts. Its value goes to `done` and an error to `failed`
  // (else the window's error box), on the GUI thread, while `context` lives. `on_wait` runs
  // at once when the task has to queue. Nothing starts once shutdown has begun.
  template <typename Work, typename Done>
  void run(Work work, QObject* context, Done done, ErrorHandler failed = {},
           std::function<void()> on_wait = {});

  // Signs in by hand; `failed` gets the member-facing text.
  void sign_in(const std::string& email, const std::string& password, QObject* context,
               std::function<void()> done, std::function<void(const std::string&)> failed);
  // The automatic sign-in at start, when it is switched on and a password is saved.
  void sign_in_at_startup();
  // Runs `then` once a session exists: at once, after signing in again with the saved
  // password, or never (a sign-in is running; or nothing is saved: sign_in_required). A
  // failed sign-in goes to `failed` (the browser's error or the failed stage) when given,
  // else to sign_in_again_failed.
  void ensure_signed_in_then(QObject* context, std::function<void()> then,
                             std::function<void(const std::string& detail)> failed = {});
  // Closes the session (log-out); the sign-in screen follows.
  void sign_out();
  // True when a remembered address and a saved password allow signing in without the member.
  bool can_sign_in_alone() const;

  // One pass of the idle watch (its timer runs it every two minutes).
  void idle_check_pass();
  void auto_close_chrome(const std::string& reason);

  // Drops queued tasks, waits (at most 90 s, the window still painting) for the running one,
  // then closes the browser. False when the task did not end: the browser is left open.
  bool shut_down();

  // Puts a signed-in client in place (tests and the gallery).
  void adopt(Client client, SignInKind kind = SignInKind::manual);
  // The current client, for tests that look at it.
  const Client& client() const { return client_; }

 signals:
  void signed_in_as(kestrano::app::SignInKind kind);
  void signed_out();
  void busy_changed(bool busy);
  void task_queued();
  void auto_sign_in_changed(bool running);
  // The start-up sign-in failed; the text is for the sign-in screen's status line.
  void startup_sign_in_failed(const QString& message);
  // Portal work was asked for but nothing allows signing in without the member.
  void sign_in_required();
  void sign_in_again_failed(const QString& message);

 private:
  struct Attempt {
    Client client;
    std::string stage;
    std::string browser_error;
  };
  void open_(const std::string& email, const std::string& password, QObject* context,
             std::function<void(Attempt)> done, std::function<void(const TaskError&)> failed);
  void set_client_(Client client, SignInKind kind);
  void set_auto_sign_in_(bool running);
  void request_(PortalLane::Start start, const std::function<void()>& on_wait);
  void finish_task_();
  void retire_(Client old);
  void close_retiring_();
  bool wait_for_worker_();
  std::string saved_password_() const;
  double wall_seconds_() const;
  ConfigMap settings_snapshot_() const;
  void tasks_report_(const TaskError& error, const ErrorHandler& failed);

  Settings& settings_;
  TaskRunner& tasks_;
  ClientFactory factory_;
  std::shared_ptr<const core::Clock> clock_ = core::system_clock();
  Client client_;
  std::vector<Client> retiring_;
  PortalLane lane_;
  QTimer idle_timer_;
  double chrome_opened_at_ = 0;
  bool auto_sign_in_ = false;
  bool shutting_down_ = false;
};

template <typename Work, typename Done>
void PortalService::run(Work work, QObject* context, Done done, ErrorHandler failed,
                        std::function<void()> on_wait) {
  using T = std::invoke_result_t<Work&, portal::PortalClient&>;
  if (shutting_down_) return;
  QPointer<QObject> receiver(context);
  auto start = [this, receiver, work = std::move(work), done = std::move(done),
                failed = std::move(failed)]() mutable {
    if (shutting_down_) return;
    Client client = client_;
    auto settings = std::make_shared<ConfigMap>(settings_snapshot_());
    std::shared_ptr<WorkerGate> gate = lane_.gate();
    gate->enter();
    auto task = [client, settings, gate, work]() mutable -> T {
      struct Leave {
        WorkerGate& gate;
        ~Leave() { gate.leave(); }
      } leave{*gate};
      if (!client) throw std::runtime_error("尚未登入 BNI，請先登入");
      client->refresh_settings(*settings);
      return work(*client);
    };
    auto on_error = [this, receiver, failed](const TaskError& error) {
      if (!failed || receiver) tasks_report_(error, failed);
      finish_task_();
    };
    if constexpr (std::is_void_v<T>) {
      tasks_.run(std::move(task), this,
                 [this, receiver, done] {
                   if (receiver) done();
                   finish_task_();
                 },
                 on_error);
    } else {
      tasks_.run(std::move(task), this,
                 [this, receiver, done](T value) {
                   if (receiver) done(std::move(value));
                   finish_task_();
                 },
                 on_error);
    }
  };
  request_(std::move(start), on_wait);
}

}  // namespace kestrano::app
