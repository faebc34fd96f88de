#pragma once
#include <optional>
#include <string>
#include <string_view>

// Amounts written in referral names and private notes: digits, currency marks and Chinese
// numerals. Usable without a browser.
namespace kestrano::portal {

// Value of a Chinese numeral character (零〇一二兩两…九 → 0..9), or -1.
int cn_digit_value(char32_t c);
// Value of a Chinese unit character (十百千萬万億亿), or 0.
long long cn_unit_value(char32_t c);

// Reads a run of Chinese numeral characters as a whole number; nullopt when the text is empty,
// holds another character, names no numeral, or reads as 0.
std::optional<long long> cn_to_int(std::string_view text);

// The amount a free text names: the largest currency-marked candidate, else the largest plain
// one; candidates of 0 or less are dropped. nullopt when there is none.
std::optional<long long> parse_amount_from_notes(std::string_view text);

// Notes text with the program's own thank-you text taken out, so that a text we wrote (whose
// wording may hold a numeral, like the default "十二萬分感謝你") is never read as an amount.
std::string notes_without_own_text(std::string_view notes, std::string_view own_note);

}  // namespace kestrano::portal
