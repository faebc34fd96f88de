#pragma once
#include <functional>
#include <iostream>
#include <string>
#include <vector>

// The stand-alone remote agent: `kestrano-remote [--verbose] <subcommand> ...`.
namespace kestrano::remote {

struct CliIo {
  std::istream& in = std::cin;
  std::ostream& out = std::cout;
  std::ostream& err = std::cerr;  // log lines and usage errors
};

// Exit code: 0 success; 1 failed doctor or an unexpected failure (with its description on
// err); 2 for RemoteAgentError / RemoteAPIError and usage errors. `args` excludes the
// program name.
int main(const std::vector<std::string>& args, CliIo& io);
int main(const std::vector<std::string>& args);

// One line from a terminal without echo (prompt on standard error), else one line from `in`.
std::string read_password(const std::string& prompt, CliIo& io);

}  // namespace kestrano::remote
