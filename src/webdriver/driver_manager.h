#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webdriver/http_client.h"

namespace kestrano::webdriver {

// A version text of three or four dot-separated decimal numbers.
struct Version {
  std::vector<long> parts;
  static std::optional<Version> parse(std::string_view text);
  bool same_build(const Version& o) const;  // first three numbers equal
  auto operator<=>(const Version&) const = default;
};

// Every request of the driver download goes out with these limits.
inline constexpr HttpTimeouts DRIVER_HTTP_TIMEOUT{5000, 20000, 0};

// GETs of the download manager, with DRIVER_HTTP_TIMEOUT whatever the caller asks for.
class BoundedDriverHTTPClient {
 public:
  virtual ~BoundedDriverHTTPClient() = default;
  virtual HttpResponse get(const std::string& url);
  virtual HttpResponse get_to_file(const std::string& url, const std::string& file);
};

// What the manager is asked for.
struct DriverRequest {
  std::string name = "chromedriver";
  std::string version;  // one exact driver version, or empty for any that fits
};

// The cache of downloaded drivers: <root>/drivers.json maps
// "<os>chromedriver_<driver version>for_<browser version>" to {"binary_path", "timestamp"}.
struct DriverCacheLayout {
  std::filesystem::path root;  // every stored driver lies below it
  std::filesystem::path index_file() const { return root / "drivers.json"; }
};

// The manager's own lookup: the exact entry for this browser, at most a day old.
std::optional<std::string> usual_cache_lookup(const DriverCacheLayout& cache,
                                              const std::string& os_name,
                                              const DriverRequest& driver,
                                              const std::string& browser_version);

// Reuses a cached ChromeDriver built for exactly the installed Chrome build, however old.
class CompatibleChromeCache {
 public:
  CompatibleChromeCache(DriverCacheLayout cache, std::string os_name,
                        std::function<std::string()> browser_version);
  // A compatible cached driver's path, else the usual lookup's answer.
  std::optional<std::string> find_driver(const DriverRequest& driver) const;

  const DriverCacheLayout& layout() const { return cache_; }
  const std::string& os_name() const { return os_name_; }

 private:
  std::optional<std::string> compatible(const DriverRequest& driver, const Version& chrome) const;
  DriverCacheLayout cache_;
  std::string os_name_;
  std::function<std::string()> browser_version_;
};

// Gives the path of a ChromeDriver executable that fits the installed browser; throws when
// there is none.
class DriverManager {
 public:
  virtual ~DriverManager() = default;
  virtual std::string install() = 0;
};

struct DriverManagerOptions {
  DriverCacheLayout cache;
  std::string os_name;  // "linux64", "mac-arm64", "mac-x64", "win64", "win32"
  // Base of the driver download service's version list and files.
  std::string download_index_url =
      "https://googlechromelabs.github.io/chrome-for-testing/"
      "known-good-versions-with-downloads.json";
  std::function<std::string()> browser_version;  // the installed browser's version text
  std::shared_ptr<BoundedDriverHTTPClient> http;
  bool use_system_driver = true;  // a chromedriver on PATH of the same build comes first
};

// Cache root in the user's data folder, this system's name, installed browser, bounded client.
DriverManagerOptions driver_manager_options();
std::string current_os_name();

// Compatible cache, then a system chromedriver of the same build, then a download.
class ChromeDriverManager : public DriverManager {
 public:
  explicit ChromeDriverManager(DriverManagerOptions options);
  std::string install() override;

  // A chromedriver on PATH whose version has the browser's first three numbers.
  std::optional<std::string> system_driver(const Version& browser) const;
  std::string download(const std::string& browser_version);

 private:
  DriverManagerOptions options_;
  CompatibleChromeCache cache_;
};

}  // namespace kestrano::webdriver
