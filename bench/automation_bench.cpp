// The schedule clock's tick as the program runs it every 30 s: config.yaml (~50 KB, 25
// entries) read and parsed through ScheduleStore, then the decision over every entry. Goals:
// a tick under 5 ms (median), next_fire_time over 25 entries under 50 µs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "automation/next_fire.h"
#include "automation/schedule_clock.h"
#include "automation/schedule_store.h"
#include "core/clock.h"
#include "core/yaml_io.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrano;
using namespace kestrano::automation;

constexpr int ENTRIES = 25;
// 2026-12-21 is a Monday.
constexpr LocalDateTime MONDAY_EIGHT{2026, 12, 21, 8, 0, 5};

const char* task_of(int i) {
  static const char* tasks[] = {TASK_THANK_YOU, TASK_REFERRAL, TASK_ONE_TO_ONE};
  return tasks[i % 3];
}

ConfigMap schedule(int i) {
  ConfigMap e = {{"enabled", i % 4 != 3},
                 {"time", format_schedule_time({8 + i % 3, (i * 7) % 60})},
                 {"weekdays", ConfigMap::array({0, 1, 2, 3, 4})},
                 {"task", task_of(i)}};
  ConfigMap names = ConfigMap::array();
  for (int n = 0; n < 8; ++n) names.push_back("Member " + std::to_string(i * 8 + n));
  if (e["task"] == TASK_ONE_TO_ONE) {
    e["o2o_targets"] = names;
    e["o2o_topic_label"] = "Weekly catch-up";
  } else if (e["task"] == TASK_REFERRAL) {
    e["cr_targets"] = names;
    e["cr_cross_targets"] = ConfigMap::array({ConfigMap::array({"Dee", "Acme", "North"})});
    e["cr_template_label"] = "Short intro";
  }
  return e;
}

// A member's file: the schedules plus the other sections a long-used program collects.
ConfigMap big_config() {
  ConfigMap list = ConfigMap::array();
  for (int i = 0; i < ENTRIES; ++i) list.push_back(schedule(i));
  ConfigMap members = ConfigMap::array();
  for (int i = 0; i < 400; ++i)
    members.push_back({{"name", "Member " + std::to_string(i)},
                       {"company", "Company number " + std::to_string(i)},
                       {"note", "Met at the chapter breakfast; follow up on referral"}});
  return {{"login", {{"email", "ana@example.com"}}},
          {"automation", {{"machine_id", "bench"}, {"schedules", list}}},
          {"users", {{"ana@example.com", {{"one2one", {{"members", members}}}}}}}};
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kestrano-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct TickWorld {
  TempFolder dir;
  ConfigStore config{dir.path() / "config.yaml"};
  ScheduleStore store{config};
  std::shared_ptr<core::FakeClock> clock = std::make_shared<core::FakeClock>();
  ScheduleClock schedule_clock{[this] { return store.get_schedules(); },
                               dir.path() / SCHEDULE_STATE_FILE, clock, utc_local};

  TickWorld() {
    write("bench");
    clock->set_wall(utc_instant(MONDAY_EIGHT));
  }
  void write(const std::string& machine_id) {
    ConfigMap map = big_config();
    map["automation"]["machine_id"] = machine_id;
    const std::string yaml = yaml_emit(map);
    std::ofstream(config.path(), std::ios::binary | std::ios::trunc) << yaml;
    file_bytes = yaml.size();
  }
  std::size_t file_bytes = 0;
};

// The usual tick: the file is as it was, and the due entry has already fired for this minute.
void BM_Tick(benchmark::State& state) {
  TickWorld world;
  world.schedule_clock.tick();
  for (auto _ : state) benchmark::DoNotOptimize(world.schedule_clock.tick());
  state.counters["config_bytes"] = static_cast<double>(world.file_bytes);
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A tick right after the file changed (the phone saved it): read and parsed again.
void BM_TickAfterTheFileChanged(benchmark::State& state) {
  TickWorld world;
  world.schedule_clock.tick();
  int version = 0;
  for (auto _ : state) {
    state.PauseTiming();
    world.write("bench" + std::to_string(++version % 2));
    state.ResumeTiming();
    benchmark::DoNotOptimize(world.schedule_clock.tick());
  }
}
BENCHMARK(BM_TickAfterTheFileChanged)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A tick that fires: a day later each time, so the fire record is written as well.
void BM_TickThatFires(benchmark::State& state) {
  TickWorld world;
  LocalDateTime now = MONDAY_EIGHT;
  std::size_t fired = 0;
  for (auto _ : state) {
    now = add_days(now, 1);
    while (weekday_of(now) > 4) now = add_days(now, 1);
    world.clock->set_wall(utc_instant(now));
    fired += world.schedule_clock.tick().size();
  }
  if (fired == 0) state.SkipWithError("nothing fired");
}
BENCHMARK(BM_TickThatFires)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_NextFireTime(benchmark::State& state) {
  std::vector<ScheduleEntry> entries;
  for (int i = 0; i < ENTRIES; ++i) entries.push_back(ScheduleEntry::from_map(schedule(i)));
  const LocalDateTime saturday{2026, 12, 26, 9, 0, 0};
  for (auto _ : state) benchmark::DoNotOptimize(next_fire_time(entries, saturday));
}
BENCHMARK(BM_NextFireTime)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
