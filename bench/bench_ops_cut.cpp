// The Cut commands' work on a block of 100 columns by 1,000 rows (100,000
// cells of 4 to 8 characters): move, copy, insert and delete through the
// transfer engine and the grid, as the keys run them after their
// questions. A transposed block of 100 x 1,000 would be 1,000 columns wide,
// more than the grid's 702, so the transpose moves a block of the same
// number of cells, 200 columns by 500 rows, into 500 columns by 200 rows.
// Each reports cells per second.
//
// The store is opened with room for the block and its copy (the program's
// default of 1007 pages holds about 100,000 small cells in all).
//
//   build/bench/bench_ops_cut

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "ops/grid_transfer.hpp"
#include "ops/insert_delete.hpp"
#include "ops/move_copy.hpp"
#include "screen/platform.hpp"

namespace {

constexpr int kColumns = 100;
constexpr int kRows = 1000;
constexpr long kCells = long{kColumns} * kRows;
constexpr int kStorePages = 40000;  // 80 MB

std::string dir;

void check(int rc) {
  if (rc != 0) {
    std::fprintf(stderr, "a step failed with code %d\n", rc);
    std::abort();
  }
}

// A fresh program whose grid holds `columns` x `rows` cells from A1.
void fresh_grid(int columns, int rows) {
  if (dir.empty()) {
    char templ[] = "/tmp/trawlex-bench-cut-XXXXXX";
    if (mkdtemp(templ) == nullptr) std::abort();
    dir = templ;
    term_capture(true);
  }
  app_reset();
  AppConfig config;
  config.scratch_path = dir + "/trwl.tmp";
  config.vmem_path = dir + "/vmem.tmp";
  config.store_pages = kStorePages;
  if (app_init(config) != AppStart::Ok) std::abort();
  check(run_protected([&] {
    Grid& grid = app().grid;
    for (int k = 0; k < columns; ++k) {
      for (int r = 0; r < rows; ++r) grid_add_cell(grid, k, r, "c" + std::to_string(k * rows + r));
    }
    grid_recount(grid, 0, columns - 1, false);
  }));
}

void report_rate(benchmark::State& state, long cells) {
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate);
}

// One MOVE or COPY of the block, as the second press of the key runs it.
void transfer(const CellBlock& block, int column, int row, int mode) {
  bool changed = false;
  int rc = 0;
  check(run_protected([&] {
    rc = move_copy_block(app().grid, scratch_handle, block, column, row, mode, &changed);
  }));
  if (rc != 1) check(rc);
}

// The block goes to the right of itself and back.
void BM_Move(benchmark::State& state) {
  fresh_grid(kColumns, kRows);
  int at = 0;
  for (auto _ : state) {
    const int to = at == 0 ? kColumns : 0;
    transfer({at, 0, at + kColumns - 1, kRows - 1}, to, 0, kTransferMove);
    at = to;
  }
  report_rate(state, kCells);
}
BENCHMARK(BM_Move)->Unit(benchmark::kMillisecond);

// The block copied to the right of itself, over the copy before.
void BM_Copy(benchmark::State& state) {
  fresh_grid(kColumns, kRows);
  for (auto _ : state) transfer({0, 0, kColumns - 1, kRows - 1}, kColumns, 0, kTransferCopy);
  report_rate(state, kCells);
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

// 200 x 500 moved transposed below itself and back.
void BM_Transpose(benchmark::State& state) {
  constexpr int kWide = 200;
  constexpr int kHigh = 500;
  fresh_grid(kWide, kHigh);
  bool turned = false;
  for (auto _ : state) {
    if (turned) {
      transfer({0, kHigh, kHigh - 1, kHigh + kWide - 1}, 0, 0, kTransferMove | kTransferTranspose);
    } else {
      transfer({0, 0, kWide - 1, kHigh - 1}, 0, kHigh, kTransferMove | kTransferTranspose);
    }
    turned = !turned;
  }
  report_rate(state, long{kWide} * kHigh);
}
BENCHMARK(BM_Transpose)->Unit(benchmark::kMillisecond);

// INSERT of a column before the block (the block moves right by one), and
// DELETE of that column (the block moves back); each times one of the two.
void insert_column_a() {
  check(run_protected([] { grid_insert_columns(app().grid, scratch_handle, 0, 0); }));
}
void delete_column_a() {
  check(run_protected([] {
    grid_delete_block(app().grid, scratch_handle, {0, 0, 0, kRows - 1}, 0, 0);
  }));
}

void BM_Insert(benchmark::State& state) {
  fresh_grid(kColumns, kRows);
  for (auto _ : state) {
    insert_column_a();
    state.PauseTiming();
    delete_column_a();
    state.ResumeTiming();
  }
  report_rate(state, kCells);
}
BENCHMARK(BM_Insert)->Unit(benchmark::kMillisecond);

void BM_Delete(benchmark::State& state) {
  fresh_grid(kColumns, kRows);
  for (auto _ : state) {
    state.PauseTiming();
    insert_column_a();
    state.ResumeTiming();
    delete_column_a();
  }
  report_rate(state, kCells);
}
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app_reset();
  term_capture(false);
  if (!dir.empty()) std::filesystem::remove_all(dir);
  return 0;
}
