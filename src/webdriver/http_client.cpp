#include "webdriver/http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include "webdriver/errors.h"

namespace kestrano::webdriver {
namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t to_string(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

size_t to_file(char* data, size_t size, size_t n, void* user) {
  return std::fwrite(data, size, n, static_cast<FILE*>(user)) * size;
}

}  // namespace

struct HttpClient::Impl {
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  ~Impl() {
    if (headers) curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(HttpTimeouts timeouts)
    : impl_(std::make_unique<Impl>()), timeouts_(timeouts) {
  global_init_once();
  impl_->curl = curl_easy_init();
  if (!impl_->curl) throw HttpTransportError("transport error", "curl_easy_init failed");
  impl_->headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  impl_->headers = curl_slist_append(impl_->headers, "Accept: application/json");
  // An empty Expect header stops libcurl waiting for "100 Continue" on larger POST bodies.
  impl_->headers = curl_slist_append(impl_->headers, "Expect:");
}

HttpClient::~HttpClient() = default;

namespace {

void apply_common(CURL* c, const HttpTimeouts& t) {
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, t.connect_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, t.total_ms);
  // "Read timeout": abort when less than one byte per second arrives for read_idle seconds.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, t.read_idle_ms > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                   t.read_idle_ms > 0 ? (t.read_idle_ms + 999) / 1000 : 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
}

HttpResponse perform(CURL* c, const std::string& url) {
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  CURLcode rc = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    throw HttpTransportError("transport error", url + ": " + detail);
  }
  HttpResponse r;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  return r;
}

}  // namespace

HttpResponse HttpClient::request(const std::string& method, const std::string& url,
                                 const std::string& json_body) {
  CURL* c = impl_->curl;
  std::string body;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, impl_->headers);
  apply_common(c, timeouts_);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &to_string);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  } else if (method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, json_body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(json_body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  HttpResponse r = perform(c, url);
  r.body = std::move(body);
  return r;
}

HttpResponse HttpClient::get_to_file(const std::string& url, const std::string& file) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) throw HttpTransportError("transport error", "cannot write " + file);
  CURL* c = impl_->curl;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  apply_common(c, timeouts_);
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &to_file);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, out);
  try {
    HttpResponse r = perform(c, url);
    std::fclose(out);
    return r;
  } catch (...) {
    std::fclose(out);
    throw;
  }
}

}  // namespace kestrano::webdriver
