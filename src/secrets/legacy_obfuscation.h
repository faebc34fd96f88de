#pragma once
#include <optional>
#include <string>
#include <string_view>

// Older versions kept the portal password in the settings file as
// Base64(password XOR SHA-256(machine id)). Only read, to move it into the vault.
namespace kestrano::secrets {

// Standard Base64 with "=" padding; line breaks and blanks are skipped. nullopt when invalid.
std::optional<std::string> base64_decode(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The password, or "" when the value is not Base64 or does not decode to UTF-8.
std::string deobfuscate_password(std::string_view obfuscated, std::string_view key_text);

}  // namespace kestrano::secrets
