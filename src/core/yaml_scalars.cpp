/*
 * Decides from its shape what value an unquoted YAML scalar has. resolve_plain tries the patterns
 * in turn and hands digits to parse_int or parse_float; text that matches nothing, or a number
 * that doesn't fit, comes back as a string. looks_like_other_type starts from that answer and adds
 * shapes that resolve_plain leaves as text, so the writer can quote more than this reader needs.
 */
#include "core/yaml_scalars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <regex>
#include <string>

namespace kestrano::yaml_scalars {
namespace {

struct Patterns {
  // Same shapes as a YAML 1.1 safe loader's implicit resolvers.
  std::regex null_re{R"(~|null|Null|NULL|)"};
  // Only these spellings count, so "tRUE" stays text.
  std::regex true_re{R"(yes|Yes|YES|true|True|TRUE|on|On|ON)"};
  std::regex false_re{R"(no|No|NO|false|False|FALSE|off|Off|OFF)"};
  std::regex int_bin{R"([-+]?0b[0-1_]+)"};
  std::regex int_oct{R"([-+]?0[0-7_]+)"};
  std::regex int_dec{R"([-+]?(?:0|[1-9][0-9_]*))"};
  std::regex int_hex{R"([-+]?0x[0-9a-fA-F_]+)"};
  // Each part after a colon is at most 59: "7:30" matches, "1:60" does not.
  std::regex sexagesimal{R"([-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?)"};
  // Needs a dot, and a sign in the exponent: "1.5e+3" is a float, while "1e5" and "1.5e3" stay
  // text.
  std::regex float_re{
      R"([-+]?(?:[0-9][0-9_]*)\.[0-9_]*(?:[eE][-+][0-9]+)?|\.[0-9_]+(?:[eE][-+][0-9]+)?)"};
  std::regex inf_re{R"([-+]?\.(?:inf|Inf|INF))"};
  std::regex nan_re{R"(\.(?:nan|NaN|NAN))"};
  std::regex timestamp{R"([0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:(?:[Tt]|[ \t]+)[0-9].*)?)"};
  // Extra shapes other readers take as non-strings (YAML 1.2 core, 1.1 booleans y/n).
  std::regex loose_number{R"([-+]?(?:\.[0-9]+|[0-9][0-9_]*(?:\.[0-9_]*)?)(?:[eE][-+]?[0-9]+)?)"};
  std::regex yes_no_short{R"(y|Y|n|N)"};
  std::regex octal_12{R"(0o[0-7]+)"};
};

const Patterns& patterns() {
  // Compiled once, on first use, because building a regex is costly.
  static const Patterns p;
  return p;
}

// The whole text must match, so "on" is a boolean but "one" is not.
bool full(const std::regex& r, std::string_view s) {
  return std::regex_match(s.begin(), s.end(), r);
}

std::string without_underscores(std::string_view s) {
  std::string out;
  std::copy_if(s.begin(), s.end(), std::back_inserter(out), [](char c) { return c != '_'; });
  return out;
}

// prefix is the length of "0b", "0x" or "0" after the sign. "-0x1F" has the body "1F", 31, and
// gives -31.
nlohmann::ordered_json parse_int(std::string_view text, int base, std::size_t prefix) {
  std::string digits = without_underscores(text);
  bool negative = !digits.empty() && digits[0] == '-';
  std::size_t start = (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) ? 1 : 0;
  std::string body = digits.substr(start + prefix);
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, base);
  if (ec != std::errc() || ptr != body.data() + body.size()) return std::string(text);
  if (negative) {
    // The negative range reaches one further than the positive, to 2^63; 0 - value then wraps in
    // unsigned arithmetic to the matching bit pattern.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
      return std::string(text);
    return static_cast<std::int64_t>(0 - value);
  }
  if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(value);
  return value;
}

nlohmann::ordered_json parse_float(std::string_view text) {
  std::string s = without_underscores(text);
  double value = 0;
  const char* first = s.data();
  // from_chars rejects a leading "+".
  if (!s.empty() && s[0] == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value);
  // "1.0e+999" is out of range for a double and stays text.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::string(text);
  return value;
}

}  // namespace

nlohmann::ordered_json resolve_plain(std::string_view text) {
  const Patterns& p = patterns();
  if (full(p.null_re, text)) return nullptr;
  if (full(p.true_re, text)) return true;
  if (full(p.false_re, text)) return false;
  if (full(p.sexagesimal, text)) return std::string(text);  // "7:30" is a time, not 450
  if (full(p.int_bin, text)) return parse_int(text, 2, 2);
  if (full(p.int_hex, text)) return parse_int(text, 16, 2);
  if (full(p.int_oct, text)) return parse_int(text, 8, 1);
  if (full(p.int_dec, text)) return parse_int(text, 10, 0);
  if (full(p.inf_re, text)) {
    double inf = std::numeric_limits<double>::infinity();
    return text.front() == '-' ? -inf : inf;
  }
  if (full(p.nan_re, text)) return std::numeric_limits<double>::quiet_NaN();
  if (full(p.float_re, text)) return parse_float(text);
  return std::string(text);
}

bool looks_like_other_type(std::string_view text) {
  const Patterns& p = patterns();
  if (!resolve_plain(text).is_string()) return true;
  // Base-60 numbers have to be tested here, since resolve_plain returns them as strings; "1e5" is
  // caught by loose_number.
  return full(p.sexagesimal, text) || full(p.timestamp, text) || full(p.loose_number, text) ||
         full(p.yes_no_short, text) || full(p.octal_12, text) || text == "<<" || text == "=";
}

}  // namespace kestrano::yaml_scalars
