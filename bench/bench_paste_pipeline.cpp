// The main path on a big pick: paste 20 columns of a report into the grid,
// convert them with Num (US notation), write them as CSV. Each step reports
// cells per second; BM_AwkCut times awk cutting the same 20 columns out of
// the same lines of the report, in the same run, for comparison.
//
// The pick is 20 x 5,000 cells, on a store bounded only by the disk. Every
// step starts from a fresh store, so each measures its own work on the same
// starting state.
//
//   build/bench/bench_paste_pipeline

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.hpp"
#include "bench/bench_step_timer.hpp"
#include "core/error_trap.hpp"
#include "formats/output_writer.hpp"
#include "ops/convert_commands.hpp"
#include "paste/paste_transfer.hpp"
#include "report/report_file.hpp"
#include "screen/platform.hpp"
#include "storage/buffered_file.hpp"
#include "storage/vmem.hpp"

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 5000;
constexpr int kColumnWidth = 11;

long cells() { return long{kColumns} * kRows; }

std::string scratch_dir;
std::string report_path;
std::string csv_path;

// A report of kRows lines, kColumns right-aligned amounts of kColumnWidth
// characters each, such as "   1,234.56" or "     45.10-".
void write_report() {
  FILE* f = std::fopen(report_path.c_str(), "wb");
  unsigned seed = 12345;
  for (int r = 0; r < kRows; ++r) {
    std::string line;
    for (int c = 0; c < kColumns; ++c) {
      seed = seed * 1103515245u + 12345u;
      const unsigned cents = (seed >> 8) % 10000000u;
      char amount[32];
      if (cents >= 100000) {
        std::snprintf(amount, sizeof amount, "%u,%03u.%02u", cents / 100000, cents / 100 % 1000,
                      cents % 100);
      } else {
        std::snprintf(amount, sizeof amount, "%u.%02u", cents / 100, cents % 100);
      }
      char field[48];
      std::snprintf(field, sizeof field, "%*s%s", kColumnWidth - 1, amount,
                    (seed & 0x10) != 0 ? "-" : " ");
      line += field;
    }
    line += "\r\n";
    std::fputs(line.c_str(), f);
  }
  std::fclose(f);
}

// A fresh store holding the report (opened as one page, its markers at every
// kColumnWidth characters) and an empty grid. Each step starts from one, so
// that what fits does not depend on how earlier runs left the store's pages.
void fresh_store() {
  app_reset();
  AppConfig config;
  config.vmem_path = scratch_dir + "/vmem.tmp";
  if (app_init(config) != AppStart::Ok) std::abort();
  ReportFile& file = app().report_file;
  const int rc = run_protected([&] {
    file.descriptor.format = ReportFormat::Flat;
    file.descriptor.page_length = 0;
    const int handle = bf_open(report_path.c_str(), 0);
    if (handle < 0) std::abort();
    report_open_initial(file, report_path, handle);
    uint16_t* column_map = file.column_map;
    for (int p = 0; p < kLineMax; ++p) {
      column_map[p] = static_cast<uint16_t>(column_map[p] & ~kMarkerBit);
      if (p % kColumnWidth == 0 && p < kColumns * kColumnWidth) column_map[p] |= kMarkerBit;
    }
  });
  if (rc != 0) std::abort();
}

// Pastes the first `n` rows of the pick into the grid. Answers the code
// raised, 0 when the cells fit in the store.
int paste_rows(int n) {
  const ReportPick pick{0, 0, kColumns * kColumnWidth - 1, static_cast<int16_t>(n - 1), 0};
  return run_protected([&] { paste_cut_into_grid(app().paste, pick, false); });
}

int convert_pick() {
  return run_protected([] { convert_pick_to_numbers(app().paste, Notation::US); });
}

void set_up_once() {
  if (!scratch_dir.empty()) return;
  char dir[] = "/tmp/trawlex-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  scratch_dir = dir;
  report_path = scratch_dir + "/report.prn";
  csv_path = scratch_dir + "/out.csv";
  write_report();
  // The screen is video memory only: the steps show their progress there.
  term_capture(true);
}

void report_rate(benchmark::State& state, const StepTimer& timer) {
  if (timer.total() <= 0) return;
  state.counters["cells/s"] =
      static_cast<double>(cells()) * static_cast<double>(state.iterations()) / timer.total();
}

// A fresh store whose grid holds the pasted pick.
void paste_pick_into_grid() {
  fresh_store();
  const int rc = paste_rows(kRows);
  if (rc != 0) {
    std::fprintf(stderr, "paste failed: %d, pages %d\n", rc, vm_pages_in_use());
    std::abort();
  }
}

void BM_Paste(benchmark::State& state) {
  set_up_once();
  StepTimer timer;
  for (auto _ : state) {
    fresh_store();
    timer.start();
    if (paste_rows(kRows) != 0) std::abort();
    timer.stop(state);
  }
  report_rate(state, timer);
}
BENCHMARK(BM_Paste)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_NumUS(benchmark::State& state) {
  set_up_once();
  StepTimer timer;
  for (auto _ : state) {
    paste_pick_into_grid();
    timer.start();
    if (convert_pick() != 0) std::abort();
    timer.stop(state);
  }
  report_rate(state, timer);
}
BENCHMARK(BM_NumUS)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_WriteCsv(benchmark::State& state) {
  set_up_once();
  paste_pick_into_grid();
  if (convert_pick() != 0) std::abort();
  StepTimer timer;
  for (auto _ : state) {
    timer.start();
    OutputRequest request;
    request.name = csv_path;
    request.format = ReportFormat::Csv;
    request.first_column = app().paste.pick.first_column;
    request.first_row = app().paste.pick.first_row;
    request.last_column = app().paste.pick.last_column;
    request.last_row = app().paste.pick.last_row;
    request.fd = ::open(csv_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (run_protected([&] { write_output(app().grid, request); }) != 0) std::abort();
    ::close(request.fd);
    timer.stop(state);
  }
  report_rate(state, timer);
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond)->UseManualTime();

// awk cutting the same 20 fields out of the same lines of the report (the
// process start included, as a user would run it).
void BM_AwkCut(benchmark::State& state) {
  set_up_once();
  std::string program = "awk 'NR > " + std::to_string(kRows) + " { exit } { print ";
  for (int c = 0; c < kColumns; ++c) {
    if (c > 0) program += " \",\" ";
    program += "substr($0, " + std::to_string(c * kColumnWidth + 1) + ", " +
               std::to_string(kColumnWidth) + ")";
  }
  program += " }' " + report_path + " > " + scratch_dir + "/awk.csv";
  StepTimer timer;
  for (auto _ : state) {
    timer.start();
    if (std::system(program.c_str()) != 0) state.SkipWithError("awk failed");
    timer.stop(state);
  }
  report_rate(state, timer);
}
BENCHMARK(BM_AwkCut)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
