#pragma once
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrano::sim {

struct SimOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: a free port chosen by the system
  // Empty paths mean the portal-sim folder found by core/install_layout.h: the installed
  // share/kestrano/portal-sim, or the build tree's links to tools/portal-sim.
  // Page scripts.
  std::filesystem::path web_dir;
  // The npm packages (React, MUI UMD builds).
  std::filesystem::path node_modules_dir;
  // The scenario that reset() starts from (scenarios/default.json).
  std::filesystem::path default_scenario_file;
};

// The local stand-in for the member portal: pages, the page data calls they make, and the
// state API under /__sim/. Listens on a background thread from construction until stop().
class SimServer {
 public:
  explicit SimServer(SimOptions options = {});
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  int port() const;
  std::string base_url() const;     // "http://127.0.0.1:PORT"
  std::string sign_in_url() const;  // base_url() + "/web/dashboard"

  // Back to the default scenario, or to the given one (same format as the default file).
  void reset(const nlohmann::json& scenario = {});
  // Every business record submitted since the last reset, oldest first.
  nlohmann::json records() const;
  nlohmann::json switches() const;
  // Merges the given keys into the switches; unknown keys throw std::invalid_argument.
  void set_switches(const nlohmann::json& changes);
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrano::sim
