// Paging through a generated print-out from its first page to its last:
// every page is scanned once and every line indexed, as a user paging with
// Pag would make it happen. `wc -l` on the same file, in the same run, gives
// the speed of merely reading it. (bench/report_sizes.sh times whole runs
// of the program on reports of 20 MB to 1 GB.)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench/bench_report_common.hpp"

namespace {

using bench_report::Session;
using bench_report::write_report;

double wc_seconds(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const std::string command = "wc -l '" + path + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// arg 0: line width; arg 1: megabytes.
void BM_PageThroughReport(benchmark::State& state) {
  Session session;
  const std::string path = session.dir() + "/report.prn";
  const long lines =
      write_report(path, state.range(1) * 1000 * 1000, static_cast<int>(state.range(0)));
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  long pages = 0;
  for (auto _ : state) {
    if (Session::open(path) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    pages = 1;
    int rc = 0;
    bool more = true;
    while (more && rc == 0)
      rc = run_protected([&] { more = load_page(app().report_file, static_cast<int>(pages++)); });
    if (rc != 0) {
      state.SkipWithError("load_page failed");
      return;
    }
    benchmark::DoNotOptimize(app().report_file.page.lines);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["pages"] = static_cast<double>(app().report_file.descriptor.pages_known);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  const double wc = wc_seconds(path);
  if (wc > 0) state.counters["wc_l_MB_per_s"] = static_cast<double>(bytes) / 1e6 / wc;
}
BENCHMARK(BM_PageThroughReport)->Args({132, 10})->Args({80, 10})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
