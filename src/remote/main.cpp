#include <string>
#include <vector>

#include "core/logging.h"
#include "remote/command_line.h"

int main(int argc, char** argv) {
  // The command line writes its own log lines to standard error (see CommandLog).
  kestrano::logging::get(kestrano::logging::REMOTE)->sinks().clear();
  std::vector<std::string> args(argv + 1, argv + argc);
  return kestrano::remote::main(args);
}
