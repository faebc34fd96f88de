#pragma once
// Where a thank-you row's time goes: every driver request is counted and timed under the stage
// the flow is in, and under its kind (method and path, the script's first line, the DevTools
// command). The stage follows the flow's own log lines, so the flow needs no hooks of its own.
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/logging.h"
#include "webdriver/session.h"

namespace kestrano::bench {

struct Tally {
  double seconds = 0;
  int commands = 0;
};

class RowProfile {
 public:
  // trace: every request also goes to standard error, in order, with its stage and time.
  explicit RowProfile(bool trace = false) : trace_(trace) {}

  void set_stage(const std::string& stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    stage_ = stage;
  }
  std::string stage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stage_;
  }
  // The stage a log line starts, if it starts one.
  void on_log(const std::string& line) {
    static const std::vector<std::pair<const char*, const char*>> starts = {
        {"─── 處理", "2 open status form"},
        {"[stage1] input", "3 fill status form"},
        {"Stage 1 已填 Private Notes", "4 submit status form, wait amount form"},
        {"Stage 1 保留既有", "4 submit status form, wait amount form"},
        {"Stage 2 金額 modal 已出現", "5 fill amount form"},
        {"Stage 2 已填評論", "6 submit amount form"},
        {"Stage 2 評論無法", "6 submit amount form"},
        {"已點擊『提交』按鈕", "7 wait amount form closed"},
        {"TYFCB 金額已提交", "8 after"},
    };
    for (const auto& [text, stage] : starts) {
      if (line.find(text) == std::string::npos) continue;
      // The status form's submit logs the same line; only the amount form's starts the wait.
      if (std::string(stage) == "7 wait amount form closed" &&
          this->stage() != "6 submit amount form")
        continue;
      set_stage(stage);
    }
  }
  void on_command(const webdriver::CommandRecord& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    add(stages_[stage_], r.seconds);
    add(kinds_[kind(r)], r.seconds);
    if (trace_)
      std::fprintf(stderr, "%-42s %7.1f ms  %s\n", stage_.c_str(), r.seconds * 1000,
                   kind(r).c_str());
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    stages_.clear();
    kinds_.clear();
  }
  std::map<std::string, Tally> stages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stages_;
  }
  // Every kind of request with its count and milliseconds per row, to standard error.
  void print_kinds(const std::string& title, int rows) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "--- %s: requests per row by kind (count, ms) ---\n", title.c_str());
    std::vector<std::pair<std::string, Tally>> sorted(kinds_.begin(), kinds_.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
    for (const auto& [k, t] : sorted)
      std::fprintf(stderr, "%7.2f %8.1f  %s\n", double(t.commands) / rows, t.seconds * 1000 / rows,
                   k.c_str());
  }

 private:
  static void add(Tally& t, double seconds) {
    t.seconds += seconds;
    ++t.commands;
  }
  static std::string kind(const webdriver::CommandRecord& r) {
    std::string path(r.url);
    if (auto s = path.find("/session/"); s != std::string::npos) {
      auto after = path.find('/', s + 9);
      path = after == std::string::npos ? "/" : path.substr(after);
    }
    if (auto e = path.find("/element/"); e != std::string::npos) {
      auto end = path.find('/', e + 9);
      path =
          path.substr(0, e) + "/element/{id}" + (end == std::string::npos ? "" : path.substr(end));
    }
    std::string k = std::string(r.method) + " " + path;
    if (path.rfind("/execute", 0) == 0 && r.body.contains("script")) {
      std::string script = r.body["script"].get<std::string>();
      std::string first;
      for (std::size_t at = 0; at < script.size() && first.empty();) {
        auto nl = script.find('\n', at);
        std::string line = script.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (line.find_first_not_of(" \t") != std::string::npos) first = line;
        at = nl == std::string::npos ? script.size() : nl + 1;
      }
      k += " " + first.substr(0, 60);
    } else if (path == "/goog/cdp/execute" && r.body.contains("cmd")) {
      k += " " + r.body["cmd"].get<std::string>();
      if (r.body.contains("params") && r.body["params"].contains("type"))
        k += " " + r.body["params"]["type"].get<std::string>();
    } else if ((path == "/elements" || path == "/element") && r.body.contains("value")) {
      k += " " + r.body["value"].get<std::string>().substr(0, 50);
    }
    return k;
  }

  const bool trace_;
  mutable std::mutex mutex_;
  std::string stage_ = "1 row lookup";
  std::map<std::string, Tally> stages_;
  std::map<std::string, Tally> kinds_;
};

// Hands the portal's log lines to a profile.
class StageSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit StageSink(std::shared_ptr<RowProfile> profile) : profile_(std::move(profile)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    profile_->on_log(std::string(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}

 private:
  std::shared_ptr<RowProfile> profile_;
};

}  // namespace kestrano::bench
