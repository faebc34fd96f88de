// A 50 MB release archive streamed from a local HTTPS server, with the progress reports.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "net/download.h"
#include "net/tls_test_server.h"

namespace {

using namespace kestrano;
namespace fs = std::filesystem;

void BM_Download50MB(benchmark::State& state) {
  // The process id in the folder name keeps two runs at the same time from sharing a certificate
  // file or a download target.
  const fs::path dir = fs::temp_directory_path() / ("kestrano-bench-dl-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  testing::TlsTestServer server(dir / "ca.pem");
  // 50u << 20 is 52,428,800 bytes, well under the 1 << 30 (1,073,741,824) response limit set
  // below.
  const std::string body(50u << 20, 'z');
  server.router().Get("/K.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/zip");
  });
  server.start();
  net::HttpRequest request;
  request.url = server.url("/K.zip");
  request.ca_bundle = dir / "ca.pem";
  request.max_response_bytes = std::size_t{1} << 30;
  std::size_t reports = 0;
  for (auto _ : state) {
    // Reset for each download, so the counters after the loop describe the last of the three
    // iterations and not their sum.
    reports = 0;
    net::download_to_file(request, dir / "K.zip", [&](int) { ++reports; });
  }
  state.counters["reports"] = static_cast<double>(reports);
  state.counters["bytes_per_report"] = static_cast<double>(body.size()) / static_cast<double>(reports);
  // The server stops before the folder holding its ca.pem is removed.
  server.stop();
  fs::remove_all(dir);
}
BENCHMARK(BM_Download50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
