/*
 * Converts between raw bytes and unpadded URL-safe base64 text for envelope fields. Encoding packs
 * three bytes into four characters. b64url_decode wraps the bare decoder with size limits before
 * and after it and turns each failure into a RemoteAPIError that names the field.
 */
#include "remote/b64url.h"

#include "remote/errors.h"

namespace kestrano::remote {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

std::string b64url_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Testing i + 2 rather than size() - 2 avoids unsigned wrap-around on inputs shorter than two
  // bytes.
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One leftover byte gives two characters and two give three: "A" (0x41) becomes "QQ".
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// On false, out may already hold part of the decoded bytes, so use it only after true. "QQ" is
// padded to "QQ==", stripped back to "QQ", and its 12 bits give the byte 0x41.
bool b64url_decode_strict(std::string_view text, std::string& out) {
  std::string padded(text);
  while (padded.size() % 4 != 0) padded += '=';
  std::size_t pad = 0;
  while (pad < padded.size() && pad < 2 && padded[padded.size() - 1 - pad] == '=') ++pad;
  std::string_view body(padded.data(), padded.size() - pad);
  // After padding: at most two "=", and a lone leftover character cannot encode a byte.
  if (body.size() % 4 == 1) return false;
  out.clear();
  out.reserve(body.size() * 3 / 4);
  // Old high bits shift out of acc harmlessly: at most 12 bits are pending, and the mask takes the
  // next 8.
  unsigned acc = 0;
  int bits = 0;
  for (char c : body) {
    int v = sextet(c);
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return true;
}

std::string b64url_decode(std::string_view value, const std::string& field,
                           std::size_t max_bytes) {
  // The text length is checked first, so an oversized field is refused before any decoding.
  if (value.empty() || value.size() > 2 * max_bytes) {
    throw RemoteAPIError("invalid_envelope", field + " 格式錯誤");
  }
  std::string out;
  if (!b64url_decode_strict(value, out)) {
    throw RemoteAPIError("invalid_envelope", field + " 不是合法 base64url");
  }
  if (out.empty() || out.size() > max_bytes) {
    throw RemoteAPIError("invalid_envelope", field + " 長度錯誤");
  }
  return out;
}

}  // namespace kestrano::remote
