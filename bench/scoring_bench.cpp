// The traffic-light screen rescoring on every keystroke: scoring plus advice must stay cheap.
#include <benchmark/benchmark.h>

#include "scoring/advice.h"
#include "scoring/score_report.h"

namespace {

using namespace kestrano::scoring;

const TrafficStats kFigures = {{"attendance_pct", 95.5}, {"training_hours", 12},
                               {"one_to_one_count", 18}, {"referrals_given", 15},
                               {"visitors_count", 3},    {"visitors_joined", 1},
                               {"tyfcb_amount", 1234567}};

// Times one scoring pass plus the advice for the total and for each metric. The sizes are summed
// into n so that every advice result is used and the compiler cannot drop the work.
void BM_EvaluateAndAdvise(benchmark::State& state) {
  for (auto _ : state) {
    const auto ev = evaluate_traffic_metrics(kFigures);
    std::size_t n = suggest_total(ev.per, ev.total, ev.light).size();
    // The at() lookup relies on the evaluation holding an entry for each key in TRAFFIC_METRICS.
    for (const auto& row : TRAFFIC_METRICS)
      n += suggest_one_metric(row.key, ev.per.at(row.key)).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_EvaluateAndAdvise);

void BM_ScoreReportJson(benchmark::State& state) {
  // The time covers building the report and turning it into text with dump().
  for (auto _ : state) benchmark::DoNotOptimize(score_report(kFigures, "bni_2026").dump());
}
BENCHMARK(BM_ScoreReportJson);

}  // namespace

BENCHMARK_MAIN();
