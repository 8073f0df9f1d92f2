// A SYLK file of about 10 MB read to its last page, and a grid of its cells
// written as DIF and as SYLK, each in MB/s; BM_SsconvertSylkToDif times
// gnumeric's ssconvert converting the same file to DIF in the same run (its
// start included, as a user would run it), for comparison.
//
//   BM_ReadSylk     open the file (the one pass into the SYLK index and the
//                   LineIndex), then every page of 66 rows loaded and every
//                   line fetched whole: MB/s of the SYLK file.
//   BM_WriteDif,    the grid holding the first rows of the file (as many as
//   BM_WriteSylk    the vmem store holds: "rows" says how many), written
//                   through write_output: MB/s of the file written.
//
//   build/bench/bench_formats_sylk

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "bench/bench_step_timer.hpp"
#include "core/error_trap.hpp"
#include "formats/input_dialog.hpp"
#include "formats/output_writer.hpp"
#include "paste/paste_transfer.hpp"
#include "report/report_file.hpp"
#include "screen/platform.hpp"
#include "storage/buffered_file.hpp"

namespace {

constexpr int kColumns = 64;
constexpr int kRows = 9000;  // the SYLK rows Trawlex takes end at 9999
constexpr int kWantedGridRows = 1500;
constexpr int kGridRowStep = 100;

std::string scratch_dir;
std::string sylk_path;
int grid_rows = kWantedGridRows;

double megabytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0;
}

// kRows rows of kColumns cells: numbers with decimals and short texts, as
// a spreadsheet writes them (X and Y only where they change).
void write_sylk() {
  FILE* f = std::fopen(sylk_path.c_str(), "wb");
  std::fputs("ID;PBench\r\n", f);
  unsigned seed = 12345;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      seed = seed * 1103515245u + 12345u;
      const unsigned v = (seed >> 8) % 1000000u;
      if (c == 1)
        std::fprintf(f, "C;Y%d;X1;K", r);
      else
        std::fprintf(f, "C;X%d;K", c);
      if (c % 4 == 0)
        std::fprintf(f, "\"item %u;;%u\"\r\n", v % 1000, r);
      else
        std::fprintf(f, "%u.%02u\r\n", v / 100, v % 100);
    }
  }
  std::fputs("E\r\n", f);
  std::fclose(f);
}

// A fresh program with its store in the scratch directory.
void fresh_program() {
  app_reset();
  AppConfig config;
  config.vmem_path = scratch_dir + "/vmem.tmp";
  config.sylk_index_path = scratch_dir + "/trwl.000";
  if (app_init(config) != AppStart::Ok) std::abort();
}

// Opens the SYLK file as the Report File with `page_length`.
int open_sylk(int page_length) {
  const int file = bf_open(sylk_path.c_str(), 0);
  if (file < 0) std::abort();
  return run_protected(
      [&] { open_report(app().report, sylk_path, file, ReportFormat::Sylk, page_length, 0, ','); });
}

// A fresh program whose grid holds the first `rows` rows of the file.
int fill_grid(int rows) {
  fresh_program();
  if (open_sylk(0) != 0) std::abort();
  const ReportPick pick{0, 0, static_cast<int16_t>(app().report_file.page.width - 1),
                        static_cast<int16_t>(rows - 1), 0};
  return run_protected([&] { paste_cut_into_grid(app().paste, pick, false); });
}

void set_up_once() {
  if (!scratch_dir.empty()) return;
  char dir[] = "/tmp/trawlex-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  scratch_dir = dir;
  sylk_path = scratch_dir + "/data.slk";
  write_sylk();
  term_capture(true);
  // As many grid rows as the store holds, in steps of kGridRowStep.
  if (fill_grid(grid_rows) != 0) {
    int fits = 0;
    int fails = grid_rows;
    while (fails - fits > kGridRowStep) {
      const int mid = (fits + fails) / 2 / kGridRowStep * kGridRowStep;
      (fill_grid(mid) == 0 ? fits : fails) = mid;
    }
    if (fits == 0) std::abort();
    std::fprintf(stderr, "%d rows of %d cells do not fit in the vmem store; timing %d rows\n",
                 kWantedGridRows, kColumns, fits);
    grid_rows = fits;
  }
}

void report_rate(benchmark::State& state, const StepTimer& timer, double megabytes_each) {
  if (timer.total() > 0) {
    state.counters["MB/s"] =
        megabytes_each * static_cast<double>(state.iterations()) / timer.total();
  }
  state.counters["MB"] = megabytes_each;
}

void BM_ReadSylk(benchmark::State& state) {
  set_up_once();
  StepTimer timer;
  long cells_seen = 0;
  for (auto _ : state) {
    fresh_program();
    timer.start();
    if (open_sylk(-1) != 0) std::abort();
    ReportFile& file = app().report_file;
    const int rc = run_protected([&] {
      for (int page = 0; load_page(file, page); ++page) {
        for (int line = 0; line < file.page.lines; ++line) {
          cells_seen += static_cast<long>(fetch_line(file, page, line, 0, kLineMax - 1).size());
        }
      }
    });
    timer.stop(state);
    if (rc != 0 || file.descriptor.last_page_lines < 0) std::abort();
  }
  benchmark::DoNotOptimize(cells_seen);
  report_rate(state, timer, megabytes(sylk_path));
}
BENCHMARK(BM_ReadSylk)->Unit(benchmark::kMillisecond)->UseManualTime();

void write_grid(benchmark::State& state, ReportFormat format, const char* name) {
  set_up_once();
  if (fill_grid(grid_rows) != 0) std::abort();
  const std::string out = scratch_dir + "/" + name;
  StepTimer timer;
  for (auto _ : state) {
    OutputRequest request;
    request.name = out;
    request.format = format;
    request.first_column = app().paste.pick.first_column;
    request.first_row = app().paste.pick.first_row;
    request.last_column = app().paste.pick.last_column;
    request.last_row = app().paste.pick.last_row;
    timer.start();
    request.fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (run_protected([&] { write_output(app().grid, request); }) != 0) std::abort();
    ::close(request.fd);
    timer.stop(state);
  }
  report_rate(state, timer, megabytes(out));
  state.counters["rows"] = grid_rows;
}

void BM_WriteDif(benchmark::State& state) { write_grid(state, ReportFormat::Dif, "out.dif"); }
BENCHMARK(BM_WriteDif)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_WriteSylk(benchmark::State& state) { write_grid(state, ReportFormat::Sylk, "out.slk"); }
BENCHMARK(BM_WriteSylk)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SsconvertSylkToDif(benchmark::State& state) {
  set_up_once();
  if (std::system("command -v ssconvert >/dev/null 2>&1") != 0) {
    state.SkipWithError("ssconvert (Debian package gnumeric) is not installed");
    return;
  }
  const std::string command = "ssconvert -I Gnumeric_sylk:sylk -T Gnumeric_dif:dif " + sylk_path +
                              " " + scratch_dir + "/ssconvert.dif >/dev/null 2>&1";
  StepTimer timer;
  for (auto _ : state) {
    timer.start();
    if (std::system(command.c_str()) != 0) state.SkipWithError("ssconvert failed");
    timer.stop(state);
  }
  report_rate(state, timer, megabytes(sylk_path));
}
BENCHMARK(BM_SsconvertSylkToDif)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app_reset();
  term_capture(false);
  if (!scratch_dir.empty()) std::filesystem::remove_all(scratch_dir);
  return 0;
}
