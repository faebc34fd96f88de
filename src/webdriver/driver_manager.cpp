#include "webdriver/driver_manager.h"

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>

#include "core/atomic_file.h"
#include "core/logging.h"
#include "core/paths.h"
#include "webdriver/chrome.h"
#include "webdriver/errors.h"
#include "webdriver/process.h"
#include "webdriver/zip_extract.h"

namespace kestrano::webdriver {

namespace fs = std::filesystem;
using nlohmann::json;

std::optional<Version> Version::parse(std::string_view text) {
  Version v;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? text.size() - start : dot - start);
    long n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || part[0] == '+' ||
        part[0] == '-')
      return std::nullopt;
    v.parts.push_back(n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (v.parts.size() < 3 || v.parts.size() > 4) return std::nullopt;
  return v;
}

bool Version::same_build(const Version& o) const {
  return std::equal(parts.begin(), parts.begin() + 3, o.parts.begin());
}

HttpResponse BoundedDriverHTTPClient::get(const std::string& url) {
  HttpClient http(DRIVER_HTTP_TIMEOUT);
  return http.get(url);
}

HttpResponse BoundedDriverHTTPClient::get_to_file(const std::string& url, const std::string& file) {
  HttpClient http(DRIVER_HTTP_TIMEOUT);
  return http.get_to_file(url, file);
}

namespace {

std::shared_ptr<spdlog::logger> log() {
  return logging::get(logging::DRIVER);
}

// The index as a map; throws std::runtime_error with the reason when it is not one.
json read_index(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file.string());
  json index = json::parse(in, nullptr, false);
  if (index.is_discarded()) throw std::runtime_error(file.string() + " is not valid JSON");
  if (!index.is_object()) throw std::runtime_error(file.string() + " is not a map");
  return index;
}

bool inside(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path r = fs::weakly_canonical(root, ec);
  if (ec) return false;
  auto rel = p.lexically_relative(r);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

bool usable_binary(const std::string& path, const fs::path& root) {
  if (path.empty()) return false;
  const std::string name = fs::path(path).filename().string();
  if (name != "chromedriver" && name != "chromedriver.exe") return false;
  if (!inside(path, root)) return false;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  auto size = fs::file_size(path, ec);
  return !ec && size > 0;
}

std::string today() {
  auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace

std::optional<std::string> usual_cache_lookup(const DriverCacheLayout& cache,
                                              const std::string& os_name,
                                              const DriverRequest& driver,
                                              const std::string& browser_version) {
  json index;
  try {
    index = read_index(cache.index_file());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string prefix = os_name + "_" + driver.name + "_";
  const std::string suffix = "_for_" + browser_version;
  for (const auto& [key, record] : index.items()) {
    if (key.rfind(prefix, 0) != 0 || key.size() < suffix.size() ||
        key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string version = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    if (!driver.version.empty() && version != driver.version) continue;
    if (!record.is_object() || record.value("timestamp", json()) != today()) continue;
    const auto& path = record.value("binary_path", json());
    if (path.is_string() && usable_binary(path.get<std::string>(), cache.root))
      return path.get<std::string>();
  }
  return std::nullopt;
}

CompatibleChromeCache::CompatibleChromeCache(DriverCacheLayout cache, std::string os_name,
                                             std::function<std::string()> browser_version)
    : cache_(std::move(cache)),
      os_name_(std::move(os_name)),
      browser_version_(std::move(browser_version)) {}

std::optional<std::string> CompatibleChromeCache::find_driver(const DriverRequest& driver) const {
  const std::string browser = browser_version_ ? browser_version_() : std::string();
  auto usual = [&] { return usual_cache_lookup(cache_, os_name_, driver, browser); };
  if (driver.name != "chromedriver") return usual();
  auto chrome = Version::parse(browser);
  if (!chrome || chrome->parts[0] < 115) return usual();
  if (auto found = compatible(driver, *chrome)) return found;
  return usual();
}

std::optional<std::string> CompatibleChromeCache::compatible(const DriverRequest& driver,
                                                             const Version& chrome) const {
  json index;
  try {
    index = read_index(cache_.index_file());
  } catch (const std::exception& e) {
    log()->warn("Cannot read ChromeDriver cache: {}", e.what());
    return std::nullopt;
  }
  const std::string prefix = os_name_ + "_chromedriver_";
  std::optional<std::pair<Version, std::string>> best;
  for (const auto& [key, record] : index.items()) {
    if (key.rfind(prefix, 0) != 0) continue;
    const std::string rest = key.substr(prefix.size());
    const std::size_t for_at = rest.find("_for_");
    if (for_at == std::string::npos) continue;
    const std::string driver_text = rest.substr(0, for_at);
    auto driver_version = Version::parse(driver_text);
    auto browser_version = Version::parse(rest.substr(for_at + 5));
    if (!driver_version || !browser_version) continue;
    if (!driver_version->same_build(chrome) || !browser_version->same_build(chrome)) continue;
    if (!driver.version.empty() && driver_text != driver.version) continue;
    const json path = record.is_object() ? record.value("binary_path", json()) : json();
    if (!path.is_string()) continue;
    const std::string p = path.get<std::string>();
    if (!usable_binary(p, cache_.root)) continue;
    std::pair<Version, std::string> candidate{*driver_version, p};
    if (!best || candidate > *best) best = candidate;
  }
  if (!best) return std::nullopt;
  log()->info("Using compatible cached ChromeDriver: {}", best->second);
  return best->second;
}

std::string current_os_name() {
#if defined(__APPLE__) && defined(__aarch64__)
  return "mac-arm64";
#elif defined(__APPLE__)
  return "mac-x64";
#elif defined(_WIN64)
  return "win64";
#elif defined(_WIN32)
  return "win32";
#else
  return "linux64";
#endif
}

DriverManagerOptions driver_manager_options() {
  DriverManagerOptions o;
  o.cache.root = user_data_dir() / "drivers";
  o.os_name = current_os_name();
  o.browser_version = [] {
    auto b = find_browser();
    return b ? b->version : std::string();
  };
  o.http = std::make_shared<BoundedDriverHTTPClient>();
  return o;
}

ChromeDriverManager::ChromeDriverManager(DriverManagerOptions options)
    : options_(std::move(options)),
      cache_(options_.cache, options_.os_name, options_.browser_version) {
  if (!options_.http) options_.http = std::make_shared<BoundedDriverHTTPClient>();
}

std::optional<std::string> ChromeDriverManager::system_driver(const Version& browser) const {
  const std::string path = find_on_path("chromedriver");
  if (path.empty()) return std::nullopt;
  auto version = Version::parse(extract_version(run_command({path, "--version"}, 10).output));
  if (!version || !version->same_build(browser)) return std::nullopt;
  return path;
}

std::string ChromeDriverManager::install() {
  if (auto cached = cache_.find_driver(DriverRequest{})) return *cached;
  const std::string browser = options_.browser_version ? options_.browser_version() : "";
  auto version = Version::parse(browser);
  if (!version) throw std::runtime_error("cannot tell the installed Chrome's version");
  if (options_.use_system_driver)
    if (auto system = system_driver(*version)) {
      log()->info("Using system ChromeDriver: {}", *system);
      return *system;
    }
  return download(browser);
}

namespace {

// Highest listed driver of the browser's build for this platform: (version, url).
std::pair<std::string, std::string> pick_download(const json& listing, const Version& browser,
                                                  const std::string& browser_text,
                                                  const std::string& platform) {
  std::optional<std::pair<Version, std::pair<std::string, std::string>>> best;
  for (const auto& entry : listing.value("versions", json::array())) {
    const std::string text = entry.value("version", "");
    auto v = Version::parse(text);
    if (!v || !v->same_build(browser)) continue;
    const json downloads =
        entry.value("downloads", json::object()).value("chromedriver", json::array());
    for (const auto& d : downloads)
      if (d.value("platform", "") == platform && (!best || *v > best->first))
        best = {{*v, {text, d.value("url", "")}}};
  }
  if (!best || best->second.second.empty())
    throw std::runtime_error("no ChromeDriver listed for Chrome " + browser_text + " on " +
                             platform);
  return best->second;
}

}  // namespace

std::string ChromeDriverManager::download(const std::string& browser_version) {
  auto browser = Version::parse(browser_version);
  if (!browser) throw std::runtime_error("cannot tell the installed Chrome's version");
  HttpResponse listing = options_.http->get(options_.download_index_url);
  if (listing.status != 200)
    throw std::runtime_error("driver version list: HTTP " + std::to_string(listing.status));
  json parsed = json::parse(listing.body, nullptr, false);
  if (parsed.is_discarded()) throw std::runtime_error("driver version list is not JSON");
  auto [driver_version, url] = pick_download(parsed, *browser, browser_version, options_.os_name);
  log()->info("Downloading ChromeDriver {} from {}", driver_version, url);

  const fs::path folder = options_.cache.root / "chromedriver" / options_.os_name / driver_version;
  fs::create_directories(folder);
  const fs::path archive = folder / "chromedriver.zip";
  HttpResponse got = options_.http->get_to_file(url, archive.string());
  if (got.status != 200)
    throw std::runtime_error("driver download: HTTP " + std::to_string(got.status));
  const std::string exe =
      options_.os_name.rfind("win", 0) == 0 ? "chromedriver.exe" : "chromedriver";
  const fs::path binary = folder / exe;
  extract_zip_entry(archive, exe, binary);
  fs::remove(archive);
  fs::permissions(binary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);

  json index = json::object();
  try {
    index = read_index(options_.cache.index_file());
  } catch (const std::exception& e) {
    // An unreadable index is started afresh with this entry.
    log()->debug("Starting a new ChromeDriver cache index: {}", e.what());
  }
  index[options_.os_name + "_chromedriver_" + driver_version + "_for_" + browser_version] = {
      {"timestamp", today()}, {"binary_path", binary.string()}};
  write_file_atomic(options_.cache.index_file(), index.dump(2));
  return binary.string();
}

}  // namespace kestrano::webdriver
