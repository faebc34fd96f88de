// kestrano-cli sim: the same as kestrano-sim, for the commands the guides already show.
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "portal_sim/serve.h"

namespace kestrano::cli {

int cmd_sim(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli sim [--port N]",
              "Serve the local portal simulator on 127.0.0.1 until Ctrl+C (or SIGTERM).\n"
              "The first output line is the address it listens on; --port 0 (the default)\n"
              "picks a free port. Sign in with member@example.com / kestrano-demo.");
  p.option("--port", "N", "port to listen on (0: any free port)");
  if (!p.parse(args)) return io.out << p.help(), kOk;
  int port = static_cast<int>(p.get_int("--port", 0, 65535).value_or(0));

  return sim::serve_until_signal(port, io.out, io.err, "kestrano-cli sim");
}

}  // namespace kestrano::cli
