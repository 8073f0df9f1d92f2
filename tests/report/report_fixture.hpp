#pragma once
// A Report Area on a captured terminal with a real vmem store and buffered
// file layer: the program built by app_init, as start-up builds it, with
// the scratch file and the store in a private directory. Fixtures write
// small report files into that directory and open them as the Report File.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "core/error_trap.hpp"
#include "formats/input_dialog.hpp"
#include "report/report_area.hpp"
#include "report/report_file.hpp"
#include "report/report_view.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "storage/vmem.hpp"
#include "ui/message_line.hpp"

class ReportTest : public ::testing::Test {
 protected:
  // Pages the store may grow to; a fixture that fills it gives a few.
  virtual int page_limit() const { return kVmMaxPages; }

  void SetUp() override {
    char templ[] = "/tmp/trawlex-report-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    term_capture(true);
    cursor_reset_for_test();
    AppConfig config;
    config.scratch_path = dir_ + "/trwl.tmp";
    config.vmem_path = dir_ + "/vmem.tmp";
    config.sylk_index_path = dir_ + "/trwl.000";
    config.store_pages = page_limit();
    ASSERT_EQ(app_init(config), AppStart::Ok);
  }

  void TearDown() override {
    message_test_record_alerts(nullptr);
    app_reset();
    term_capture(false);
    std::filesystem::remove_all(dir_);
  }

  // The program's Report File and Report Area.
  static ReportFile& report_file() { return app().report_file; }
  static ReportArea& report_area() { return app().report; }

  std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }

  std::string write_file(std::string_view name, std::string_view bytes) const {
    const std::string p = path(name);
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  // Writes `bytes` and makes the file the Report File (as the input dialog
  // does). Answers the code raised, 0 when none.
  int open_bytes(std::string_view bytes, ReportFormat format = ReportFormat::Flat,
                 int page_length = -1, int record_length = 0) {
    const std::string p = write_file("report.prn", bytes);
    const int file = bf_open(p.c_str(), 0);
    EXPECT_GE(file, 0);
    return run_protected(
        [&] { open_report(report_area(), p, file, format, page_length, record_length, ','); });
  }

  static bool load(int page) {
    bool exists = false;
    EXPECT_EQ(run_protected([&] { exists = load_page(report_file(), page); }), 0);
    return exists;
  }

  static std::string line(int page, int line_no, int first = 0, int last = kLineMax - 1) {
    std::string text;
    EXPECT_EQ(run_protected([&] {
                text = std::string(fetch_line(report_file(), page, line_no, first, last));
              }),
              0);
    return text;
  }

  static std::string row(int r) { return video_row_text(r); }

  // Positions of the column markers below the page width.
  static std::vector<int> markers() {
    std::vector<int> out;
    for (int k = 0; k < report_file().page.width; ++k) {
      if (report_file().column_map[k] & kMarkerBit) out.push_back(k);
    }
    return out;
  }

  // From here on the test's alerts go to alerts_ and wait for no key.
  void record_alerts() { message_test_record_alerts(&alerts_); }

  std::string dir_;
  std::vector<std::string> alerts_;  // the alerts shown, in order (record_alerts)
};
