#pragma once
#include <string>
#include <string_view>

#include "net/https_client.h"
#include "scoring/vendor_settings.h"

// Signed JSON requests to the vendor service: the body's HMAC-SHA256 in the "X-Sig" header.
namespace kestrano::scoring {

// Lower-case hexadecimal HMAC-SHA256 of `body` under `key`.
std::string hmac_sha256_hex(std::string_view key, std::string_view body);

// POSTs `body` (JSON, sent byte for byte as given) to base_url + `path` over verified TLS
// within the settings' timeout, reading at most `max_response_bytes`. Throws net::HttpError.
net::HttpResponse post_signed_json(const VendorSettings& settings, std::string_view path,
                                   const std::string& body, std::size_t max_response_bytes);

}  // namespace kestrano::scoring
