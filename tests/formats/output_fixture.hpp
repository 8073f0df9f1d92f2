/*
 * Runs an output writer over a small grid and returns what reached the file. The storage and the
 * grid are opened once and shared by the suite, while each test starts with an emptied grid and a
 * new directory. A test fills rows with put_row, describes the area with region, and hands both to
 * write with the writer to try. Grid work runs inside run_protected, and the tests expect 0 from
 * it.
 */
#pragma once
// A grid to write from, and a file to write to, for the writer tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_trap.hpp"
#include "formats/output_writer.hpp"
#include "paste/grid.hpp"
#include "storage/buffered_file.hpp"
#include "storage/vmem.hpp"

class OutputFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/trawlex-out-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    store_dir_ = dir;
    ASSERT_GT(bf_init(), 0);
    ASSERT_EQ(vm_open(kVmFrames, (store_dir_ + "/vmem.tmp").c_str()), 1);
  }
  static void TearDownTestSuite() {
    // The grid is closed while the virtual memory and buffered files opened in SetUpTestSuite are
    // still up.
    grid_close(grid_);
    vm_exit();
    bf_release();
    rmdir(store_dir_.c_str());
  }

  void SetUp() override {
    ASSERT_TRUE(grid_clear_all(grid_));
    char dir[] = "/tmp/trawlex-outfile-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the file has to go first.
    unlink(path().c_str());
    rmdir(dir_.c_str());
    // Lifts any write limit a test set, even if an assertion ended that test early.
    output_test_fail_after(-1);
  }

  std::string path() const { return dir_ + "/out"; }

  // Fills a row of cells and sets the column widths; widths[k] is column k's.
  void put_row(int row, const std::vector<std::string>& cells, const std::vector<int>& widths) {
    ASSERT_EQ(run_protected([&] {
                for (size_t k = 0; k < cells.size(); ++k) {
                  grid_write_cell(grid_, static_cast<int>(k), row, cells[k]);
                }
                for (size_t k = 0; k < widths.size(); ++k) {
                  // The column is read back first so that only its width changes; start and rows
                  // are passed on as they were.
                  const GridColumn c = grid_column(grid_, static_cast<int>(k));
                  grid_set_column(grid_, static_cast<int>(k), c.start, widths[k], c.rows);
                }
              }),
              0);
  }

  // Runs `writer` over columns 0..last_column, rows 0..last_row into a
  // fresh file; returns the writer's result and the file's bytes. The
  // characters it wrote as "?" are in unmapped_ (missing in unmapped_page_).
  int write(OutputWriter writer, OutputRequest request, std::string* bytes) {
    request.fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(request.fd, 0);
    std::vector<char> line(kOutputLineSize);
    std::vector<char> conversion(kOutputConversionSize);
    int result = 0;
    EXPECT_EQ(run_protected([&] {
                OutputSink sink(request.fd, line.data(), conversion.data(),
                                long{request.columns()} * request.rows());
                result = writer(grid_, request, sink);
                // Bytes may still be waiting in the sink, so a full disk can show up only at this
                // flush. A writer's own failure is kept as it is.
                if (result == kWriteDone && !sink.flush()) result = kWriteDiskFull;
                unmapped_ = sink.unmapped();
                unmapped_page_ = sink.unmapped_page();
              }),
              0);
    ::close(request.fd);
    bytes->clear();
    FILE* f = fopen(path().c_str(), "rb");
    if (f != nullptr) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
      fclose(f);
    }
    return result;
  }

  // Both ends are inclusive: region(1, 2) covers two columns and three rows.
  static OutputRequest region(int last_column, int last_row) {
    OutputRequest r;
    r.first_column = 0;
    r.first_row = 0;
    r.last_column = last_column;
    r.last_row = last_row;
    return r;
  }

 private:
  static inline std::string store_dir_;

 protected:
  static inline Grid grid_;
  std::string dir_;
  long unmapped_ = 0;
  CodePage unmapped_page_ = CodePage::Cp437;
};
