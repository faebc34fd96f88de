#pragma once
#include <string>
#include <string_view>
#include <vector>

// Small UTF-8 helpers for comparing portal texts (labels, statuses, notes).
namespace kestrano::portal::text {

// Code points of `s`; invalid bytes become U+FFFD.
std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);

bool is_space(char32_t c);  // ASCII and Unicode white space, U+3000 included
std::string trim(std::string_view s);
// Lower case with every white-space character removed.
std::string squash(std::string_view s);
// The first `n` code points of `s`.
std::string prefix(std::string_view s, std::size_t n);
bool contains(std::string_view hay, std::string_view needle);
// Removes every occurrence of `needle` (nothing when it is empty).
std::string erase_all(std::string_view hay, std::string_view needle);

}  // namespace kestrano::portal::text
