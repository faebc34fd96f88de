/*
 * Runs the simulator as a child process and talks to it over loopback HTTP. Starting has two
 * stages: the child's first output line yields the address and port, then a page is requested
 * until it answers. Both stages share one timer, and a failure after launch stops the child again.
 * Resetting the data needs the port found at start and a child that is still running.
 */
#include "app/practice_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <httplib.h>
#include <regex>

#if defined(__linux__)
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include "core/install_layout.h"
#include "core/logging.h"

namespace kestrano::app {
namespace {

// Answers within this long or counts as not answering.
constexpr int PROBE_TIMEOUT_S = 1;

}  // namespace

PracticeSimulator::PracticeSimulator(QObject* parent) : QObject(parent) {}

PracticeSimulator::~PracticeSimulator() {
  stop();
}

std::string PracticeSimulator::find_executable() {
  return find_program("kestrano-sim").string();
}

bool PracticeSimulator::start(std::string& error, int timeout_ms) {
  const std::string exe = find_executable();
  if (exe.empty()) {
    error = "kestrano-sim not found beside " + QCoreApplication::applicationDirPath().toStdString();
    return false;
  }
#if defined(__linux__)
  // The kernel ends the child when this program ends, however it ends.
  const pid_t parent = ::getpid();
  // The modifier runs in the child between fork and exec, so only simple system calls belong here.
  process_.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent pid
    // reveals that, and the child leaves at once.
    if (::getppid() != parent) ::_exit(0);
  });
#endif
  process_.setProgram(QString::fromStdString(exe));
  process_.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setStandardErrorFile(QProcess::nullDevice());
  process_.start();
  if (!process_.waitForStarted(timeout_ms)) {
    error = "kestrano-sim did not start: " + process_.errorString().toStdString();
    return false;
  }
  // The first line is the address it listens on.
  QElapsedTimer waited;
  waited.start();
  std::string first;
  // Waits in 100 ms slices, so a child that exits early ends the loop before the full timeout.
  while (waited.elapsed() < timeout_ms) {
    if (process_.canReadLine()) {
      first = process_.readLine().trimmed().toStdString();
      break;
    }
    if (!process_.waitForReadyRead(100) && process_.state() == QProcess::NotRunning) break;
  }
  std::smatch m;
  static const std::regex address(R"((http://127\.0\.0\.1:(\d+)))");
  // An empty line, left by a timeout or an early exit, fails here as well.
  if (!std::regex_search(first, m, address)) {
    error = "kestrano-sim gave no address";
    stop();
    return false;
  }
  base_url_ = m[1];
  port_ = std::stoi(m[2]);
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(PROBE_TIMEOUT_S);
  client.set_read_timeout(PROBE_TIMEOUT_S);
  while (waited.elapsed() < timeout_ms) {
    // Any status below 500 counts as an answer, so a redirect or a 404 also proves the server is
    // up.
    if (auto res = client.Get("/web/dashboard"); res && res->status < 500) {
      logging::get(logging::GUI)->info("練習模式模擬網站: {}", base_url_);
      return true;
    }
    // Serves as the 50 ms pause between probes and also notices when the child has exited.
    process_.waitForFinished(50);
    if (process_.state() == QProcess::NotRunning) break;
  }
  error = "kestrano-sim did not answer";
  stop();
  return false;
}

bool PracticeSimulator::reset_data(std::string& error) {
  // stop() leaves port_ set, so the port alone does not prove there is a child to ask.
  if (port_ == 0 || !running()) {
    error = "kestrano-sim is not running";
    return false;
  }
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(2);
  client.set_read_timeout(5);
  auto res = client.Post("/__sim/reset", "{}", "application/json");
  if (!res || res->status != 200) {
    error = res ? "HTTP " + std::to_string(res->status) : httplib::to_string(res.error());
    return false;
  }
  return true;
}

void PracticeSimulator::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(3000)) {
    process_.kill();
    process_.waitForFinished(1000);
  }
}

}  // namespace kestrano::app
