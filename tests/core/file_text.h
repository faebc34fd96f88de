/*
 * Small helpers that read or write a whole file in binary mode, so line endings are left alone.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrano::testing {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Any earlier contents are discarded.
inline void spit(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace kestrano::testing
