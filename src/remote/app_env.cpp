/*
 * Turns config.yaml, the data folder and the program version into the values the remote code works
 * with. For the relay address, read_app_config supplies the map and configured_api_url picks the
 * setting or the default from it. Picking does not check the address; RemoteControlClient does
 * that by passing it through validate_api_url. No state is kept here, so each read_app_config call
 * reads the file again.
 */
#include "core/text.h"
#include "remote/app_env.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/machine_id.h"
#include "core/paths.h"
#include "core/vendor.h"
#include "core/version.h"
#include "core/yaml_io.h"
#include "remote/constants.h"
#include "remote/errors.h"
#include "remote/text.h"

namespace fs = std::filesystem;

namespace kestrano::remote {
namespace {

// A missing section, a missing key and a value that is not a string all give "", so callers need
// one test for "not set".
std::string string_at(const Json& config, const char* section, const char* key) {
  if (!config.is_object()) return {};
  auto s = config.find(section);
  if (s == config.end() || !s->is_object()) return {};
  auto v = s->find(key);
  return v != s->end() && v->is_string() ? core::text::trim(v->get<std::string>()) : std::string();
}

std::string strip_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

struct UrlParts {
  std::string scheme, authority, host;
};

// Without "://" all parts stay empty, which validate_api_url then refuses. The authority
// "[::1]:8080" gives host "::1"; an unclosed bracket gives an empty host.
UrlParts split_url(const std::string& url) {
  UrlParts p;
  auto colon = url.find("://");
  if (colon == std::string::npos) return p;
  p.scheme = core::text::ascii_lower(url.substr(0, colon));
  std::string rest = url.substr(colon + 3);
  p.authority = rest.substr(0, rest.find_first_of("/?#"));
  // With no "@", find returns npos and npos + 1 wraps to 0, so the whole authority is kept.
  std::string hostport = p.authority.substr(p.authority.find('@') + 1);
  if (hostport.starts_with("[")) {
    auto close = hostport.find(']');
    p.host = close == std::string::npos ? std::string() : hostport.substr(1, close - 1);
  } else {
    p.host = hostport.substr(0, hostport.find(':'));
  }
  p.host = core::text::ascii_lower(p.host);
  return p;
}

}  // namespace

Json read_app_config() {
  Json config;
  try {
    std::string data;
    fs::path file = config_path();
    // Thrown inside the try on purpose: the second handler below logs it and turns it into the
    // RemoteAgentError for read failures.
    if (!read_file(file, data)) throw std::runtime_error("cannot read " + file.string());
    config = yaml_parse(data);
  } catch (const YamlError& e) {
    logging::get(logging::REMOTE)->warn("讀取本機設定失敗：{}", e.what());
    throw RemoteAgentError("無法讀取本機設定（YAMLError）");
  } catch (const std::exception& e) {
    logging::get(logging::REMOTE)->warn("讀取本機設定失敗：{}", e.what());
    throw RemoteAgentError("無法讀取本機設定（OSError）");
  }
  // An empty YAML file parses to null and counts as no settings; a list or a bare scalar is
  // refused below.
  if (config.is_null()) config = Json::object();
  if (!config.is_object()) throw RemoteAgentError("本機 config.yaml 格式錯誤");
  return config;
}

std::string app_machine_id() {
  MachineIdOptions options;
  options.strict = true;
  return core::text::ascii_upper(core::text::trim(get_machine_id(user_data_dir(), options)));
}

std::string app_version() {
  std::string v = CURRENT_VERSION;
  return v.empty() ? "unknown" : v;
}

std::string utc_now() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return buf;
}

// The kestrano:: qualifier is needed: without it the name would resolve to this function and
// recurse without end.
std::string vendor_base_url(const Json& config) { return kestrano::vendor_base_url(config); }

std::string default_api_url(const Json& config) {
  return vendor_base_url(config) + RELAY_API_PATH;
}

std::string configured_api_url(const Json& config) {
  std::string setting = string_at(config, "remote", "api_url");
  return setting.empty() ? default_api_url(config) : setting;
}

std::string validate_api_url(const std::string& raw) {
  // Trailing slashes go because the client joins the base and the path with its own "/".
  std::string url = strip_trailing_slashes(core::text::trim(raw));
  UrlParts p = split_url(url);
  bool local = p.host == "localhost" || p.host == "127.0.0.1" || p.host == "::1";
  if (p.scheme != "https" && !(p.scheme == "http" && local)) {
    throw RemoteAgentError("遠端 API 必須使用 HTTPS（僅 localhost 開發可使用 HTTP）");
  }
  if (p.host.empty() || p.authority.find('@') != std::string::npos ||
      url.find_first_of(" \t\r\n") != std::string::npos) {
    throw RemoteAgentError("遠端 API URL 格式錯誤");
  }
  return url;
}

fs::path state_path() {
  return user_data_dir() / STATE_FILENAME;
}

}  // namespace kestrano::remote
