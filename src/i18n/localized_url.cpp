#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "i18n/translator.h"

namespace kestrano::i18n {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string form_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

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
