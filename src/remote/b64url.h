#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrano::remote {

// base64url (RFC 4648 section 5) without "=" padding.
std::string b64url_encode(std::string_view bytes);

// Strict decode of one envelope field: a non-empty text of at most 2 * max_bytes characters,
// URL-safe alphabet only, padding optional, 1 .. max_bytes bytes once decoded. Throws
// RemoteAPIError("invalid_envelope", field + " 格式錯誤" / " 不是合法 base64url" / " 長度錯誤").
std::string b64url_decode(std::string_view value, const std::string& field, std::size_t max_bytes);

// The bare decoder: false on any character outside the alphabet or misplaced padding.
bool b64url_decode_strict(std::string_view text, std::string& out);

}  // namespace kestrano::remote
