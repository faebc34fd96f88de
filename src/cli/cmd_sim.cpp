// kestrano-cli sim: the local portal simulator, stand-alone, until interrupted.
#include <csignal>
#include <exception>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "portal_sim/sim_server.h"

namespace kestrano::cli {

int cmd_sim(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli sim [--port N]",
              "Serve the local portal simulator on 127.0.0.1 until Ctrl+C (or SIGTERM).\n"
              "The first output line is the address it listens on; --port 0 (the default)\n"
              "picks a free port. Sign in with member@example.com / kestrano-demo.");
  p.option("--port", "N", "port to listen on (0: any free port)");
  if (!p.parse(args)) return io.out << p.help(), kOk;
  int port = static_cast<int>(p.get_int("--port", 0, 65535).value_or(0));

  // Block the stop signals before the server threads start so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  try {
    sim::SimOptions options;
    options.port = port;
    sim::SimServer server(options);
    io.out << server.base_url() << "\n"
           << "sign in at " << server.sign_in_url() << " (member@example.com / kestrano-demo)\n"
           << "state API under " << server.base_url() << "/__sim/\n"
           << std::flush;
    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
    io.out << "stopped\n";
  } catch (const std::exception& e) {
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
    io.err << "kestrano-cli sim: " << e.what() << "\n";
    return kFailure;
  }
  pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
  return kOk;
}

}  // namespace kestrano::cli
