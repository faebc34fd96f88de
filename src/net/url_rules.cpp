#include "net/url_rules.h"

#include <curl/curl.h>

#include <memory>

#include "core/text.h"

namespace kestrano::net {
namespace {

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// One part of a parsed URL, or "" when it is missing or the URL does not parse.
std::string url_part(std::string_view url, CURLUPart part) {
  Url handle(curl_url(), &curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
    return {};
  char* value = nullptr;
  if (curl_url_get(handle.get(), part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool is_allowed_url(std::string_view url) {
  const std::string scheme = core::text::ascii_lower(url_part(url, CURLUPART_SCHEME));
  const std::string host = core::text::ascii_lower(url_part(url, CURLUPART_HOST));
  if (host.empty()) return false;
  if (scheme == "https") return true;
  const bool loopback = host == "localhost" || host == "127.0.0.1" || host == "[::1]";
  return scheme == "http" && loopback;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
        hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string url_file_name(std::string_view url) {
  std::string path = url_part(url, CURLUPART_PATH);
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::string name = percent_decode(path.substr(path.rfind('/') + 1));
  return is_plain_file_name(name) ? name : std::string();
}

}  // namespace kestrano::net
