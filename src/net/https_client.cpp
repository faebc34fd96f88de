#include "net/https_client.h"
#include "core/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string_view>

namespace kestrano::net {
namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

void ensure_global_init() {
  static CurlGlobal global;  // thread-safe once-only initialisation
  (void)global;
}

struct Transfer {
  HttpResponse response;
  std::size_t limit = 0;
  bool too_large = false;
  std::FILE* file = nullptr;  // a download's destination; null keeps the body in memory
  std::size_t received = 0;
  const Connection::BodyObserver* observer = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->received + n > t->limit) {
    t->too_large = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  t->received += n;
  if (t->file) {
    if (std::fwrite(data, 1, n, t->file) != n) return 0;
    if (t->observer && *t->observer) (*t->observer)(t->response, t->received);
    return n;
  }
  t->response.body.append(data, n);
  return n;
}

// Lets a cancelled transfer end between two pieces instead of after its timeout.
int on_transfer_info(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->cancel && t->cancel->load() ? 1 : 0;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();  // a new response (after 100-continue or a redirect)
    return line.size();
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    t->response.headers.emplace_back(core::text::trim((line.substr(0, colon))),
                                     core::text::trim((line.substr(colon + 1))));
  }
  return line.size();
}

using SList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

SList build_headers(const HttpRequest& r) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : r.headers) {
    if (name.find_first_of(":\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
      curl_slist_free_all(list);
      throw HttpError(ErrorKind::invalid_request, "invalid header " + name);
    }
    list = curl_slist_append(list, (name + ": " + value).c_str());
  }
  list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
  return SList(list, &curl_slist_free_all);
}

void set_method(CURL* c, const HttpRequest& r) {
  if (r.method == "GET" && r.body.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (r.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    return;
  }
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data());
  if (r.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
}

void set_security(CURL* c, const HttpRequest& r, const std::string& bundle) {
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!bundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, bundle.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, r.follow_redirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
}

void set_limits(CURL* c, const HttpRequest& r) {
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout.count()));
  // Less than one byte a second for read_idle: the peer has gone quiet.
  const long idle_s = static_cast<long>((r.read_idle.count() + 999) / 1000);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, idle_s > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, idle_s);
  curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.max_response_bytes));
}

[[noreturn]] void throw_for(CURL* c, CURLcode code, const Transfer& t, const char* detail) {
  std::string reason = *detail ? detail : curl_easy_strerror(code);
  if (code == CURLE_ABORTED_BY_CALLBACK) throw HttpError(ErrorKind::cancelled, "cancelled");
  // Marked so that callers can tell a failed handshake or certificate check from the network.
  if (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION ||
      code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CERTPROBLEM)
    reason = "SSL: " + reason;
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    throw HttpError(ErrorKind::too_large,
                    "response larger than " + std::to_string(t.limit) + " bytes");
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    // No request sent yet: the connection (TCP or TLS) never came up.
    ErrorKind kind = pretransfer > 0 ? ErrorKind::timeout : ErrorKind::connect_timeout;
    throw HttpError(kind, reason);
  }
  if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
    throw HttpError(ErrorKind::invalid_request, reason);
  }
  throw HttpError(ErrorKind::network, reason);
}

}  // namespace

std::string HttpResponse::header(const std::string& name) const {
  auto same = [&](const std::string& other) {
    return std::equal(name.begin(), name.end(), other.begin(), other.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    });
  };
  for (const auto& [n, v] : headers)
    if (same(n)) return v;
  return {};
}

struct Connection::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
};

Connection::Connection() : handle_(std::make_unique<Handle>()) {
  ensure_global_init();
  handle_->curl = curl_easy_init();
  if (!handle_->curl) throw HttpError(ErrorKind::network, "cannot start an HTTP transfer");
}

Connection::~Connection() = default;

namespace {

HttpResponse run(CURL* c, const HttpRequest& request, Transfer& t) {
  // Options of the previous request go; the open connection and caches stay.
  curl_easy_reset(c);
  t.limit = request.max_response_bytes;
  // Plain http (the local WebDriver, hundreds of requests a minute) has no certificate to
  // check: the bundle is looked up only for https.
  const bool tls = request.url.rfind("https:", 0) == 0;
  std::string bundle = !tls                        ? std::string()
                       : request.ca_bundle.empty() ? ca_bundle_path().string()
                                                   : request.ca_bundle.string();
  SList headers = build_headers(request);
  char detail[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  t.cancel = request.cancel;
  if (request.cancel) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_transfer_info);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  set_method(c, request);
  set_security(c, request, bundle);
  set_limits(c, request);

  CURLcode code = curl_easy_perform(c);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  if (code != CURLE_OK) throw_for(c, code, t, detail);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
  return std::move(t.response);
}

}  // namespace

HttpResponse Connection::perform(const HttpRequest& request) {
  Transfer t;
  return run(handle_->curl, request, t);
}

HttpResponse Connection::download(const HttpRequest& request, const std::filesystem::path& file,
                                  const BodyObserver& observer) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen(file.c_str(), "wb"),
                                                         &std::fclose);
  if (!out) throw HttpError(ErrorKind::invalid_request, "cannot write " + file.string());
  Transfer t;
  t.file = out.get();
  t.observer = &observer;
  HttpResponse response = run(handle_->curl, request, t);
  if (std::fflush(out.get()) != 0)
    throw HttpError(ErrorKind::network, "cannot write " + file.string());
  return response;
}

HttpResponse perform(const HttpRequest& request) {
  Connection connection;
  return connection.perform(request);
}

const HttpResponse& expect_ok(const HttpResponse& response) {
  if (!response.ok()) {
    throw HttpError(ErrorKind::http_status, "HTTP " + std::to_string(response.status),
                    response.status);
  }
  return response;
}

}  // namespace kestrano::net
