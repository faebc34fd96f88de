/*
 * Recovers a password from its old settings-file form by undoing the Base64, then the XOR with a
 * SHA-256 digest, and finally checking that the result is UTF-8. The old form carries no checksum,
 * so that last check is the only sign of a wrong key text. Each failure ends in an empty string.
 */
#include "secrets/legacy_obfuscation.h"

#include "secrets/crypto.h"

namespace kestrano::secrets {
namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Length of the UTF-8 sequence that starts with `lead`, or 0 when it cannot start one.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin over-long forms, so
  // none of them may start a sequence.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (!is_blank(c)) digits.push_back(c);
  if (digits.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // At most two trailing "=" count as padding; one anywhere else reaches sextet() and makes the
  // input invalid.
  while (padding < 2 && padding < digits.size() && digits[digits.size() - 1 - padding] == '=')
    ++padding;
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < digits.size() - padding; ++i) {
    int v = sextet(digits[i]);
    if (v < 0) return std::nullopt;
    // Each digit adds 6 bits and a byte leaves once 8 are waiting. For "QUJD", Q=16 and U=20 give
    // 1044 with 12 bits; shifting right by 4 yields 65, "A", and 4 bits wait for the next digit.
    // Older bits shifted out at the top have already been written.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t n = sequence_length(lead);
    // The length test must come before the loop, which reads up to n - 1 bytes past the lead.
    if (n == 0 || i + n > bytes.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    // For a one-byte character at the end this falls back to the lead itself, which stays in
    // bounds and matches none of the cases below.
    auto second = static_cast<unsigned char>(bytes[i + 1 < bytes.size() ? i + 1 : i]);
    // Over-long forms, UTF-16 surrogates and code points above U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
      return false;
    i += n;
  }
  return true;
}

std::string deobfuscate_password(std::string_view obfuscated, std::string_view key_text) {
  std::optional<std::string> bytes = base64_decode(obfuscated);
  if (!bytes) return {};
  std::string digest = crypto::sha256(key_text);
  // XOR is its own inverse. The 32-byte digest repeats, so byte 32 is combined with digest[0]
  // again.
  for (std::size_t i = 0; i < bytes->size(); ++i) (*bytes)[i] ^= digest[i % digest.size()];
  if (!is_valid_utf8(*bytes)) {
    crypto::cleanse(*bytes);
    return {};
  }
  return std::move(*bytes);
}

}  // namespace kestrano::secrets
