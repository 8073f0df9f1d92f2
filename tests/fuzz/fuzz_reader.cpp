// Fuzz target: one format's reader (page scanner and line reader) on any
// bytes, through the program's own page store as the Report File.
//
// Built once per format (tests/fuzz/CMakeLists.txt, tw_fuzz_reader),
// with FUZZ_FORMAT naming the ReportFormat. The first three bytes of an
// input choose the settings, the rest is the file:
//   byte 0, bits 0-1   page length: -1 (66 lines), 0 (one page), else
//                      1 + byte 1 % 70
//   the format's setting (its row's, formats/format_table.hpp):
//     delimiter        byte 1
//     record length    1 + (byte 0 >> 2 | byte 1 << 6) % 4200
//   byte 2             the encoding: byte 2 % 3 found, UTF-8 or 8-bit (as
//                      -utf8 and -8bit force it), and bit 2 the 8-bit page,
//                      437 or Windows-1252
// The first 256 pages are loaded one after the other, then a page beyond the
// end and the last page, and every line of a page loaded is fetched, whole
// and at its right end. A finding is a sanitizer report, a raised code other
// than "virtual memory full" (a file of more lines than the store indexes),
// a line longer than the line buffer, a page beyond the end that exists, a
// last page that does not, or a broken invariant of the page store. A
// format with a page starter (Flat, Fixed-length) then opens the file again
// and finds every page with the starter: other pages than the scans found
// are a finding too.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "core/error_trap.hpp"
#include "formats/format_table.hpp"
#include "formats/input_dialog.hpp"
#include "report/report_file.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "storage/buffered_file.hpp"
#include "ui/message_line.hpp"

namespace {

std::string dir;
std::string path;
// A reader's alerts ("... is not a valid DIF file") would wait for a key
// that never comes: they are kept here instead and dropped after each input.
std::vector<std::string> alerts;

[[noreturn]] void finding(const char* what, int value) {
  std::fprintf(stderr, "fuzz_reader: %s (%d)\n", what, value);
  std::abort();
}

void set_up() {
  char templ[] = "/tmp/trawlex-fuzz-XXXXXX";
  if (mkdtemp(templ) == nullptr) finding("no scratch directory", 0);
  dir = templ;
  path = dir + "/report";
  // Video memory only: what the reader's messages draw goes nowhere.
  term_capture(true);
  cursor_reset_for_test();
  message_test_record_alerts(&alerts);
  AppConfig config;
  config.vmem_path = dir + "/vmem.tmp";
  config.sylk_index_path = dir + "/trwl.000";
  if (app_init(config) != AppStart::Ok) finding("app_init failed", 0);
  std::atexit([] {
    app_reset();
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
  });
}

void write_file(const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) finding("cannot write the report", errno);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) finding("cannot write the report", errno);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void check(int raised, const char* what) {
  if (raised != 0 && raised != kErrVmemFull) finding(what, raised);
}

constexpr int kPagesWalked = 256;
constexpr int kPageBeyond = 1 << 22;  // more pages than an input can make

enum class Load { Exists, Missing, VmemFull };

Load load(ReportFile& rf, int page) {
  bool exists = false;
  const int raised = run_protected([&] { exists = load_page(rf, page); });
  if (raised == kErrVmemFull) return Load::VmemFull;
  check(raised, "load_page raised");
  return exists ? Load::Exists : Load::Missing;
}

// Fetches every line of the page loaded, whole and at its right end.
void fetch_page(ReportFile& rf, int page) {
  if (rf.page.width > kLineMax) finding("page wider than a line", rf.page.width);
  for (int line = 0; line < rf.page.lines; ++line) {
    for (const int first : {0, kLineMax - 10}) {
      std::string_view text;
      check(run_protected([&] { text = fetch_line(rf, page, line, first, kLineMax - 1); }),
            "fetch_line raised");
      if (text.size() > static_cast<size_t>(kLineMax - first)) {
        finding("line longer than its window", static_cast<int>(text.size()));
      }
    }
  }
}

void expect_sound(const ReportFile& rf) {
  const std::string broken = report_check(rf);
  if (!broken.empty()) {
    std::fprintf(stderr, "fuzz_reader: %s\n", broken.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  const uint8_t b0 = size > 0 ? data[0] : 0;
  const uint8_t b1 = size > 1 ? data[1] : 0;
  const uint8_t b2 = size > 2 ? data[2] : 0;
  const size_t skip = size < 3 ? size : 3;
  write_file(data + skip, size - skip);

  const int kind = b0 & 3;
  const int page_length = kind == 0 ? -1 : kind == 1 ? 0 : 1 + b1 % 70;
  const char delimiter = static_cast<char>(b1);
  const int record_length = 1 + ((b0 >> 2) | (b1 << 6)) % 4200;
  const ReaderRow& reader = format_row(FUZZ_FORMAT).reader;

  App& a = app();
  a.report_file.encoding_choice.force = static_cast<EncodingChoice::Force>(b2 % 3);
  a.report_file.encoding_choice.page = (b2 & 4) ? CodePage::Cp1252 : CodePage::Cp437;
  const int file = bf_open(path.c_str(), 0);
  if (file < 0) finding("cannot open the report", errno);
  check(run_protected([&] {
          open_report(a.report, "report", file, FUZZ_FORMAT, page_length,
                      reader.setting == ReportSetting::RecordLength ? record_length : 0, delimiter);
        }),
        "open raised");
  ReportFile& rf = a.report_file;
  // The first pages one after the other, as paging through the file does;
  // then, as Pag to a number past the end does, a page beyond any end, which
  // must not exist, and the last page, which must. Every page of a file of
  // 65,536 one-line pages, one by one, would take seconds an input.
  int page = 0;
  Load got = Load::Exists;
  for (; page < kPagesWalked && got == Load::Exists; ++page) {
    got = load(rf, page);
    if (got == Load::Exists) fetch_page(rf, page);
  }
  if (got != Load::VmemFull) {
    got = load(rf, kPageBeyond);
    if (got == Load::Exists) finding("a page beyond any end exists", kPageBeyond);
  }
  if (got != Load::VmemFull) {
    const int last = rf.descriptor.pages_known - 1;
    got = load(rf, last);
    if (got == Load::Missing) finding("the last page is missing", last);
    if (got == Load::Exists) fetch_page(rf, last);
  }
  expect_sound(rf);
  // A format with a page starter: opened afresh, the starter must find the
  // pages the scans found.
  if (got != Load::VmemFull && reader.starts != nullptr) {
    const int pages = rf.descriptor.pages_known;
    const int last_lines = rf.descriptor.last_page_lines;
    const int again = bf_open(path.c_str(), 0);
    if (again < 0) finding("cannot open the report", errno);
    check(run_protected([&] {
            open_report(a.report, "report", again, FUZZ_FORMAT, page_length,
                        reader.setting == ReportSetting::RecordLength ? record_length : 0,
                        delimiter);
          }),
          "open raised");
    const int raised = run_protected([&] { reader.starts(rf, UINT64_MAX); });
    check(raised, "the page starter raised");
    if (raised == 0 && rf.descriptor.pages_known != pages) {
      finding("the page starter found other pages", rf.descriptor.pages_known);
    }
    if (raised == 0 && rf.descriptor.last_page_lines != last_lines) {
      finding("the page starter found another last page", rf.descriptor.last_page_lines);
    }
    expect_sound(rf);
  }
  term_take_output();
  alerts.clear();
  return 0;
}
