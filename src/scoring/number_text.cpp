/*
 * Formats figures for the advice texts and the score report, and cuts doubles to whole counts. The
 * formatting goes through to_chars or snprintf into fixed buffers, with special cases for
 * non-finite values and negative zero.
 */
#include "scoring/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kestrano::scoring {
namespace {

// Without a precision, to_chars writes the fewest digits that read back as the same double. Fixed
// notation of any finite double fits in 512 characters.
std::string fixed(double x, std::optional<int> precision) {
  std::array<char, 512> buf{};
  auto res = precision
                 ? std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed,
                                 *precision)
                 : std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
  return std::string(buf.data(), res.ptr);
}

std::string strip_zeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string shortest_number(double x) {
  if (!std::isfinite(x)) return x > 0 ? "inf" : (x < 0 ? "-inf" : "nan");
  if (x == 0) x = 0;  // no "-0"
  std::string s = fixed(x, std::nullopt);
  const auto dot = s.find('.');
  // 0.4900000000000002 has more than 6 decimals, so it becomes "0.490000" and then "0.49".
  if (dot != std::string::npos && s.size() - dot - 1 > 6) s = strip_zeros(fixed(x, 6));
  // Rounding can bring the sign back: -0.0000001 turns into "-0.000000" and is stripped to "-0".
  return s == "-0" ? "0" : s;
}

std::string two_decimals(double x) {
  std::array<char, 512> buf{};
  std::snprintf(buf.data(), buf.size(), "%.2f", x);
  return buf.data();
}

std::string with_commas(long long n) {
  // Adding 1 before negating avoids overflow for the smallest long long.
  std::string digits = std::to_string(n < 0 ? -(n + 1) + 1ULL : static_cast<unsigned long long>(n));
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

long long whole_number(double x) {
  // Casting NaN to an integer is undefined, and clamp would not remove it.
  if (std::isnan(x)) return 0;
  return static_cast<long long>(std::clamp(std::trunc(x), -1e15, 1e15));
}

}  // namespace kestrano::scoring
