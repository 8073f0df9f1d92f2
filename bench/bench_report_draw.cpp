// Drawing a page of the Report Area: 72 columns by 23 lines, every line
// rebuilt from the file through fetch_line, as every redraw, scroll and
// pick stretch does.

#include <benchmark/benchmark.h>

#include "bench/bench_report_common.hpp"

namespace {

using bench_report::Session;
using bench_report::write_report;

// The whole view through draw_report: fetch, separators, runs, screen cells.
void BM_DrawReportView(benchmark::State& state) {
  Session session;
  const std::string path = session.dir() + "/report.prn";
  write_report(path, 200 * 1000, 132);
  Session::open(path);
  (void)load_page(app().report_file, 1);
  for (auto _ : state) draw_report_view(app().report);
  state.SetItemsProcessed(state.iterations());
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawReportView);

// The 23 fetch_line calls of one view alone.
void BM_FetchViewLines(benchmark::State& state) {
  Session session;
  const std::string path = session.dir() + "/report.prn";
  write_report(path, 200 * 1000, 132);
  Session::open(path);
  (void)load_page(app().report_file, 1);
  for (auto _ : state) {
    for (int line = 0; line < kReportViewLines; ++line) {
      benchmark::DoNotOptimize(
          fetch_line(app().report_file, 1, line, 0, kReportViewColumns - 1).size());
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FetchViewLines);

}  // namespace

BENCHMARK_MAIN();
