#pragma once
#include <ostream>

namespace kestrano::sim {

// Serves the simulator on 127.0.0.1:`port` (0: a free port) until SIGINT or SIGTERM. The first
// line written to `out` is the address. Returns the process exit code (0, or 1 when the server
// could not start, with the reason on `err` after `program`).
int serve_until_signal(int port, std::ostream& out, std::ostream& err, const char* program);

}  // namespace kestrano::sim
