// Sign-in on the portal simulator at pacing 0, then 500 find-element + get-attribute round
// trips through the WebDriver client, compared with the same requests sent raw over one
// keep-alive connection. Counters: signin_ms, median_cmd_us (client), median_raw_us (bare HTTP),
// client_overhead_us (difference of medians).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "portal/portal_bot.h"
#include "portal_sim/sim_server.h"
#include "webdriver/http_client.h"

namespace {

using clock_type = std::chrono::steady_clock;
using kestrano::webdriver::By;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double micros(clock_type::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void BM_SignInThenCommandRoundTrips(benchmark::State& state) {
  const auto home = std::filesystem::temp_directory_path() / "kestrano-portal-bench";
  std::filesystem::create_directories(home);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  ::setenv("KESTRANO_PACE_SCALE", "0", 1);
  kestrano::sim::SimServer sim;
  kestrano::ConfigMap config = {{"login", {{"base_url", sim.sign_in_url()}}},
                                {"browser", {{"headless", true}}},
                                {"logging", {{"level", "WARNING"}}}};
  kestrano::portal::PortalBot bot(config);
  bot.set_credentials("member@example.com", "kestrano-demo");
  if (!bot.start_browser()) return state.SkipWithError("browser did not start");
  const int round_trips = 500;
  for (auto _ : state) {
    auto start = clock_type::now();
    if (!bot.login()) return state.SkipWithError("sign-in failed");
    state.counters["signin_ms"] = micros(clock_type::now() - start) / 1000;

    auto& s = *bot.driver;
    std::vector<double> client, raw;
    for (int i = 0; i < round_trips; ++i) {
      auto t0 = clock_type::now();
      auto body = s.find(By::tag("body"));
      auto t1 = clock_type::now();
      benchmark::DoNotOptimize(body.attribute("class"));
      auto t2 = clock_type::now();
      client.push_back(micros(t1 - t0));
      client.push_back(micros(t2 - t1));
    }
    // The same two commands as prepared bytes over one keep-alive connection.
    kestrano::webdriver::HttpClient http;
    const std::string base = s.driver_url() + "/session/" + s.id();
    const std::string element = s.find(By::tag("body")).id();
    for (int i = 0; i < round_trips; ++i) {
      auto t0 = clock_type::now();
      http.request("POST", base + "/element", R"({"using":"tag name","value":"body"})");
      auto t1 = clock_type::now();
      http.request("GET", base + "/element/" + element + "/attribute/class");
      auto t2 = clock_type::now();
      raw.push_back(micros(t1 - t0));
      raw.push_back(micros(t2 - t1));
    }
    state.counters["median_cmd_us"] = median(client);
    state.counters["median_raw_us"] = median(raw);
    state.counters["client_overhead_us"] = median(client) - median(raw);
  }
  bot.close();
  sim.stop();
}
BENCHMARK(BM_SignInThenCommandRoundTrips)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
