/*
 * Sends the WebDriver client's requests through net::Connection. request() and get_to_file() build
 * a net::HttpRequest with the client's time limits and run it inside transport(), which hands back
 * status and body or turns net::HttpError into HttpTransportError. No status is judged here: a
 * reply with 404 is returned like one with 200, and the caller must look at it.
 */
#include "webdriver/http_client.h"

#include "net/https_client.h"
#include "webdriver/errors.h"

namespace kestrano::webdriver {
namespace {

// Page sources and screenshots can be large; the driver is a local process we started.
constexpr std::size_t kMaxDriverReply = std::size_t{512} << 20;

net::HttpRequest make_request(const std::string& method, const std::string& url,
                              const HttpTimeouts& t) {
  net::HttpRequest r;
  r.method = method;
  r.url = url;
  r.connect_timeout = std::chrono::milliseconds(t.connect_ms);
  r.timeout = std::chrono::milliseconds(t.total_ms);
  r.read_idle = std::chrono::milliseconds(t.read_idle_ms);
  r.max_response_bytes = kMaxDriverReply;
  r.follow_redirects = true;
  return r;
}

// Other exception types pass through unchanged. The URL leads the message because the net error
// alone may not tell which request failed.
template <typename Call>
HttpResponse transport(const std::string& url, Call&& call) {
  try {
    net::HttpResponse r = call();
    return HttpResponse{r.status, std::move(r.body)};
  } catch (const net::HttpError& e) {
    throw HttpTransportError("transport error", url + ": " + e.what());
  }
}

}  // namespace

struct HttpClient::Impl {
  net::Connection connection;
};

HttpClient::HttpClient(HttpTimeouts timeouts)
    : impl_(std::make_unique<Impl>()), timeouts_(timeouts) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::request(const std::string& method, const std::string& url,
                                 const std::string& json_body) {
  net::HttpRequest r = make_request(method, url, timeouts_);
  r.headers = {{"Content-Type", "application/json; charset=utf-8"},
               {"Accept", "application/json"}};
  // The body goes out with POST alone; for GET and DELETE it is dropped.
  if (method == "POST") r.body = json_body;
  return transport(url, [&] { return impl_->connection.perform(r); });
}

HttpResponse HttpClient::get_to_file(const std::string& url, const std::string& file) {
  net::HttpRequest r = make_request("GET", url, timeouts_);
  return transport(url, [&] { return impl_->connection.download(r, file); });
}

}  // namespace kestrano::webdriver
