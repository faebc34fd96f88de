/*
 * Turns typed figures into numbers and back into text. Both public helpers first strip commas and
 * white space, then hand the rest to one strict parser that accepts a sign, digits and a single
 * point. Text that fails there becomes no data when reading, and 0 when stepping.
 */
#include "app/traffic_figures.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "scoring/number_text.h"

namespace kestrano::app {
namespace {

std::string without_commas_and_spaces(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (c != ',' && !std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

}  // namespace

std::optional<double> plain_decimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  int digits = 0;
  bool point = false;
  for (std::size_t j = i; j < text.size(); ++j) {
    const char c = text[j];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  // from_chars takes a leading minus but not a plus, so the plus is cut. text[0] exists here
  // because at least one digit was found.
  std::string plain(text.substr(text[0] == '+' ? 1 : 0));
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A digit string too long for a double ends here as out of range.
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

scoring::TrafficStats read_tl_stats(const std::map<std::string, std::string>& entries) {
  scoring::TrafficStats stats;
  for (const auto& [key, text] : entries) {
    std::string figure = without_commas_and_spaces(text);
    while (!figure.empty() && figure.back() == '%') figure.pop_back();
    if (figure.empty()) continue;
    if (const auto value = plain_decimal(figure)) stats[key] = *value;
  }
  return stats;
}

std::string tl_bump(std::string_view text, double delta) {
  const double start = plain_decimal(without_commas_and_spaces(text)).value_or(0.0);
  // "1,200" with 1 gives 1201; "0.5" with -1 stops at 0.
  const double value = std::max(0.0, start + delta);
  const double whole = std::round(value);
  if (std::fabs(value - whole) < 1e-9) return std::to_string(static_cast<long long>(whole));
  return scoring::shortest_number(value);
}

}  // namespace kestrano::app
