// A 10 MB dBASE III table: read as the Report File from its first page to
// its last (every page scanned, every record line read), and written back
// from the Paste Area, in MB/s. python3-dbfread reading the same table in the
// same run (records as Python values, the process start included) gives the
// speed of a common reader.
//
// The table has 9999 records, as many as the Paste Area's rows, of 10
// character fields of 80 and 10 numeric fields of 20 (1001 bytes each).
// Writing back puts the records into the grid (outside the timing) and
// writes them as a new table; with 1000 records the table is also appended
// to 9 times as the output dialog does (each append writes into a working
// copy of the table that then takes its place), 10 MB in all.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_report_common.hpp"
#include "formats/output_writer.hpp"
#include "paste/grid.hpp"
#include "storage/output_file.hpp"

namespace {

using bench_report::Session;

constexpr int kRecords = 9999;
constexpr int kTextFields = 10;
constexpr int kNumberFields = 10;
constexpr int kTextLength = 80;
constexpr int kNumberLength = 20;
constexpr int kFields = kTextFields + kNumberFields;
constexpr int kRecordLength = 1 + kTextFields * kTextLength + kNumberFields * kNumberLength;

std::string text_value(int record, int field) {
  return "Customer " + std::to_string(record) + " account " + std::to_string(field * 7919 % 1000);
}
std::string number_value(int record, int field) {
  return std::to_string(record * 13 + field) + "." + std::to_string(10 + (record + field) % 90);
}

void put16(std::string& s, size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void write_table(const std::string& path) {
  std::string h(32, '\0');
  h[0] = 3;
  h[1] = 126;
  h[2] = 1;
  h[3] = 1;
  put16(h, 4, kRecords);
  put16(h, 8, 32 * kFields + 33);
  put16(h, 10, kRecordLength);
  h[29] = 0x02;
  for (int f = 0; f < kFields; ++f) {
    std::string d(32, '\0');
    const std::string name = "F" + std::to_string(f + 1);
    d.replace(0, name.size(), name);
    d[11] = f < kTextFields ? 'C' : 'N';
    d[16] = static_cast<char>(f < kTextFields ? kTextLength : kNumberLength);
    d[17] = static_cast<char>(f < kTextFields ? 0 : 2);
    h += d;
  }
  h += '\r';
  std::ofstream out(path, std::ios::binary);
  out << h;
  std::string record;
  for (int r = 0; r < kRecords; ++r) {
    record = " ";
    for (int f = 0; f < kTextFields; ++f) {
      std::string v = text_value(r, f);
      v.resize(kTextLength, ' ');
      record += v;
    }
    for (int f = 0; f < kNumberFields; ++f) {
      const std::string v = number_value(r, f);
      record += std::string(kNumberLength - v.size(), ' ') + v;
    }
    out << record;
  }
  out << '\x1a';
}

double dbfread_seconds(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const std::string command =
      "/usr/bin/python3 -c 'import dbfread, sys; n = sum(1 for r in dbfread.DBF(sys.argv[1])); "
      "sys.exit(0 if n > 0 else 1)' '" +
      path + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int open_table(const std::string& path) {
  const int file = bf_open(path.c_str(), 0);
  return run_protected(
      [&] { open_report(app().report, path, file, ReportFormat::Dbf, -1, 0, ','); });
}

void BM_ReadTableToTheLastPage(benchmark::State& state) {
  Session session;
  const std::string path = session.dir() + "/table.dbf";
  write_table(path);
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    if (open_table(path) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    int rc = 0;
    bool more = true;
    for (int page = 0; more && rc == 0; ++page) {
      rc = run_protected([&] {
        more = load_page(app().report_file, page);
        for (int l = 0; more && l < app().report_file.page.lines; ++l) {
          benchmark::DoNotOptimize(fetch_line(app().report_file, page, l, 0, kLineMax - 1));
        }
      });
    }
    if (rc != 0) {
      state.SkipWithError("load_page failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["pages"] = static_cast<double>(app().report_file.descriptor.pages_known);
  const double dbfread = dbfread_seconds(path);
  if (dbfread > 0) state.counters["dbfread_MB_per_s"] = static_cast<double>(bytes) / 1e6 / dbfread;
}
BENCHMARK(BM_ReadTableToTheLastPage)->Unit(benchmark::kMillisecond);

// Writes the grid's `rows` records to `path`: a new table, or appended to the
// existing one through a copy of it that takes its place.
void write_records(Grid& grid, const std::string& path, int rows, bool append) {
  OutputRequest request;
  request.name = path;
  request.shown_name = path;
  request.format = ReportFormat::Dbf;
  request.last_column = kFields - 1;
  request.last_row = rows - 1;
  request.dbase_mode = append ? 'a' : 'c';
  OutputFile file;
  if (!file.open(path, append ? OutputStart::CopyOfTarget : OutputStart::Empty)) std::abort();
  request.fd = file.fd();
  int result = kWriteDone;
  if (run_protected([&] { result = write_output(grid, request); }) != 0) std::abort();
  if (result != kWriteDone || !file.commit()) std::abort();
}

// state.range(0) records into the grid, written as a new table, then
// appended to state.range(1) times.
void BM_WriteTableBack(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const int appends = static_cast<int>(state.range(1));
  Session session;
  Grid& grid = app().grid;
  const int filled = run_protected([&] {
    for (int f = 0; f < kFields; ++f) {
      const GridColumn c = grid_column(grid, f);
      grid_set_column(grid, f, c.start, f < kTextFields ? kTextLength : kNumberLength, c.rows);
    }
    for (int r = 0; r < rows; ++r) {
      for (int f = 0; f < kFields; ++f) {
        grid_write_cell(grid, f, r, f < kTextFields ? text_value(r, f) : number_value(r, f));
      }
    }
  });
  if (filled != 0) {
    state.SkipWithError(filled == kErrVmemFull ? "Virtual memory full" : "grid_write_cell failed");
    return;
  }
  const std::string path = session.dir() + "/back.dbf";
  for (auto _ : state) {
    for (int piece = 0; piece <= appends; ++piece) write_records(grid, path, rows, piece > 0);
  }
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  state.SetBytesProcessed(state.iterations() * bytes);
  const double dbfread = dbfread_seconds(path);
  if (dbfread > 0) state.counters["dbfread_MB_per_s"] = static_cast<double>(bytes) / 1e6 / dbfread;
}
BENCHMARK(BM_WriteTableBack)
    ->Args({kRecords, 0})
    ->Args({1000, 0})
    ->Args({1000, 9})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
