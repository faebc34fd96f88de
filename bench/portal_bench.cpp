// Sign-in on the portal simulator at pacing 0, then 500 find-element + get-attribute round
// trips through the WebDriver client, compared with the same requests sent raw over one
// keep-alive connection. Counters: signin_ms, median_cmd_us (client), median_raw_us (bare HTTP),
// client_overhead_us (difference of medians).
//
// Thank-you batch: a sheet of pending not-contacted rows read and sent end to end (sheet opened,
// rows read, both forms of every row filled and submitted). With 20 rows at pacing 0 it shows
// the cost of the work itself (bounded polls still end as soon as the page answers); at pacing 1
// with a few rows the time per row sits beside the sum of the fixed waits a row goes through.
// Counters: rows, failed, records (business records the portal logged: 2 per row sent), s_per_row
// and cmds_per_row (sheet included), submit_s_per_row and submit_cmds_per_row (submit_one alone),
// sheet_s, sheet_cmds, fixed_wait_s_per_row, sheet_fixed_wait_s, submit_over_fixed (submit
// time / fixed waits).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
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

// A scratch data folder, the pacing scale and the settings of a headless bot on `sim`.
kestrano::ConfigMap bench_settings(const kestrano::sim::SimServer& sim, double pace_scale) {
  const auto home = std::filesystem::temp_directory_path() / "kestrano-portal-bench";
  std::filesystem::create_directories(home);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  ::setenv("KESTRANO_PACE_SCALE", std::to_string(pace_scale).c_str(), 1);
  return {{"login", {{"base_url", sim.sign_in_url()}}},
          {"browser", {{"headless", true}}},
          {"logging", {{"level", "WARNING"}}}};
}

void BM_SignInThenCommandRoundTrips(benchmark::State& state) {
  kestrano::sim::SimServer sim;
  kestrano::ConfigMap config = bench_settings(sim, 0);
  kestrano::portal::PortalBot bot(config);
  bot.set_credentials("member@example.com", "kestrano-demo");
  if (!bot.session().start_browser().ok) return state.SkipWithError("browser did not start");
  const int round_trips = 500;
  for (auto _ : state) {
    auto start = clock_type::now();
    if (!bot.session().login().ok) return state.SkipWithError("sign-in failed");
    state.counters["signin_ms"] = micros(clock_type::now() - start) / 1000;

    auto& s = *bot.session().driver();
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

// Fixed waits (unscaled seconds) of one not-contacted row: 1.2 before the attempt, 1 after the
// status form opens, 1 after the amount form appears. Bounded polls are not counted.
constexpr double kFixedWaitPerRow = 1.2 + 1 + 1;
// Fixed waits of opening the sheet when the status filter and the page size both change: 5 after
// loading, 5 after the query, 1 after the filter, 2 after the page size.
constexpr double kFixedWaitSheet = 5 + 5 + 1 + 2;

nlohmann::json pending_rows(int rows) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < rows; ++i)
    list.push_back({{"tracking_id", std::to_string(70000 + i)},
                    {"name", "客戶 " + std::to_string(i) + " NT$" + std::to_string(1000 + i)},
                    {"from", "Chen Mei"},
                    {"days_ago", 1 + i},
                    {"status", "not_contacted"},
                    {"notes", ""}});
  return {{"referrals", list}};
}

// Args: rows, pacing scale in percent.
void BM_ThankYouBatch(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const double scale = static_cast<double>(state.range(1)) / 100;
  kestrano::sim::SimServer sim;
  kestrano::ConfigMap config = bench_settings(sim, scale);
  kestrano::portal::PortalBot bot(config);
  bot.set_credentials("member@example.com", "kestrano-demo");
  if (!bot.open_session().ok) return state.SkipWithError("sign-in failed");
  for (auto _ : state) {
    sim.reset(pending_rows(rows));
    const auto c0 = bot.session().driver()->commands_sent();
    const auto t0 = clock_type::now();
    if (!bot.sheet().enter_tracking_sheet().ok)
      return state.SkipWithError("tracking sheet did not open");
    const auto pending = bot.fetch_pending();
    const auto c1 = bot.session().driver()->commands_sent();
    const auto t1 = clock_type::now();
    int failed = 0;
    for (const auto& row : pending) failed += bot.submit_one(row, {}).ok ? 0 : 1;
    const auto c2 = bot.session().driver()->commands_sent();
    const auto t2 = clock_type::now();
    if (static_cast<int>(pending.size()) != rows)
      return state.SkipWithError("the sheet did not list every pending row");
    const double n = rows;
    const double submit_s = micros(t2 - t1) / 1e6 / n;
    state.counters["rows"] = n;
    state.counters["failed"] = failed;
    state.counters["s_per_row"] = micros(t2 - t0) / 1e6 / n;
    state.counters["cmds_per_row"] = static_cast<double>(c2 - c0) / n;
    state.counters["submit_s_per_row"] = submit_s;
    state.counters["submit_cmds_per_row"] = static_cast<double>(c2 - c1) / n;
    state.counters["sheet_s"] = micros(t1 - t0) / 1e6;
    state.counters["sheet_cmds"] = static_cast<double>(c1 - c0);
    state.counters["fixed_wait_s_per_row"] = kFixedWaitPerRow * scale;
    state.counters["sheet_fixed_wait_s"] = kFixedWaitSheet * scale;
    if (scale > 0) state.counters["submit_over_fixed"] = submit_s / (kFixedWaitPerRow * scale);
    state.counters["records"] = static_cast<double>(sim.records().size());
  }
  bot.close();
  sim.stop();
}
BENCHMARK(BM_ThankYouBatch)
    ->Args({20, 0})
    ->Args({3, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Referral batch: 10 in-chapter referrals (or, with arg 1, 10 one-to-ones) at pacing 0, from
// the dashboard (form opening included) to the last confirmed record, with a fresh press
// journal. Counters: items, failed, records (business records the portal logged), s_per_item,
// cmds_per_item.
nlohmann::json batch_items(bool referral, int count) {
  const char* members[] = {"Chen Mei", "張志明", "Maria Santos", "吳建國", "許雅婷"};
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i + 1);
    if (referral)
      items.push_back({{"to_member", members[i % 5]},
                       {"referral_name", "客戶 " + n},
                       {"phone", "0911 000 0" + std::string(2 - n.size(), '0') + n},
                       {"email", "c" + n + "@example.com"},
                       {"comments", "需要報價 " + n}});
    else
      items.push_back({{"to_member", members[i % 5]},
                       {"location", "咖啡廳 " + n},
                       {"topic", "合作機會 " + n},
                       {"date", std::string(i < 9 ? "0" : "") + n + "/03/2025"}});
  }
  return items;
}

void BM_ReferralBatch(benchmark::State& state) {
  const bool referral = state.range(0) == 0;
  const int count = 10;
  kestrano::sim::SimServer sim;
  kestrano::ConfigMap config = bench_settings(sim, 0);
  kestrano::portal::PortalBot bot(config);
  bot.set_credentials("member@example.com", "kestrano-demo");
  if (!bot.open_session().ok) return state.SkipWithError("sign-in failed");
  const auto journal = std::filesystem::temp_directory_path() / "kestrano-portal-bench" /
                       "Kestrano" / kestrano::portal::PRESS_JOURNAL_FILE;
  for (auto _ : state) {
    sim.reset();
    std::filesystem::remove(journal);
    bot.session().driver()->navigate(bot.session().portal_url(kestrano::portal::DASHBOARD_PATH));
    const auto items = batch_items(referral, count);
    const auto c0 = bot.session().driver()->commands_sent();
    const auto t0 = clock_type::now();
    const auto results = referral ? bot.create_referral_batch(items, {}, {})
                                  : bot.create_one2one_batch(items, {}, {});
    const auto c1 = bot.session().driver()->commands_sent();
    const auto t1 = clock_type::now();
    int failed = 0;
    for (const auto& r : results) failed += r.ok ? 0 : 1;
    state.counters["items"] = count;
    state.counters["failed"] = failed;
    state.counters["records"] = static_cast<double>(sim.records().size());
    state.counters["s_per_item"] = micros(t1 - t0) / 1e6 / count;
    state.counters["cmds_per_item"] = static_cast<double>(c1 - c0) / count;
  }
  bot.close();
  sim.stop();
}
BENCHMARK(BM_ReferralBatch)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
