// kestrano-cli sim: hands over to kestrano-sim, for the commands the guides already show. The
// cli does not carry the simulator itself: the program installed beside it serves.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "core/install_layout.h"

namespace kestrano::cli {

int cmd_sim(const std::vector<std::string>& args, Io& io) {
  ArgParser p("kestrano-cli sim [--port N]",
              "Serve the local portal simulator on 127.0.0.1 until Ctrl+C (or SIGTERM).\n"
              "The first output line is the address it listens on; --port 0 (the default)\n"
              "picks a free port. Sign in with member@example.com / kestrano-demo.\n"
              "Runs kestrano-sim, which is installed beside kestrano-cli.");
  p.option("--port", "N", "port to listen on (0: any free port)");
  if (!p.parse(args)) return io.out << p.help(), kOk;
  const int port = static_cast<int>(p.get_int("--port", 0, 65535).value_or(0));

  const std::filesystem::path sim = find_program("kestrano-sim");
  if (sim.empty()) {
    io.err << "kestrano-cli sim: kestrano-sim is not installed beside kestrano-cli\n";
    return kFailure;
  }
  const std::string port_text = std::to_string(port);
  // exec keeps this process id, so Ctrl+C, SIGTERM and the exit code reach the simulator as
  // they did when it ran in here.
  io.out.flush();
  std::cout.flush();
  ::execl(sim.c_str(), "kestrano-sim", "--port", port_text.c_str(), static_cast<char*>(nullptr));
  io.err << "kestrano-cli sim: cannot start " << sim.string() << ": " << std::strerror(errno)
         << "\n";
  return kFailure;
}

}  // namespace kestrano::cli
