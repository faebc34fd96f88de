#pragma once
#include <memory>
#include <string>

namespace kestrano::webdriver {

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Time limits of one request. read_idle: give up when no byte arrives for this long.
// total: whole request, 0 for none.
struct HttpTimeouts {
  long connect_ms = 5000;
  long read_idle_ms = 20000;
  long total_ms = 0;
};

// The WebDriver client's side of the program's one HTTP client (net::Connection): JSON
// requests on one keep-alive connection, transport failures as HttpTransportError. Downloads
// (ChromeDriver archives) check certificates against the configured CA bundle. Not
// thread-safe: one owner at a time.
class HttpClient {
 public:
  explicit HttpClient(HttpTimeouts timeouts = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Throws HttpTransportError when no HTTP answer came (refused, timed out, reset).
  HttpResponse request(const std::string& method, const std::string& url,
                       const std::string& json_body = {});
  HttpResponse get(const std::string& url) { return request("GET", url); }
  // Streams the body into `sink` (binary downloads); returns status and an empty body.
  HttpResponse get_to_file(const std::string& url, const std::string& file);

  const HttpTimeouts& timeouts() const { return timeouts_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  HttpTimeouts timeouts_;
};

}  // namespace kestrano::webdriver
