#include "net/update_checker.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/text.h"
#include "core/vendor.h"
#include "core/version.h"
#include "net/url_rules.h"

namespace kestrano::net {
namespace {

struct LastError {
  std::mutex mutex;
  std::string text;
};

LastError& last_error_state() {
  static LastError state;
  return state;
}

void set_last_error(const std::string& text) {
  std::lock_guard lock(last_error_state().mutex);
  last_error_state().text = text;
}

const char* kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::connect_timeout:
    case ErrorKind::timeout: return "TimeoutError";
    case ErrorKind::http_status: return "HTTPError";
    case ErrorKind::too_large: return "ResponseTooLarge";
    case ErrorKind::invalid_request: return "ValueError";
    case ErrorKind::cancelled: return "Cancelled";
    case ErrorKind::network: break;
  }
  return "URLError";
}

bool is_tls_failure(const std::string& text) {
  for (const char* mark : {"CERTIFICATE_VERIFY_FAILED", "unable to get local issuer certificate",
                           "SSL: ", "SSL certificate problem"})
    if (text.find(mark) != std::string::npos) return true;
  return false;
}

VersionInfo failed(const std::string& error) {
  set_last_error(error);
  auto log = logging::get(logging::UPDATE);
  if (is_tls_failure(error))
    log->warn("check update failed (certificate verification): {}", error);
  else
    log->warn("check update failed (non-SSL): {}", error);
  return {std::nullopt, error};
}

std::string strip_zeros(std::string digits) {
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

std::size_t utf8_prefix_bytes(std::string_view s, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((s[i] & 0xC0) != 0x80 && seen++ == chars) return i;
  return s.size();
}

}  // namespace

std::string version_file_name() {
#ifdef __APPLE__
  return "version-mac.json";
#else
  return "version.json";
#endif
}

std::string version_url(const ConfigMap& config) {
  return vendor_base_url(config) + "/tools/bni/kestrano/" + version_file_name();
}

VersionInfo fetch_version_info(HttpRequest request) {
  if (!is_allowed_url(request.url))
    return failed("ValueError: the version file must be fetched over https");
  request.method = "GET";
  request.headers.emplace_back("User-Agent", std::string("Kestrano/") + CURRENT_VERSION);
  request.timeout = TIMEOUT_SECONDS;
  request.connect_timeout = TIMEOUT_SECONDS;
  request.max_response_bytes = MAX_VERSION_FILE_BYTES;
  HttpResponse response;
  try {
    response = expect_ok(perform(request));
  } catch (const HttpError& e) {
    return failed(std::string(kind_name(e.kind())) + ": " + e.what());
  }
  auto json = nlohmann::ordered_json::parse(response.body, nullptr, false);
  if (json.is_discarded()) return failed("JSONDecodeError: the version file is not JSON");
  if (!json.is_object()) return failed("ValueError: the version file is not a JSON object");
  set_last_error("");
  return {std::move(json), ""};
}

std::string last_error() {
  std::lock_guard lock(last_error_state().mutex);
  return last_error_state().text;
}

std::vector<std::string> version_tuple(std::string_view version) {
  std::vector<std::string> pieces;
  for (const std::string& piece : core::text::split(core::text::trim_view(version), '.')) {
    if (piece.empty()) continue;
    if (!std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {"0"};
    pieces.push_back(strip_zeros(piece));
  }
  return pieces;
}

int compare_versions(std::string_view a, std::string_view b) {
  const auto x = version_tuple(a), y = version_tuple(b);
  for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
    if (x[i].size() != y[i].size()) return x[i].size() < y[i].size() ? -1 : 1;
    if (int c = x[i].compare(y[i]); c != 0) return c < 0 ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

bool is_newer_version(std::string_view latest, std::string_view current) {
  return compare_versions(latest, current) > 0;
}

std::string info_text(const ConfigMap& info, const std::string& key) {
  if (!info.is_object() || !info.contains(key) || !info.at(key).is_string()) return {};
  return info.at(key).get<std::string>();
}

std::string localized_summary(const ConfigMap& info, const std::string& locale) {
  const std::string key = "summary_" + locale;
  std::string text = info.is_object() && info.contains(key) ? info_text(info, key)
                                                            : info_text(info, "summary");
  text.resize(utf8_prefix_bytes(text, MAX_SUMMARY_CHARS));
  return text;
}

std::string format_local_time(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

std::optional<std::chrono::system_clock::time_point> parse_local_time(std::string_view text) {
  const std::string s = core::text::trim(text);
  std::tm tm{};
  const char* end = strptime(s.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  // Fractions of a second, as other writers add them, are allowed and dropped.
  if (end == nullptr || (*end != '\0' && *end != '.')) return std::nullopt;
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

bool update_check_due(const std::filesystem::path& file,
                      std::chrono::system_clock::time_point now) {
  std::string text;
  if (!read_file(file, text)) return true;
  const auto last = parse_local_time(text);
  if (!last) return true;
  if (*last > now) return true;
  return now - *last > std::chrono::hours(CHECK_INTERVAL_HOURS);
}

void record_update_check(const std::filesystem::path& file,
                         std::chrono::system_clock::time_point now) {
  try {
    write_file_atomic(file, format_local_time(now));
  } catch (const std::exception&) {
    logging::get(logging::UPDATE)->debug("Cannot record the update check time");
  }
}

}  // namespace kestrano::net
