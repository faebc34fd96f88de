#pragma once
// Finds the string literals of C++ sources, for the check that every Chinese interface text
// has a translation.
#include <filesystem>
#include <string>
#include <vector>

namespace kestrano::testing {

struct SourceLiteral {
  std::string text;       // adjacent literals joined, escapes decoded
  int line = 0;           // line of the first piece
  std::string statement;  // code of the statement before the literal (comments removed)
};

std::vector<SourceLiteral> scan_literals(const std::string& code);

// True when the text holds a Han character.
bool has_han(const std::string& utf8);

}  // namespace kestrano::testing
