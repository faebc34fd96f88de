// Cost of one translation over the shipped catalogs: a literal hit, a template hit, a miss
// that has to try every template, and the source locale's early return.
#include <benchmark/benchmark.h>

#include "i18n/catalog.h"
#include "i18n/translator.h"

namespace {

using kestrano::i18n::set_locale;
using kestrano::i18n::tr;

void warm_up() {
  (void)kestrano::i18n::catalogs();
}

void BM_LiteralHit(benchmark::State& state) {
  warm_up();
  set_locale("en");
  for (auto _ : state) benchmark::DoNotOptimize(tr("語言"));
}
BENCHMARK(BM_LiteralHit);

void BM_TrimmedLiteralHit(benchmark::State& state) {
  warm_up();
  set_locale("fil");
  for (auto _ : state) benchmark::DoNotOptimize(tr("  已選 "));
}
BENCHMARK(BM_TrimmedLiteralHit);

void BM_TemplateHit(benchmark::State& state) {
  warm_up();
  set_locale("en");
  for (auto _ : state) benchmark::DoNotOptimize(tr("確定刪除「每週例行引薦」？"));
}
BENCHMARK(BM_TemplateHit);

void BM_TemplateMiss(benchmark::State& state) {
  warm_up();
  set_locale("en");
  const std::string text = "這是一段沒有任何翻譯的句子，其中有數字 12345 與名字 Maria Santos。";
  for (auto _ : state) benchmark::DoNotOptimize(tr(text));
}
BENCHMARK(BM_TemplateMiss);

void BM_SourceLocale(benchmark::State& state) {
  warm_up();
  set_locale("zh_TW");
  for (auto _ : state) benchmark::DoNotOptimize(tr("語言"));
}
BENCHMARK(BM_SourceLocale);

void BM_BuildCatalogs(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kestrano::i18n::Catalogs::build(kestrano::i18n::embedded_catalog_files()));
}
BENCHMARK(BM_BuildCatalogs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
