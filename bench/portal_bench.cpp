// Sign-in on the portal simulator at pacing 0, then 500 find-element + get-attribute round
// trips through the WebDriver client, compared with the same requests sent raw over one
// keep-alive connection. Counters: signin_ms, median_cmd_us (client), median_raw_us (bare HTTP),
// client_overhead_us (difference of medians).
//
// Sign-in in both input modes: the median of five sign-ins (signed out between them) with
// ChromeDriver's own input (signin_ms_webdriver) and with DevTools input (signin_ms_devtools),
// and their ratio (signin_speedup).
//
// Thank-you batch: a sheet of pending not-contacted rows read and sent end to end (sheet opened,
// rows read, both forms of every row filled and submitted). With 20 rows at pacing 0 it shows
// the cost of the work itself (bounded polls still end as soon as the page answers); at pacing 1
// with a few rows the time per row sits beside the sum of the fixed waits a row goes through.
// Both input modes run in the same iteration on the same browser, W3C first: every counter
// below carries the suffix _webdriver or _devtools. Counters: rows, failed, records (business
// records the portal logged: 2 per row sent), s_per_row and cmds_per_row (sheet included; the
// DevTools commands count too, and devtools_cmds_per_row says how many of them there were),
// submit_s_per_row and submit_cmds_per_row (submit_one alone), sheet_s, sheet_cmds,
// submit_over_fixed (submit time / fixed waits); fixed_wait_s_per_row, sheet_fixed_wait_s and
// speedup (W3C time per row / DevTools time per row) once. At pacing 1 the bounded waits of the
// DevTools run are listed too: "wait <file:line>" is the seconds per row spent in that wait.
// With KESTRANO_BENCH_PROFILE=1 every row is profiled by stage ("<stage> ms_<mode>" and
// "<stage> cmds_<mode>" per row) and each mode's requests by kind go to standard error;
// KESTRANO_BENCH_PROFILE=trace also lists every request in order with its stage and time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "portal/portal_bot.h"
#include "portal_sim/sim_server.h"
#include "pending_rows.h"
#include "row_profile.h"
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
  // The benchmarks choose the input mode themselves.
  ::unsetenv("KESTRANO_BROWSER_INPUT");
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

// W3C input goes with the driver's paths for scripts too, as before the DevTools socket; DevTools
// input with the socket.
void use_input(kestrano::portal::PortalBot& bot, const char* mode) {
  bot.session().config()["browser"]["input"] = mode;
  bot.session().driver()->set_devtools_path(std::string_view(mode) == "webdriver"
                                                ? kestrano::webdriver::DevToolsPath::driver
                                                : kestrano::webdriver::DevToolsPath::direct);
}

// One page read (the count of a page's fields) 300 times each way on the signed-in dashboard:
// through the session's own DevTools socket, through ChromeDriver's goog/cdp/execute, and as a
// W3C script. Counters: median_us_direct, median_us_cdp, median_us_w3c.
void BM_PageRead(benchmark::State& state) {
  namespace wd = kestrano::webdriver;
  kestrano::sim::SimServer sim;
  kestrano::ConfigMap config = bench_settings(sim, 0);
  kestrano::portal::PortalBot bot(config);
  bot.set_credentials("member@example.com", "kestrano-demo");
  if (!bot.open_session().ok) return state.SkipWithError("sign-in failed");
  auto& s = *bot.session().driver();
  const char* read = "return document.querySelectorAll('input, button').length;";
  const nlohmann::json evaluate = {
      {"expression", "document.querySelectorAll('input, button').length"},
      {"returnByValue", true}};
  for (auto _ : state) {
    std::map<std::string, std::vector<double>> took;
    for (int i = 0; i < 300; ++i) {
      for (const char* way : {"direct", "cdp", "w3c"}) {
        s.set_devtools_path(std::string_view(way) == "direct" ? wd::DevToolsPath::direct
                                                              : wd::DevToolsPath::driver);
        const auto t0 = clock_type::now();
        if (std::string_view(way) == "cdp")
          benchmark::DoNotOptimize(s.cdp("Runtime.evaluate", evaluate));
        else
          benchmark::DoNotOptimize(s.execute(read));
        took[way].push_back(micros(clock_type::now() - t0));
      }
    }
    for (const auto& [way, times] : took) state.counters["median_us_" + way] = median(times);
  }
  bot.close();
  sim.stop();
}
BENCHMARK(BM_PageRead)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SignInBothInputModes(benchmark::State& state) {
  kestrano::sim::SimServer sim;
  kestrano::ConfigMap config = bench_settings(sim, 0);
  kestrano::portal::PortalBot bot(config);
  bot.set_credentials("member@example.com", "kestrano-demo");
  if (!bot.session().start_browser().ok) return state.SkipWithError("browser did not start");
  auto& s = *bot.session().driver();
  for (auto _ : state) {
    std::map<std::string, std::vector<double>> took;
    for (int round = 0; round < 5; ++round) {
      for (const char* mode : {"webdriver", "devtools"}) {
        use_input(bot, mode);
        s.navigate(sim.base_url() + "/web/login");
        s.delete_all_cookies();
        const auto start = clock_type::now();
        if (!bot.session().login().ok) return state.SkipWithError("sign-in failed");
        took[mode].push_back(micros(clock_type::now() - start) / 1000);
      }
    }
    const double w3c = median(took["webdriver"]), devtools = median(took["devtools"]);
    state.counters["signin_ms_webdriver"] = w3c;
    state.counters["signin_ms_devtools"] = devtools;
    state.counters["signin_speedup"] = devtools > 0 ? w3c / devtools : 0;
  }
  bot.close();
  sim.stop();
}
BENCHMARK(BM_SignInBothInputModes)->Iterations(1)->Unit(benchmark::kMillisecond);

// Fixed waits (unscaled seconds) of one not-contacted row: 1.2 before the attempt, 1 after the
// status form opens, 1 after the amount form appears. Bounded polls are not counted.
constexpr double kFixedWaitPerRow = 1.2 + 1 + 1;
// Fixed waits of opening the sheet when the status filter and the page size both change: 5 after
// loading, 5 after the query, 1 after the filter, 2 after the page size.
constexpr double kFixedWaitSheet = 5 + 5 + 1 + 2;

using kestrano::bench::pending_rows;

struct BatchFigures {
  double s_per_row = 0;
};

// The profile of KESTRANO_BENCH_PROFILE=1, fed by the driver's requests and the portal's log.
std::shared_ptr<kestrano::bench::RowProfile> start_profile(kestrano::portal::PortalBot& bot) {
  const char* wanted = std::getenv("KESTRANO_BENCH_PROFILE");
  const std::string how = wanted ? wanted : "";
  if (how != "1" && how != "trace") return nullptr;
  auto profile = std::make_shared<kestrano::bench::RowProfile>(how == "trace");
  auto log = kestrano::logging::get(kestrano::logging::PORTAL);
  // The stages follow info lines; the file and the terminal still get warnings only.
  for (auto& sink : log->sinks()) sink->set_level(spdlog::level::warn);
  log->sinks().push_back(std::make_shared<kestrano::bench::StageSink>(profile));
  log->set_level(spdlog::level::info);
  bot.session().driver()->set_command_observer(
      [profile](const kestrano::webdriver::CommandRecord& r) { profile->on_command(r); });
  return profile;
}

// One batch of `rows` pending rows in the input mode `mode`; counters get the mode as suffix.
bool run_batch(benchmark::State& state, kestrano::sim::SimServer& sim,
               kestrano::portal::PortalBot& bot, int rows, double scale, const std::string& mode,
               BatchFigures& out, kestrano::bench::RowProfile* profile) {
  if (profile) {
    profile->clear();
    profile->set_stage("0 sheet");
  }
  use_input(bot, mode.c_str());
  // Each input mode gets its own tracking ids: the bot presses a row's submit once per run.
  sim.reset(pending_rows(rows, mode == "webdriver" ? 70000 : 80000));
  auto& driver = *bot.session().driver();
  const auto c0 = driver.commands_sent();
  const auto d0 = driver.devtools_commands_sent();
  const auto t0 = clock_type::now();
  // At pacing 0 the sheet's fixed 5 s wait is gone, so the query button may be looked for
  // before the page has drawn it; a second or third try is part of the measured time.
  bool entered = false;
  for (int attempt = 0; attempt < 3 && !entered; ++attempt)
    entered = bot.sheet().enter_tracking_sheet().ok;
  if (!entered) {
    state.SkipWithError("tracking sheet did not open");
    return false;
  }
  const auto pending = bot.fetch_pending();
  const auto c1 = driver.commands_sent();
  const auto t1 = clock_type::now();
  int failed = 0;
  for (const auto& row : pending) {
    if (profile) profile->set_stage("1 row lookup");
    failed += bot.submit_one(row, {}, {}).ok ? 0 : 1;
  }
  const auto c2 = driver.commands_sent();
  const auto d2 = driver.devtools_commands_sent();
  const auto t2 = clock_type::now();
  if (static_cast<int>(pending.size()) != rows) {
    state.SkipWithError("the sheet did not list every pending row");
    return false;
  }
  const double n = rows;
  const double submit_s = micros(t2 - t1) / 1e6 / n;
  const std::string tail = "_" + mode;
  out.s_per_row = micros(t2 - t0) / 1e6 / n;
  state.counters["failed" + tail] = failed;
  state.counters["s_per_row" + tail] = out.s_per_row;
  state.counters["cmds_per_row" + tail] = static_cast<double>(c2 - c0) / n;
  state.counters["devtools_cmds_per_row" + tail] = static_cast<double>(d2 - d0) / n;
  state.counters["submit_s_per_row" + tail] = submit_s;
  state.counters["submit_cmds_per_row" + tail] = static_cast<double>(c2 - c1) / n;
  state.counters["sheet_s" + tail] = micros(t1 - t0) / 1e6;
  state.counters["sheet_cmds" + tail] = static_cast<double>(c1 - c0);
  if (scale > 0) state.counters["submit_over_fixed" + tail] = submit_s / (kFixedWaitPerRow * scale);
  state.counters["records" + tail] = static_cast<double>(sim.records().size());
  if (profile) {
    for (const auto& [stage, t] : profile->stages()) {
      const double per = stage == "0 sheet" ? 1 : n;
      state.counters[stage + " ms" + tail] = t.seconds * 1000 / per;
      state.counters[stage + " cmds" + tail] = t.commands / per;
    }
    profile->print_kinds(mode + ", " + std::to_string(rows) + " rows", rows);
  }
  return true;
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
  // Seconds per bounded wait, by call site, of the DevTools run.
  auto waits = std::make_shared<std::map<std::string, double>>();
  const auto profile = start_profile(bot);
  for (auto _ : state) {
    BatchFigures w3c, devtools;
    if (!run_batch(state, sim, bot, rows, scale, "webdriver", w3c, profile.get())) return;
    waits->clear();
    bot.session().set_wait_observer(
        [waits](const kestrano::portal::WaitRecord& r) { (*waits)[r.site] += r.seconds; });
    const bool ran = run_batch(state, sim, bot, rows, scale, "devtools", devtools, profile.get());
    bot.session().set_wait_observer(nullptr);
    if (!ran) return;
    state.counters["rows"] = rows;
    state.counters["fixed_wait_s_per_row"] = kFixedWaitPerRow * scale;
    state.counters["sheet_fixed_wait_s"] = kFixedWaitSheet * scale;
    state.counters["speedup"] = devtools.s_per_row > 0 ? w3c.s_per_row / devtools.s_per_row : 0;
    if (scale > 0)
      for (const auto& [site, seconds] : *waits) state.counters["wait " + site] = seconds / rows;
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
