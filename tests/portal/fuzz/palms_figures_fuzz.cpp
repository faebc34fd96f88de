// libFuzzer: the dashboard's figure readers never give NaN or infinity; a percentage is within
// 0..100, a count or an amount is a whole number, and a figure comes only from plain digits
// (with commas and one decimal point), so "nan", "inf", "1e999" and "0x10" are no data.
// Byte 0 picks the kind; the rest is the figure text, and also a dashboard's body text.
// Seeds: tests/portal/fuzz/corpus/palms_figures_fuzz.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "portal/palms_parse.h"

namespace kp = kestrano::portal;

namespace {

void plain(std::string_view raw) {
  int points = 0;
  for (char c : raw) {
    if (c == '.') ++points;
    else if (c != ',' && c != '-' && (c < '0' || c > '9')) std::abort();
  }
  if (points > 1) std::abort();
}

void figure(std::optional<double> v, std::string_view kind) {
  if (!v) return;
  if (!std::isfinite(*v)) std::abort();
  if (kind == "pct" && (*v < 0 || *v > 100)) std::abort();
  if (kind != "pct" && kind != "hours" && std::trunc(*v) != *v) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* kinds[] = {"int", "amount", "pct", "hours", "other"};
  std::string_view kind = kinds[data[0] % 5];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto cast = kp::cast_palms_number(text, kind);
  figure(cast, kind);
  if (cast) plain(text);
  if (kp::cast_palms_number(text, kind) != cast) std::abort();

  if (auto matched = kp::match_palms_number(text, kind)) {
    plain(*matched);
    if (matched->empty()) std::abort();
    figure(kp::cast_palms_number(*matched, kind), kind);
  }

  kp::PalmsFigures figures = kp::parse_palms_text(text);
  for (const auto& rule : kp::PALMS_RULES) {
    auto it = figures.find(rule.key);
    if (it != figures.end()) figure(it->second, rule.kind);
  }
  if (kp::parse_palms_text(text) != figures) std::abort();
  return 0;
}
