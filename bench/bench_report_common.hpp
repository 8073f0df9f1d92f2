#pragma once
// What the Report Area benchmarks share: a Report Area on a captured
// terminal with a real buffered-file layer and vmem store, and generated
// print-outs.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/error_trap.hpp"
#include "formats/input_dialog.hpp"
#include "report/report_area.hpp"
#include "report/report_file.hpp"
#include "screen/platform.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"

namespace bench_report {

// The program built by app_init on a captured terminal, its store in a
// scratch directory; the destructor takes it down and removes the directory.
class Session {
 public:
  Session() {
    char templ[] = "/tmp/trawlex-bench-XXXXXX";
    dir_ = mkdtemp(templ);
    term_capture(true);
    AppConfig config;
    config.vmem_path = dir_ + "/vmem.tmp";
    if (app_init(config) != AppStart::Ok) std::abort();
  }
  ~Session() {
    app_reset();
    term_capture(false);
    std::filesystem::remove_all(dir_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& dir() const { return dir_; }

  // Opens `path` as a Flat Report File with the default pagination.
  static int open(const std::string& path) {
    const int file = bf_open(path.c_str(), 0);
    return run_protected(
        [&] { open_report(app().report, path, file, ReportFormat::Flat, -1, 0, ','); });
  }

 private:
  std::string dir_;
};

// Characters of a UTF-8 text.
inline size_t utf8_length(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Writes a print-out of about `bytes` bytes: pages of 65 lines (a heading,
// two empty lines and rows of figures `width` characters wide) separated by
// form feeds, lines ended by CR LF. Each row names its customer: "CUSTOMER"
// and a number, or the next of `names` (UTF-8) padded to 16 characters.
// Answers the number of lines written.
inline long write_report(const std::string& path, long bytes, int width,
                         const std::vector<std::string>& names = {}) {
  std::ofstream out(path, std::ios::binary);
  const auto w = static_cast<size_t>(width);
  long written = 0;
  long lines = 0;
  long row = 0;
  for (int page = 1; written < bytes; ++page) {
    if (page > 1) {
      out << '\f';
      ++written;
    }
    for (int l = 0; l < 65; ++l) {
      std::string text;
      if (l == 0) {
        text = "  NORTHERN DISTRIBUTING CORP.   PAGE " + std::to_string(page);
      } else if (l < 3) {
        text = "";
      } else {
        ++row;
        std::string customer = "CUSTOMER " + std::to_string(row % 977);
        if (!names.empty()) {
          customer = names[static_cast<size_t>(row) % names.size()];
          customer += std::string(16 - std::min<size_t>(utf8_length(customer), 16), ' ');
        }
        text = "    " + std::to_string(40000 + row) + "  11/0" + std::to_string(row % 9 + 1) +
               "/26  " + customer;
        for (long k = 1; utf8_length(text) < w; ++k) {
          text += "    " + std::to_string((row * 7 + k * 13) % 100000) + ".25";
        }
        while (utf8_length(text) > w) text.pop_back();
      }
      text += "\r\n";
      out << text;
      written += static_cast<long>(text.size());
      ++lines;
    }
  }
  return lines;
}

}  // namespace bench_report
