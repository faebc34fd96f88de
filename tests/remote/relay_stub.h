/*
 * Lets a client talk real HTTPS to a server inside the test process. A test sets answers by
 * endpoint, points the client at api_url() and then reads back what arrived. The server's threads
 * and the test share the answers and the records, so both sides take the mutex and get copies.
 */
#pragma once
// A local HTTPS relay for the client tests: canned answers per endpoint, every request
// recorded. The CA of its certificate is trusted through KESTRANO_CA_BUNDLE.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "net/tls_test_server.h"

namespace kestrano::remote::testing {

struct RecordedRequest {
  std::string path;
  std::map<std::string, std::string> headers;
  std::string body;
};

struct CannedAnswer {
  int status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};
};

class RelayStub {
 public:
  static constexpr const char* kBase = "/tools/bni/kestrano/remote/api/v1";

  // The members are initialised in the order of their declaration: the path first, then the server
  // that is given it, then the environment variable that names it.
  explicit RelayStub(const std::filesystem::path& dir)
      : ca_file_(dir / "relay-ca.pem"),
        server_(ca_file_),
        trust_("KESTRANO_CA_BUNDLE", ca_file_.c_str()) {
    server_.router().Post(
        R"(/tools/bni/kestrano/remote/api/v1/(.*))",
        [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    server_.start();
  }
  // The server's threads call handle(): they must end before the members below it go.
  ~RelayStub() { server_.stop(); }
  RelayStub(const RelayStub&) = delete;
  RelayStub& operator=(const RelayStub&) = delete;

  std::string api_url() const { return server_.url(kBase); }
  void answer(const std::string& endpoint, CannedAnswer a) {
    std::lock_guard lock(mutex_);
    answers_[endpoint] = std::move(a);
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Searches from the newest request back. An endpoint that was not called gives an empty record,
  // so check the path before relying on the rest.
  RecordedRequest last(const std::string& endpoint) const {
    std::lock_guard lock(mutex_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
      if (it->path == endpoint) return *it;
    return {};
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    // The part after "v1/" is the key: a path ending in "v1/a/b" gives "a/b".
    std::string endpoint = req.matches[1];
    CannedAnswer a;
    {
      // The lock ends before the delay, so a slow answer does not block other requests or the
      // test.
      std::lock_guard lock(mutex_);
      RecordedRequest r{endpoint, {}, req.body};
      for (const auto& [k, v] : req.headers) r.headers[k] = v;
      requests_.push_back(r);
      if (answers_.count(endpoint)) a = answers_[endpoint];
    }
    if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
    res.status = a.status;
    res.set_content(a.body, a.content_type.c_str());
  }

  std::filesystem::path ca_file_;
  kestrano::testing::TlsTestServer server_;
  kestrano::testing::ScopedEnv trust_;
  mutable std::mutex mutex_;
  std::map<std::string, CannedAnswer> answers_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace kestrano::remote::testing
