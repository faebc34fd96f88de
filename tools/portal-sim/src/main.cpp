// kestrano-sim: the local portal simulator, stand-alone, until interrupted.
#include <cstdlib>
#include <iostream>
#include <string>

#include "portal_sim/serve.h"

namespace {

// Turns the command line into a port and hands it to serve_until_signal, whose result becomes the
// exit code. Help exits with 0 and a bad argument with 2, both before any server starts.
constexpr const char* kUsage =
    "usage: kestrano-sim [--port N]\n\n"
    "Serve the local portal simulator on 127.0.0.1 until Ctrl+C (or SIGTERM).\n"
    "The first output line is the address it listens on; --port 0 (the default)\n"
    "picks a free port. Sign in with member@example.com / kestrano-demo.\n";

// The port of "--port N" or "--port=N"; -1 when the value is not a port.
int parse_port(const std::string& text) {
  // At most five digits keeps std::stoi within int: "99999" converts and then fails the range
  // check. Signs are refused, so -1 can only mean an error.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  int port = std::stoi(text);
  return port <= 65535 ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    std::string value;
    // A "--port" at the end, with no value after it, falls through to the unknown argument
    // message.
    if (arg == "--port" && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.rfind("--port=", 0) == 0) {
      value = arg.substr(7);
    } else {
      std::cerr << "kestrano-sim: unknown argument '" << arg << "'\n" << kUsage;
      return 2;
    }
    port = parse_port(value);
    if (port < 0) {
      std::cerr << "kestrano-sim: --port takes a number from 0 to 65535\n";
      return 2;
    }
  }
  return kestrano::sim::serve_until_signal(port, std::cout, std::cerr, "kestrano-sim");
}
