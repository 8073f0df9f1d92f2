// Paging through a generated print-out from its first page to its last:
// every page is scanned once and every line indexed, as a user paging with
// Pag would make it happen. `wc -l` on the same file, in the same run, gives
// the speed of merely reading it.
//
// BM_IndexUntilVirtualMemoryFull measures how much of a report can be
// indexed before the store is full.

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

// arg 0: line width; arg 1: megabytes. 10 MB of 132-column lines; of
// 80-column lines 9 MB, because the store holds about 9.6 MB of those (see
// BM_IndexUntilVirtualMemoryFull).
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
      state.SkipWithError(rc == kErrVmemFull ? "Virtual memory full" : "load_page failed");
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
BENCHMARK(BM_PageThroughReport)->Args({132, 10})->Args({80, 9})->Unit(benchmark::kMillisecond);

// Pages through ever more of a large report until the store is full.
// arg 0: line width. Counters: the bytes, lines and pages indexed.
void BM_IndexUntilVirtualMemoryFull(benchmark::State& state) {
  Session session;
  const std::string path = session.dir() + "/big.prn";
  write_report(path, 40L * 1000 * 1000, static_cast<int>(state.range(0)));
  double indexed_bytes = 0;
  double indexed_lines = 0;
  double indexed_pages = 0;
  for (auto _ : state) {
    Session::open(path);
    int page = 1;
    int rc = 0;
    bool more = true;
    while (more && rc == 0)
      rc = run_protected([&] { more = load_page(app().report_file, page++); });
    uint64_t offset = 0;
    (void)ix_find(app().report_file.line_index, &offset,
                  line_key(app().report_file.descriptor.pages_known, 0));
    indexed_bytes = static_cast<double>(offset);
    indexed_lines = ix_count(app().report_file.line_index);
    indexed_pages = app().report_file.descriptor.pages_known;
    if (rc != kErrVmemFull) state.SkipWithError("the whole file was indexed");
  }
  state.counters["MB_indexed"] = indexed_bytes / 1e6;
  state.counters["lines_indexed"] = indexed_lines;
  state.counters["pages_indexed"] = indexed_pages;
}
BENCHMARK(BM_IndexUntilVirtualMemoryFull)
    ->Arg(80)
    ->Arg(132)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
