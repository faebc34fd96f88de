#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The program's one HTTPS client (libcurl). Certificates are always verified; the CA bundle
// comes from ca_bundle_path(). Every HTTP status is returned as a response; only transport
// failures and oversized bodies are thrown, as HttpError.
namespace kestrano::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds timeout{30'000};  // whole request, connection included; 0: none
  std::chrono::milliseconds read_idle{0};     // give up when no byte arrives this long; 0: never
  std::size_t max_response_bytes = 1 << 20;   // larger bodies end in ErrorKind::too_large
  bool follow_redirects = false;
  std::filesystem::path ca_bundle;  // empty: ca_bundle_path()
  const std::atomic<bool>* cancel = nullptr;  // once true, the transfer ends as cancelled
};

struct HttpResponse {
  long status = 0;
  Headers headers;  // names as sent by the server
  std::string body;

  bool ok() const { return status >= 200 && status < 300; }
  // First header of this name (case-insensitive), or "".
  std::string header(const std::string& name) const;
};

enum class ErrorKind {
  network,          // name resolution, refused connection, TLS failure, reset
  connect_timeout,  // no connection (TCP or TLS) within the time
  timeout,          // connected, but the whole request did not finish in time
  too_large,        // the body exceeded max_response_bytes
  http_status,      // only from expect_ok()
  invalid_request,
  cancelled,        // HttpRequest::cancel was set
};

class HttpError : public std::runtime_error {
 public:
  HttpError(ErrorKind kind, const std::string& message, long status = 0)
      : std::runtime_error(message), kind_(kind), status_(status) {}
  ErrorKind kind() const { return kind_; }
  long status() const { return status_; }  // http_status; too_large when known

 private:
  ErrorKind kind_;
  long status_;
};

// A transfer handle kept between requests, so that consecutive requests to one host share a
// keep-alive connection (the WebDriver client sends hundreds a minute). Not thread-safe: one
// owner at a time.
class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Throws HttpError (network, connect_timeout, timeout, too_large, invalid_request).
  HttpResponse perform(const HttpRequest& request);
  // Told after each piece of a downloaded body is written: the response's status line and
  // headers so far, and the bytes received in all.
  using BodyObserver = std::function<void(const HttpResponse& head, std::uint64_t received)>;

  // The same, streaming the body into `file` (created or truncated) instead of the response;
  // max_response_bytes still bounds it.
  HttpResponse download(const HttpRequest& request, const std::filesystem::path& file,
                        const BodyObserver& observer = {});

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// Sends one request on a connection of its own. Throws as Connection::perform.
HttpResponse perform(const HttpRequest& request);

// Returns the response when its status is 2xx, else throws HttpError(http_status).
const HttpResponse& expect_ok(const HttpResponse& response);

// CA bundle for verification: $KESTRANO_CA_BUNDLE when set, else "ca-bundle.pem" in the
// program's resource folder when present, else empty (the system trust store).
std::filesystem::path ca_bundle_path();

}  // namespace kestrano::net
