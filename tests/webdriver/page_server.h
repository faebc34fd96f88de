#pragma once
#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kestrano::testing {

// Serves HTML pages from memory on a free loopback port, in a thread of its own.
class PageServer {
 public:
  PageServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      auto it = pages_.find(req.path);
      if (it == pages_.end()) {
        res.status = 404;
        res.set_content("<html><body>not found</body></html>", "text/html; charset=utf-8");
        return;
      }
      res.set_content(it->second, "text/html; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  // Publishes `html` at `path` and returns its full URL.
  std::string put(const std::string& path, const std::string& html) {
    std::lock_guard lock(mutex_);
    pages_[path] = html;
    return url(path);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace kestrano::testing
