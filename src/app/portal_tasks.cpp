// The portal lane of the shell: every worker that drives the bot passes through it.
#include <QCoreApplication>
#include <chrono>
#include <stdexcept>

#include "app/bni_app.h"
#include "core/logging.h"

namespace kestrano::app {

namespace {

void close_quietly(PortalSession& session) {
  try {
    session.close();
  } catch (const std::exception& e) {
    logging::get(logging::GUI)->debug("關閉被取代的 Chrome 失敗: {}", e.what());
  }
}

}  // namespace

void BNIApp::run_portal_task(PortalWorker worker, DoneCallback done, ErrorCallback error,
                             std::function<void()> on_wait) {
  // Shutdown is about to close the browser: a timer or a finished task asking now is too late.
  if (shut_down_) return;
  QPointer<BNIApp> self(this);
  auto start = [self, worker = std::move(worker), done = std::move(done),
                error = std::move(error)] {
    if (!self || self->shut_down_) return;
    std::shared_ptr<PortalSession> session = self->bot;
    // Copied here, on the GUI thread, which goes on writing the shell's map.
    auto settings = std::make_shared<ConfigMap>(self->config());
    std::shared_ptr<WorkerGate> gate = self->lane_.gate();
    gate->enter();
    self->run_in_thread(
        [session, settings, gate, worker]() -> std::any {
          struct Leave {
            WorkerGate& gate;
            ~Leave() { gate.leave(); }
          } leave{*gate};
          if (!session) throw std::runtime_error("尚未登入 BNI，請先登入");
          session->refresh_settings(*settings);
          return worker(*session);
        },
        [self, done](std::any result) {
          if (!self) return;
          if (done) done(std::move(result));
          self->lane_.finish();
        },
        [self, error](const std::string& message, const std::string& trace) {
          if (!self) return;
          self->handle_error_(message, trace, error);
          self->lane_.finish();
        });
  };
  if (!lane_.request(std::move(start)) && on_wait) on_wait();
}

void BNIApp::retire_session_(std::shared_ptr<PortalSession> old) {
  if (!old) return;
  if (!lane_.busy()) {
    close_quietly(*old);
    return;
  }
  retiring_.push_back(std::move(old));
  QPointer<BNIApp> self(this);
  lane_.request([self] {
    if (!self) return;
    auto sessions = std::move(self->retiring_);
    self->retiring_.clear();
    auto end = [self](auto&&...) {
      if (self) self->lane_.finish();
    };
    self->run_in_thread(
        [sessions]() -> std::any {
          for (const auto& session : sessions) close_quietly(*session);
          return {};
        },
        end, end);
  });
}

void BNIApp::close_retiring_() {
  for (const auto& session : retiring_) close_quietly(*session);
  retiring_.clear();
}

bool BNIApp::wait_for_portal_worker_() {
  lane_.drop_waiting();
  if (!lane_.busy()) return true;
  // The window keeps painting meanwhile: the closing text, the last row's line and no stale
  // question box over the page. Input waits; no new task starts once shutdown has begun.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  const std::shared_ptr<WorkerGate> gate = lane_.gate();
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

}  // namespace kestrano::app
