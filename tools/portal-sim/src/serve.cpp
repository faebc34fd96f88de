/*
 * Runs one simulator until SIGINT or SIGTERM arrives, and turns a failed start into a message on
 * err and a return value of 1.
 */
#include "portal_sim/serve.h"

#include <pthread.h>

#include <csignal>
#include <exception>

#include "portal_sim/sim_server.h"

namespace kestrano::sim {

int serve_until_signal(int port, std::ostream& out, std::ostream& err, const char* program) {
  // Block the stop signals before the server threads start so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  int code = 0;
  try {
    SimOptions options;
    options.port = port;
    SimServer server(options);
    out << server.base_url() << "\n"
        << "sign in at " << server.sign_in_url() << " (member@example.com / kestrano-demo)\n"
        << "state API under " << server.base_url() << "/__sim/\n"
        << std::flush;
    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
    out << "stopped\n";
  } catch (const std::exception& e) {
    err << program << ": " << e.what() << "\n";
    code = 1;
  }
  // The server is already destroyed here, by the end of the try block or by unwinding. A second
  // signal that came during shutdown is still pending and takes effect at this call.
  pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
  return code;
}

}  // namespace kestrano::sim
