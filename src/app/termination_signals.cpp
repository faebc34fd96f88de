/*
 * Turns termination signals into an ordinary end of the Qt event loop on Unix and macOS. The
 * handler writes one byte into a socket pair, and a notifier on the other end, running in the
 * event loop, marks the application and exits. The mark stays readable after the loop has ended.
 * On other platforms both functions return false.
 */
#include "app/termination_signals.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QVariant>
#include <cerrno>
#include <csignal>

namespace kestrano::app {
namespace {

constexpr const char* kTerminating = "_kestrano_terminating";

// The write end of the self-pipe; a signal handler can only reach a file-scope value.
volatile std::sig_atomic_t g_signal_fd = -1;

extern "C" void on_termination_signal(int) {
  const int saved = errno;
  const char byte = 1;
  // write is allowed inside a signal handler, while Qt calls are not. It may change errno, which
  // the interrupted code could be about to read, hence the save and restore.
  if (g_signal_fd >= 0) (void)!::write(g_signal_fd, &byte, 1);
  errno = saved;
}

}  // namespace

bool quit_on_termination_signals(QCoreApplication& application) {
  if (g_signal_fd >= 0) return true;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  for (int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // Set before the handlers are installed, so the first signal already finds a descriptor to write
  // to.
  g_signal_fd = fds[1];
  auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, &application);
  QObject::connect(notifier, &QSocketNotifier::activated, &application,
                   [fd = fds[0], app = &application] {
                     char drain[16];
                     // Several signals may have queued bytes; emptying the non-blocking socket
                     // turns them into one quit.
                     while (::read(fd, drain, sizeof drain) > 0) {
                     }
                     app->setProperty(kTerminating, QVariant(true));
                     QCoreApplication::exit(0);  // every loop, a dialog's too
                   });
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  bool all = true;
  // The call stands before "&& all", so one failure does not skip the remaining signals.
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    all = ::sigaction(signal, &action, nullptr) == 0 && all;
  return all;
}

bool termination_requested(const QCoreApplication& application) {
  return application.property(kTerminating).toBool();
}

}  // namespace kestrano::app

#else

namespace kestrano::app {
bool quit_on_termination_signals(QCoreApplication&) {
  return false;
}
bool termination_requested(const QCoreApplication&) {
  return false;
}
}  // namespace kestrano::app

#endif
