#pragma once
#include <string>

// How the advice texts write numbers.
namespace kestrano::scoring {

// Shortest decimal form without trailing zeros ("95.5", "90"); sums such as 13.5 - 13.01 are
// rounded to 6 decimals so binary noise never shows.
std::string shortest_number(double x);
// Two decimals ("0.27").
std::string two_decimals(double x);
// Whole number with thousands separators ("1,234,567").
std::string with_commas(long long n);
// Fraction cut off, as a whole count; far out-of-range figures are clamped.
long long whole_number(double x);

}  // namespace kestrano::scoring
