/*
 * Converts between UTF-8 and code points, and builds small text helpers on that so whitespace and
 * length are judged by character, not by byte. trim, squash and prefix decode, edit and encode
 * again, while contains and erase_all search the bytes directly. Malformed input raises no error:
 * decode puts U+FFFD where it cannot read a sequence.
 */
#include "portal/portal_text.h"

#include "core/text.h"

namespace kestrano::portal::text {

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xE4 >> 4 is 14, so three bytes. A stray
    // continuation byte such as 0x80 gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // Masks off the length marker: for three bytes 0x7F >> 3 is 0x0F, so 0xE4 leaves 4.
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back(ok ? cp : U'\uFFFD');
    // After a broken sequence only one byte is skipped, so a valid character starting inside it is
    // still read.
    i += ok ? len : 1;
  }
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Includes the ideographic space U+3000; the range ending at U+200A leaves out the zero-width
// space U+200B.
bool is_space(char32_t c) {
  return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0x1C || c == 0x1D || c == 0x1E ||
         c == 0x1F || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim(std::string_view s) {
  std::u32string u = decode(s);
  std::size_t b = 0, e = u.size();
  while (b < e && is_space(u[b])) ++b;
  while (e > b && is_space(u[e - 1])) --e;
  return encode(std::u32string_view(u).substr(b, e - b));
}

std::string squash(std::string_view s) {
  std::u32string out;
  for (char32_t c : decode(core::text::ascii_lower(s)))
    if (!is_space(c)) out.push_back(c);
  return encode(out);
}

// Counts code points, so no character is cut: three of "一對一會面" give "一對一". Shorter input is
// returned byte for byte.
std::string prefix(std::string_view s, std::size_t n) {
  std::u32string u = decode(s);
  if (u.size() <= n) return std::string(s);
  return encode(std::u32string_view(u).substr(0, n));
}

bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

std::string erase_all(std::string_view hay, std::string_view needle) {
  std::string out(hay);
  // An empty needle is found at every position and would keep the loop running forever.
  if (needle.empty()) return out;
  // The search resumes where the erased text began, so a match formed across the join stays:
  // erasing "ab" from "aabb" leaves "ab".
  for (std::size_t pos = out.find(needle); pos != std::string::npos; pos = out.find(needle, pos))
    out.erase(pos, needle.size());
  return out;
}

}  // namespace kestrano::portal::text
