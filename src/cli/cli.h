#pragma once
#include <iostream>
#include <string>
#include <vector>

namespace kestrano::cli {

// Streams a subcommand talks through, so tests can run it in-process.
struct Io {
  std::istream& in = std::cin;
  std::ostream& out = std::cout;
  std::ostream& err = std::cerr;
};

using CommandFn = int (*)(const std::vector<std::string>& args, Io& io);

struct Command {
  const char* name;
  const char* summary;
  CommandFn run;
};

// Every subcommand of kestrano-cli, in the order --help lists them.
const std::vector<Command>& commands();

// Entry point shared by main() and the tests: returns the exit code.
int run(const std::vector<std::string>& argv, Io& io);

}  // namespace kestrano::cli
