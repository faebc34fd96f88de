/*
 * Cuts an absolute URL into authority, origin and path by plain text search, without decoding or
 * validating anything. The public functions share one helper that finds where the authority starts
 * and ends, and each slices around that span. Text without "://" yields an empty string from all
 * of them.
 */
#include "portal/portal_url.h"

#include "core/text.h"

namespace kestrano::portal {
namespace {

// [begin, end) of the authority, or npos when the text is not absolute.
std::pair<std::size_t, std::size_t> authority_span(std::string_view url) {
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {std::string_view::npos, 0};
  std::size_t begin = scheme_end + 3;
  std::size_t end = url.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = url.size();
  return {begin, end};
}

}  // namespace

std::string url_authority(std::string_view url) {
  auto [b, e] = authority_span(url);
  if (b == std::string_view::npos) return {};
  std::string_view auth = url.substr(b, e - b);
  // The last '@' counts, so an '@' inside the user info does not end up in the host.
  if (auto at = auth.rfind('@'); at != std::string_view::npos) auth.remove_prefix(at + 1);
  return core::text::ascii_lower(auth);
}

std::string url_origin(std::string_view url) {
  auto [b, e] = authority_span(url);
  if (b == std::string_view::npos) return {};
  // b - 3 steps back over "://" to the end of the scheme.
  return core::text::ascii_lower(url.substr(0, b - 3)) + "://" + url_authority(url);
}

std::string url_path(std::string_view url) {
  auto [b, e] = authority_span(url);
  if (b == std::string_view::npos) return {};
  std::size_t end = url.find_first_of("?#", e);
  std::string path(url.substr(e, end == std::string_view::npos ? std::string_view::npos : end - e));
  return path.empty() ? "/" : path;
}

}  // namespace kestrano::portal
