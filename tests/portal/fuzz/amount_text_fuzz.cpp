// libFuzzer: amounts read from free text and Chinese numerals are never 0 or negative, the same
// text always gives the same answer, and a leading letter before the text changes nothing.
// The input up to a NUL byte is the notes, the rest is the program's own note taken out of
// them. Seeds: tests/portal/fuzz/corpus/amount_text_fuzz.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "portal/amount_text.h"

namespace kp = kestrano::portal;

namespace {

void positive(const std::optional<long long>& v) {
  if (v && *v <= 0) std::abort();
}

void check(const std::string& text) {
  auto amount = kp::parse_amount_from_notes(text);
  positive(amount);
  if (kp::parse_amount_from_notes(text) != amount) std::abort();
  if (kp::parse_amount_from_notes("x" + text) != amount) std::abort();
  auto numeral = kp::cn_to_int(text);
  positive(numeral);
  if (kp::cn_to_int(text) != numeral) std::abort();
  // A whole numeral is also the amount of a text that is only that numeral.
  if (numeral && amount != numeral) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\0');
  std::string notes = input.substr(0, cut);
  std::string own = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  check(notes);
  std::string left = kp::notes_without_own_text(notes, own);
  if (left.size() > notes.size()) std::abort();
  check(left);
  return 0;
}
