/*
 * Runs download_to_file against a local TLS server and checks the bytes that reach the target, the
 * sequence of progress percentages and what is left on disk after a failure. The fixture registers
 * its routes before starting the server, and get() needs the port that start() sets; its requests
 * trust the server's throw-away CA. The tables at the end call download_percent, is_allowed_url
 * and url_file_name directly, with no server.
 */
#include "net/download.h"

#include <gtest/gtest.h>

#include "net/tls_test_server.h"
#include "net/url_rules.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace kestrano::net {
namespace {

using kestrano::testing::file_text;
using kestrano::testing::TempDir;
using kestrano::testing::TlsTestServer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kChunk = DOWNLOAD_CHUNK_BYTES;

std::string body_of(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server_.router();
    r.Get("/sized.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_of(3 * kChunk + 5), "application/zip");
    });
    r.Get("/unsized.zip", [](const httplib::Request&, httplib::Response& res) {
      // The provider runs after the handler has returned, so its position lives on the heap; a new
      // counter per request lets the route be fetched again.
      auto sent = std::make_shared<std::size_t>(0);
      res.set_chunked_content_provider("application/zip", [sent](std::size_t, httplib::DataSink& sink) {
        const std::size_t total = 2 * kChunk + 7;
        std::size_t n = std::min<std::size_t>(total - *sent, 10'000);
        sink.write(body_of(total).data() + *sent, n);
        *sent += n;
        if (*sent == total) sink.done();
        return true;
      });
    });
    r.Get("/cut.zip", [](const httplib::Request&, httplib::Response& res) {
      // Content-Length promises four chunks, but the provider gives up after one, so the client
      // sees the connection end before the declared length.
      res.set_content_provider(4 * kChunk, "application/zip",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset >= kChunk) return false;  // the server goes away
                                 sink.write(body_of(kChunk).data(), kChunk);
                                 return true;
                               });
    });
    r.Get("/missing.zip", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    r.Get("/to-http.zip", [this](const httplib::Request&, httplib::Response& res) {
      // The port is read when a request arrives, because at registration time it is still 0. The
      // absolute http URL leaves TLS.
      res.set_redirect("http://127.0.0.1:" + std::to_string(server_.port()) + "/sized.zip");
    });
    r.Get("/to-https.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/sized.zip");
    });
    server_.start();
  }

  HttpRequest get(const std::string& path) {
    HttpRequest r;
    r.url = server_.url(path);
    r.ca_bundle = ca_file_;
    r.timeout = 10s;
    r.follow_redirects = true;
    r.max_response_bytes = 1 << 30;
    return r;
  }

  std::vector<int> reports_;
  std::function<void(int)> record_ = [this](int p) { reports_.push_back(p); };
  // Declaration order matters: the paths derive from dir_, and the server_ constructor writes its
  // CA to ca_file_. In reverse, the server stops before dir_ goes away.
  TempDir dir_;
  fs::path ca_file_ = dir_.path() / "ca.pem";
  fs::path target_ = dir_.path() / "Downloads" / "Kestrano.zip";
  TlsTestServer server_{ca_file_};
};

TEST_F(DownloadTest, ReportsAfterEveryChunkAndRenamesWhenComplete) {
  fs::create_directories(target_.parent_path());
  download_to_file(get("/sized.zip"), target_, record_);
  EXPECT_EQ(file_text(target_), body_of(3 * kChunk + 5));
  EXPECT_FALSE(fs::exists(target_.string() + ".part"));
  // floor(k * chunk * 100 / (3 chunks + 5)) after each chunk, then 100.
  EXPECT_EQ(reports_, (std::vector<int>{33, 66, 99, 100}));
}

// Two full chunks give 99 each because no total is known, and the 7-byte tail is covered by the
// final 100.
TEST_F(DownloadTest, WithoutContentLengthShows99UntilTheEnd) {
  fs::create_directories(target_.parent_path());
  download_to_file(get("/unsized.zip"), target_, record_);
  EXPECT_EQ(file_text(target_).size(), 2 * kChunk + 7);
  EXPECT_EQ(reports_, (std::vector<int>{99, 99, 100}));
}

TEST_F(DownloadTest, FailuresLeaveNoFileBehind) {
  fs::create_directories(target_.parent_path());
  for (const char* path : {"/cut.zip", "/missing.zip", "/to-http.zip", "/absent-host"}) {
    SCOPED_TRACE(path);
    reports_.clear();
    HttpRequest r = get(path);
    if (std::string(path) == "/absent-host") r.url = "https://127.0.0.1:1/x.zip";
    EXPECT_THROW(download_to_file(r, target_, record_), HttpError);
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_FALSE(fs::exists(target_.string() + ".part"));
    EXPECT_TRUE(std::find(reports_.begin(), reports_.end(), 100) == reports_.end());
  }
  download_to_file(get("/to-https.zip"), target_, record_);  // an https redirect is followed
  EXPECT_EQ(file_text(target_).size(), 3 * kChunk + 5);
}

// 199 * 100 / 200 is 99.5 and floors to 99; 200 of 200 is held at 99, since 100 is reported only
// for a completed file. A total of 0 gives 99 as well.
TEST(DownloadPercent, FloorCappedAt99) {
  EXPECT_EQ(download_percent(0, 100), 0);
  EXPECT_EQ(download_percent(199, 200), 99);
  EXPECT_EQ(download_percent(200, 200), 99);
  EXPECT_EQ(download_percent(131'072, 0), 99);
  // 2^62 * 100 is about 4.6e20, past the 64-bit limit of about 1.8e19, so multiplying first in 64
  // bits would wrap.
  EXPECT_EQ(download_percent(1ULL << 62, 1ULL << 63), 50);  // no overflow
}

// The scheme is matched without regard to case, and a plain http host must be a loopback name in
// full: localhost.evil.example merely starts with one and is refused.
TEST(UrlRules, HttpsOrLoopbackHttp) {
  struct Case {
    const char* url;
    bool allowed;
  };
  std::vector<Case> cases = {
      {"https://kestrano.app/dl/K.zip", true},  {"HTTPS://kestrano.app/", true},
      {"http://localhost:8080/x", true},        {"http://127.0.0.1/x", true},
      {"http://[::1]:9/x", true},               {"http://kestrano.app/x", false},
      {"http://localhost.evil.example/x", false}, {"ftp://kestrano.app/x", false},
      {"javascript:alert(1)", false},           {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed_url(c.url), c.allowed) << c.url;
}

// The last path segment is percent-decoded before it is judged: ..%2F..%2F.bashrc becomes
// ../../.bashrc and is rejected, as are names with a backslash or a line break and a bare "..". An
// empty result means the URL offers no usable name.
TEST(UrlRules, FileNameOnlyWhenPlain) {
  struct Case {
    const char* url;
    const char* name;
  };
  std::vector<Case> cases = {
      {"https://v.example/dl/Kestrano-1.0.70.zip", "Kestrano-1.0.70.zip"},
      {"https://v.example/dl/Kestrano.zip?token=abc#frag", "Kestrano.zip"},
      {"https://v.example/dl/Kestrano.zip/", "Kestrano.zip"},
      {"https://v.example/dl/My%20App.zip", "My App.zip"},
      {"https://v.example/dl/..%2F..%2F.bashrc", ""},
      {"https://v.example/dl/a%5Cb.zip", ""},
      {"https://v.example/dl/%2E%2E", ""},
      {"https://v.example/dl/x%0Ay.zip", ""},
      {"https://v.example/", ""},
      {"https://v.example", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(url_file_name(c.url), c.name) << c.url;
}

}  // namespace
}  // namespace kestrano::net
