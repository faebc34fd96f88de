/*
 * Passes the words after the program name to kestrano::cli::run.
 */
#include "cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kestrano::cli::Io io;
  return kestrano::cli::run(args, io);
}
