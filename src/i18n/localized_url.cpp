/*
 * Sets the lang query parameter of a URL to a normalised language code. The fragment is cut off
 * first and the query second; parse_query turns the query into an ordered list of decoded pairs,
 * put adds or replaces lang in it, and the parts are joined again with each name and value
 * re-encoded.
 */
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "i18n/translator.h"
#include "core/url_encoding.h"

namespace kestrano::i18n {
namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// Of a repeated name the last value wins, in the place of the first occurrence.
void put(Query& query, std::string name, std::string value) {
  for (auto& [n, v] : query)
    if (n == name) return void(v = std::move(value));
  query.emplace_back(std::move(name), std::move(value));
}

Query parse_query(std::string_view q) {
  Query query;
  while (!q.empty()) {
    auto amp = q.find('&');
    std::string_view field = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    if (field.empty()) continue;
    auto eq = field.find('=');
    // A field without "=" gets an empty value, so "a" comes back as "a=".
    std::string_view value = eq == std::string_view::npos ? "" : field.substr(eq + 1);
    put(query, form_decode(field.substr(0, eq)), form_decode(value));
  }
  return query;
}

}  // namespace

std::string localized_url(std::string_view url) {
  return localized_url(url, get_locale());
}

std::string localized_url(std::string_view url, std::string_view language) {
  const std::string code = normalize_locale(language).value_or(std::string(DEFAULT_LOCALE));
  std::string_view fragment;
  // The fragment must go first, since a "?" behind the "#" belongs to it: "/p#x?y" has no query.
  if (auto hash = url.find('#'); hash != std::string_view::npos) {
    fragment = url.substr(hash + 1);
    url = url.substr(0, hash);
  }
  std::string_view query_text;
  if (auto q = url.find('?'); q != std::string_view::npos) {
    query_text = url.substr(q + 1);
    url = url.substr(0, q);
  }
  Query query = parse_query(query_text);
  // An existing lang keeps its place: "?lang=en&x=1" set to fil becomes "?lang=fil&x=1".
  put(query, "lang", code);
  std::string out(url);
  char sep = '?';
  for (const auto& [n, v] : query) {
    out += sep;
    out += form_encode(n) + "=" + form_encode(v);
    sep = '&';
  }
  if (!fragment.empty()) out += "#" + std::string(fragment);
  return out;
}

}  // namespace kestrano::i18n
