/*
 * Exercises the HTTPS client against a local TLS server: trust decisions, status codes, timeouts,
 * size limits, redirects, connection reuse, downloads and cancellation. The fixture registers
 * small routes, then starts the server; get() fills in a request for it, and a test changes the
 * few fields it is about. Failures surface as HttpError and are told apart by kind(), so FAIL()
 * inside a try block marks the path where no error came.
 */
#include "net/https_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "net/tls_test_server.h"

namespace kestrano::net {
namespace {

using kestrano::testing::ScopedEnv;
using kestrano::testing::TempDir;
using testing::TlsTestServer;
using namespace std::chrono_literals;

class HttpsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server_.router();
    r.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Test", "yes");
      res.set_content("hello", "text/plain");
    });
    r.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("X-Token") + "|" + req.body, "text/plain");
    });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>nope</html>", "text/html");
    });
    r.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(1500ms);
      res.set_content("late", "text/plain");
    });
    // Echoes the client's source port, which stays the same as long as requests travel over one
    // TCP connection.
    r.Get("/peer", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    r.Get("/moved",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    r.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    r.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // No Content-Length is sent on this route, so a client can enforce a size limit only by
      // counting what arrives. Pieces hold up to 1000 bytes: /chunked/5000 is sent in five.
      auto total = std::make_shared<std::size_t>(std::stoul(req.matches[1]));
      res.set_chunked_content_provider("text/plain", [total](std::size_t, httplib::DataSink& sink) {
        std::size_t n = std::min<std::size_t>(*total, 1000);
        if (n > 0) sink.write(std::string(n, 'y').data(), n);
        *total -= n;
        if (*total == 0) sink.done();
        return true;
      });
    });
    server_.start();
  }

  HttpRequest get(const std::string& path) {
    HttpRequest r;
    r.url = server_.url(path);
    r.ca_bundle = ca_file_;
    r.timeout = 5s;
    return r;
  }

  // Members are initialised in this order: server_ writes its CA into dir_ and must therefore come
  // last.
  TempDir dir_;
  std::filesystem::path ca_file_ = dir_.path() / "ca.pem";
  TlsTestServer server_{ca_file_};
};

TEST_F(HttpsClientTest, GetWithTrustedCaReturnsBodyAndHeaders) {
  HttpResponse res = perform(get("/hello"));
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "hello");
  EXPECT_EQ(res.header("x-test"), "yes");
  EXPECT_EQ(res.header("X-Absent"), "");
}

TEST_F(HttpsClientTest, PostSendsHeadersAndBody) {
  HttpRequest req = get("/echo");
  req.method = "POST";
  req.headers = {{"X-Token", "t1"}, {"Content-Type", "application/json"}};
  req.body = R"({"a":1})";
  EXPECT_EQ(perform(req).body, R"(t1|{"a":1})");
}

TEST_F(HttpsClientTest, ServerWithUntrustedCaIsRefused) {
  // Neither the system store nor another CA trusts the throw-away CA.
  TempDir other;
  // Never started: it is built so that its constructor writes a well-formed CA file that did not
  // sign the fixture's certificate.
  TlsTestServer stranger(other.path() / "other-ca.pem");
  HttpRequest req = get("/hello");
  req.ca_bundle = other.path() / "other-ca.pem";
  try {
    perform(req);
    FAIL() << "certificate accepted";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::network);
  }

  // With no bundle in the request, none in the environment and no ca-bundle.pem in the resource
  // folder, the lookup falls through to the system store.
  ScopedEnv env("KESTRANO_CA_BUNDLE", nullptr);
  ScopedEnv res("KESTRANO_RESOURCE_DIR", other.path().c_str());
  req.ca_bundle.clear();
  try {
    perform(req);
    FAIL() << "certificate accepted by the system store";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::network);
  }
}

TEST_F(HttpsClientTest, CaBundleFromEnvironmentIsUsed) {
  ScopedEnv env("KESTRANO_CA_BUNDLE", ca_file_.c_str());
  HttpRequest req = get("/hello");
  req.ca_bundle.clear();
  EXPECT_EQ(perform(req).body, "hello");
}

TEST(CaBundlePath, EnvironmentThenShippedBundleThenSystemStore) {
  TempDir res;
  ScopedEnv resources("KESTRANO_RESOURCE_DIR", res.path().c_str());
  ScopedEnv unset("KESTRANO_CA_BUNDLE", nullptr);
  // An empty path stands for the system store.
  EXPECT_EQ(ca_bundle_path(), std::filesystem::path());
  // The temporary stream is closed at the end of the statement, so the file exists for the next
  // lookup. Its content is no certificate: choosing the path does not depend on parsing it.
  std::ofstream(res.path() / "ca-bundle.pem") << "x";
  EXPECT_EQ(ca_bundle_path(), res.path() / "ca-bundle.pem");
  ScopedEnv set("KESTRANO_CA_BUNDLE", "/etc/some.pem");
  EXPECT_EQ(ca_bundle_path(), std::filesystem::path("/etc/some.pem"));
}

TEST_F(HttpsClientTest, ErrorStatusIsAResponseAndExpectOkThrows) {
  HttpResponse res = perform(get("/missing"));
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body, "<html>nope</html>");
  try {
    expect_ok(res);
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::http_status);
    EXPECT_EQ(e.status(), 404);
  }
}

TEST_F(HttpsClientTest, SlowServerTimesOut) {
  HttpRequest req = get("/slow");
  req.timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  try {
    perform(req);
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::timeout);
  }
  // The handler sleeps 1500 ms, so finishing under 1400 ms shows that the client gave up by itself
  // instead of waiting for the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);
}

TEST_F(HttpsClientTest, RefusedConnectionIsANetworkError) {
  int port = server_.port();
  // stop() joins the listening thread, so the server no longer accepts on the saved port when the
  // request goes out.
  server_.stop();
  HttpRequest req = get("/hello");
  req.url = "https://127.0.0.1:" + std::to_string(port) + "/hello";
  try {
    perform(req);
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::network);
  }
}

// The limit is inclusive: 5000 bytes pass at 5000 and fail at 4999. The two routes cover a length
// known from the header and one found only while reading.
TEST_F(HttpsClientTest, SizeLimitIsExactForFixedAndChunkedBodies) {
  for (std::string path : {"/bytes/", "/chunked/"}) {
    SCOPED_TRACE(path);
    HttpRequest req = get(path + "5000");
    req.max_response_bytes = 5000;
    EXPECT_EQ(perform(req).body.size(), 5000u);
    req.max_response_bytes = 4999;
    try {
      perform(req);
      FAIL();
    } catch (const HttpError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::too_large);
    }
  }
}

TEST_F(HttpsClientTest, RedirectsOnlyWhenAsked) {
  HttpRequest req = get("/moved");
  HttpResponse res = perform(req);
  EXPECT_EQ(res.status, 302);
  EXPECT_EQ(res.header("Location"), "/hello");
  req.follow_redirects = true;
  EXPECT_EQ(perform(req).body, "hello");
}

// One connection object: later requests reuse the open connection, and nothing of one
// request's method or body leaks into the next.
TEST_F(HttpsClientTest, ConnectionKeepsItsSocketAndForgetsEachRequest) {
  Connection connection;
  // The port seen here is compared again after the POST; a reconnect in between would normally
  // show a different one.
  const std::string first = connection.perform(get("/peer")).body;
  HttpRequest post = get("/echo");
  post.method = "POST";
  post.headers = {{"X-Token", "t2"}};
  post.body = "b";
  EXPECT_EQ(connection.perform(post).body, "t2|b");
  EXPECT_EQ(connection.perform(get("/peer")).body, first);
  HttpRequest head = get("/hello");
  // HEAD yields no body; if that mode stuck to the connection, the GET that follows would come
  // back empty too.
  head.method = "HEAD";
  EXPECT_EQ(connection.perform(head).body, "");
  EXPECT_EQ(connection.perform(get("/hello")).body, "hello");
}

TEST_F(HttpsClientTest, DownloadStreamsToTheFileWithinTheLimit) {
  Connection connection;
  const auto file = dir_.path() / "body.bin";
  HttpRequest req = get("/chunked/250000");
  req.max_response_bytes = 250000;
  // The bytes go to the file, so the returned body stays empty.
  EXPECT_EQ(connection.download(req, file).body, "");
  EXPECT_EQ(std::filesystem::file_size(file), 250000u);
  req.max_response_bytes = 1000;
  try {
    connection.download(req, file);
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::too_large);
  }
}

TEST_F(HttpsClientTest, HeaderInjectionIsRefused) {
  HttpRequest req = get("/hello");
  // Sent as is, the line break would end X-A and start a second header, X-B. The error kind shows
  // that the request itself is refused, not failed by the network.
  req.headers = {{"X-A", "1\r\nX-B: 2"}};
  try {
    perform(req);
    FAIL();
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::invalid_request);
  }
}

}  // namespace
}  // namespace kestrano::net

namespace kestrano::net {
namespace {

// The start-up update check is cancelled at exit: the request must end without its timeout.
TEST_F(HttpsClientTest, CancelEndsAWaitingRequest) {
  std::atomic<bool> cancel{false};
  HttpRequest req = get("/slow");
  req.cancel = &cancel;
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    cancel = true;
  });
  try {
    perform(req);
    // ADD_FAILURE instead of FAIL, because FAIL returns from the test and destroying the still
    // joinable stopper would call std::terminate.
    ADD_FAILURE() << "not cancelled";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::cancelled);
  }
  stopper.join();
  // Cleared only after the join, so the stopper cannot set it again.
  cancel = false;
  EXPECT_EQ(perform(get("/hello")).body, "hello");  // an unset flag changes nothing
}

}  // namespace
}  // namespace kestrano::net
