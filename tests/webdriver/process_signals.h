#pragma once
// Reads a process's signal masks from /proc (Linux), for tests about how programs start and stop.
#include <sys/types.h>

#include <fstream>
#include <string>

namespace kestrano::testing {

// The mask of `field` ("SigBlk", "SigIgn", "SigCgt") of process `pid`; 0 when it cannot be read.
inline unsigned long long proc_signal_mask(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0)
      return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  return 0;
}

// The bit of `signal` in such a mask.
constexpr unsigned long long signal_bit(int signal) {
  return 1ULL << (signal - 1);
}

}  // namespace kestrano::testing
