// The page store on small Flat and Fixed-length files: how pages and lines
// are found, indexed and rebuilt.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <random>

#include "core/settings.hpp"
#include "formats/flat.hpp"
#include "paste/grid.hpp"
#include "report_fixture.hpp"
#include "tests/harness/harness.hpp"

namespace {

std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

std::string numbered_lines(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += "L" + std::to_string(k) + "\n";
  return text;
}

using PageStoreTest = ReportTest;

TEST_F(PageStoreTest, EmptyFileIsOnePageWithOneEmptyLine) {
  ASSERT_EQ(open_bytes(""), 0);
  EXPECT_EQ(app().report_file.page.page, 0);
  EXPECT_EQ(app().report_file.page.lines, 1);
  EXPECT_EQ(app().report_file.descriptor.pages_known, 1);
  EXPECT_EQ(app().report_file.descriptor.last_page_lines, 1);
  EXPECT_EQ(line(0, 0), "");
  EXPECT_FALSE(load(1));
}

TEST_F(PageStoreTest, PageLengthZeroKeepsTheWholeFileOnOnePage) {
  ASSERT_EQ(open_bytes("a\nb\fc\n", ReportFormat::Flat, 0), 0);
  EXPECT_EQ(app().report_file.page.lines, 4);  // a, b, the form feed, c
  EXPECT_EQ(line(0, 1), "b");
  EXPECT_EQ(line(0, 2), "\f");
  EXPECT_EQ(line(0, 3), "c");
  EXPECT_FALSE(load(1));
  EXPECT_TRUE(load(0));
}

TEST_F(PageStoreTest, PageBeyondTheEndIsReportedAndEarlierPagesAddNoKeys) {
  ASSERT_EQ(open_bytes("p1\fp2\fp3\n"), 0);
  EXPECT_EQ(app().report_file.descriptor.pages_known, 1);
  EXPECT_EQ(app().report_file.descriptor.last_page_lines, -1);

  EXPECT_FALSE(load(4));  // page 5 of a 3-page file
  EXPECT_EQ(app().report_file.descriptor.pages_known, 3);
  EXPECT_EQ(app().report_file.descriptor.last_page_lines, 1);
  EXPECT_EQ(app().report_file.page.page, 2);
  EXPECT_EQ(app().report_file.page.lines, 1);  // met the end on its way: the last page as it is
  EXPECT_FALSE(load(4));
  EXPECT_EQ(app().report_file.page.page, 2);
  EXPECT_EQ(app().report_file.page.lines, 0);  // end known: the last page with no lines
  const int32_t keys = ix_count(app().report_file.line_index);
  EXPECT_EQ(keys, 7);  // each page's line, the key after it, and the sentinel

  EXPECT_TRUE(load(0));
  EXPECT_EQ(ix_count(app().report_file.line_index), keys);
  EXPECT_EQ(app().report_file.page.lines, 1);
  EXPECT_EQ(app().report_file.page.break_line, 1);
  EXPECT_EQ(line(0, 1), "\f");  // the page-break line
  EXPECT_EQ(line(2, 0), "p3");
  EXPECT_EQ(line(1, 0), "p2");
  EXPECT_EQ(ix_check(app().report_file.line_index), "");
  EXPECT_EQ(report_check(app().report_file), "");
}

TEST_F(PageStoreTest, DefaultPageEndsAfter66Lines) {
  ASSERT_EQ(open_bytes(numbered_lines(70)), 0);
  EXPECT_EQ(app().report_file.page.lines, 66);
  EXPECT_EQ(app().report_file.page.break_line, 66);
  EXPECT_TRUE(load(1));
  EXPECT_EQ(line(1, 0), "L66");
  EXPECT_EQ(app().report_file.page.lines, 4);  // L66..L69
}

// The message line as a terminal shows it after the console output method's
// stream: cursor moves (CSI row;col f or H, CSI n A/B/C/D, CR, LF) and text
// (one cell per UTF-8 character); each time a write to the line ends, the
// figure before "% read" (when one is there and it changed) is recorded.
std::vector<int> read_figures(const std::string& out) {
  std::vector<std::string> line(80, " ");
  int row = 0;
  int col = 0;
  std::vector<int> figures;
  const auto note = [&] {
    std::string text;
    for (const std::string& cell : line) text += cell;
    const size_t at = text.find("% read");
    if (at == std::string::npos) return;
    size_t from = at;
    while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1]))) --from;
    if (from == at) return;
    const int figure = std::stoi(text.substr(from, at - from));
    if (figures.empty() || figures.back() != figure) figures.push_back(figure);
  };
  for (size_t k = 0; k < out.size();) {
    const char c = out[k];
    if (c == '\x1b' && k + 1 < out.size() && out[k + 1] == '[') {
      size_t end = k + 2;
      while (end < out.size() && !std::isalpha(static_cast<unsigned char>(out[end]))) ++end;
      const std::string params = out.substr(k + 2, end - k - 2);
      const char final = end < out.size() ? out[end] : 0;
      const int n = params.empty() || !std::isdigit(static_cast<unsigned char>(params[0]))
                        ? 1
                        : std::stoi(params);
      if (final == 'f' || final == 'H') {
        const size_t semi = params.find(';');
        row = (params.empty() ? 1 : std::stoi(params)) - 1;
        col = (semi == std::string::npos ? 1 : std::stoi(params.substr(semi + 1))) - 1;
      } else if (final == 'A') {
        row -= n;
      } else if (final == 'B') {
        row += n;
      } else if (final == 'C') {
        col += n;
      } else if (final == 'D') {
        col -= n;
      }
      k = end + 1;
      continue;
    }
    if (c == '\r') {
      col = 0;
      ++k;
      continue;
    }
    if (c == '\n') {
      ++row;
      ++k;
      continue;
    }
    size_t len = 1;
    while (k + len < out.size() && (static_cast<unsigned char>(out[k + len]) & 0xC0) == 0x80) ++len;
    if (row == 0 && col >= 0 && col < 80) line[static_cast<size_t>(col)] = out.substr(k, len);
    ++col;
    k += len;
    if (row == 0 && (k == out.size() || out[k] == '\x1b')) note();  // a write ends
  }
  return figures;
}

// The "%i%% read" figures of a scan that reads pages of 40, 10, 60, 30 and
// 20 lines on its way to the last one: they only grow, to 100. (The console
// output method sends every text of the message line as it is written, so
// the terminal's stream holds each figure. The file has a short name, so
// that the figure has room after "Reading r.prn page 5...".)
TEST_F(PageStoreTest, TheReadFigureOnlyGrowsWhilePagesGoBy) {
  std::string text;
  for (int lines : {40, 10, 60, 30, 20}) {
    if (!text.empty()) text += "\f";
    text += numbered_lines(lines);
  }
  const std::filesystem::path here = std::filesystem::current_path();
  write_file("r.prn", text);
  std::filesystem::current_path(dir_);
  const int file = bf_open("r.prn", 0);
  ASSERT_GE(file, 0);
  ASSERT_EQ(run_protected(
                [&] { open_report(report_area(), "r.prn", file, ReportFormat::Flat, -1, 0, ','); }),
            0);
  std::filesystem::current_path(here);
  output_method = 2;
  term_take_output();
  const bool loaded = load(4);
  const std::string out = term_take_output();
  output_method = 0;
  ASSERT_TRUE(loaded);
  const std::vector<int> figures = read_figures(out);
  ASSERT_GT(figures.size(), 20u) << out;
  EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end())) << ::testing::PrintToString(figures);
  EXPECT_EQ(figures.back(), 100);
}

// A page that ends by its line count right where a form feed comes: the
// form feed ends nothing more, so a print-out of full pages has the pages
// printed (no empty page between them), each with its page-break line after
// its 66 lines; the end of the file right after a full page makes it the
// last. With a positive page length a form feed is a line of its own, shown
// as a page-break line.
TEST_F(PageStoreTest, FormFeedAfterAFullPageEndsNothingMore) {
  const auto page_of = [](int page, int lines, const std::string& end) {
    std::string text;
    for (int l = 1; l <= lines; ++l) {
      text += "p" + std::to_string(page) + " l" + std::to_string(l) + (l < lines ? "\r\n" : end);
    }
    return text;
  };
  const std::string crlf = "\r\n";
  struct Case {
    const char* label;
    std::string bytes;
    int page_length;
    int pages;
    std::vector<std::string> first_lines;  // line 0 of each page
  };
  const Case cases[] = {
      {"a form feed after every page",
       page_of(1, 66, crlf) + "\f" + page_of(2, 66, crlf) + "\f" + page_of(3, 66, crlf) + "\f",
       -1,
       3,
       {"p1 l1", "p2 l1", "p3 l1"}},
      {"form feeds between pages only",
       page_of(1, 66, crlf) + "\f" + page_of(2, 66, crlf) + "\f" + page_of(3, 66, crlf),
       -1,
       3,
       {"p1 l1", "p2 l1", "p3 l1"}},
      {"the form feed ends the 66th line",
       page_of(1, 66, "\f") + page_of(2, 66, "\f") + page_of(3, 66, ""),
       -1,
       3,
       {"p1 l1", "p2 l1", "p3 l1"}},
      {"a form feed on a line of its own",
       page_of(1, 66, crlf) + "\f" + crlf + page_of(2, 66, crlf),
       -1,
       3,
       {"p1 l1", "", "p2 l66"}},
      // (an empty page's line 0 is its page-break line)
      {"two form feeds: one empty page",
       page_of(1, 66, crlf) + "\f\f" + page_of(2, 3, crlf),
       -1,
       3,
       {"p1 l1", "\f", "p2 l1"}},
      {"a short page still ends at its form feed",
       page_of(1, 10, crlf) + "\f" + page_of(2, 66, crlf) + "\f",
       -1,
       2,
       {"p1 l1", "p2 l1"}},
      {"pages of a given length: the form feed is a line",
       page_of(1, 66, crlf) + "\f" + page_of(2, 65, crlf),
       66,
       2,
       {"p1 l1", "\f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(open_bytes(c.bytes, ReportFormat::Flat, c.page_length), 0);
    EXPECT_FALSE(load(c.pages));
    EXPECT_EQ(app().report_file.descriptor.pages_known, c.pages);
    for (int p = 0; p < c.pages; ++p) {
      ASSERT_TRUE(load(p)) << p;
      EXPECT_EQ(line(p, 0), c.first_lines[p]) << p;
      const bool last = p == c.pages - 1;
      EXPECT_EQ(app().report_file.page.break_line, last ? -1 : app().report_file.page.lines) << p;
    }
    EXPECT_EQ(report_check(app().report_file), "");
  }
  // Full pages: every page holds its 66 lines, and the last of them is the
  // end of the file.
  ASSERT_EQ(open_bytes(cases[0].bytes), 0);
  for (int p = 0; p < 3; ++p) {
    ASSERT_TRUE(load(p));
    EXPECT_EQ(app().report_file.page.lines, 66);
    EXPECT_EQ(line(p, 65), "p" + std::to_string(p + 1) + " l66");
  }
  EXPECT_EQ(app().report_file.descriptor.last_page_lines, 66);
}

TEST_F(PageStoreTest, MarkersAtTheDetectedColumnStarts) {
  ASSERT_EQ(open_bytes("AAA   BBB\nAAA   BBB\nAAA   BBB\n"), 0);
  EXPECT_EQ(markers(), (std::vector<int>{0, 6}));
  const ColumnSpan second = column_at(app().report_file, 7);
  EXPECT_TRUE(second.found);
  EXPECT_EQ(second.start, 6);
  EXPECT_EQ(second.end, 8);
  EXPECT_EQ(column_at(app().report_file, 2).end, 5);

  // The histogram counts every page the scan passes on its way.
  ASSERT_EQ(open_bytes("AAA   BBB\n\fAAA   BBB\n\fX\n"), 0);
  EXPECT_TRUE(load(2));
  EXPECT_EQ(app().report_file.page.width, 1);
  EXPECT_EQ(app().report_file.column_map[0] & kWidthMask, 6);
}

// A page ends at 32767 lines whatever the page length says, so that every
// line key fits its signed 16-bit word.
TEST_F(PageStoreTest, PageEndsAt32767LinesEvenWithPageLengthZero) {
  ASSERT_EQ(open_bytes(numbered_lines(40000), ReportFormat::Flat, 0), 0);
  EXPECT_EQ(app().report_file.page.lines, kMaxPageLines);
  EXPECT_EQ(line(0, 32766), "L32766");
  EXPECT_TRUE(load(1));
  EXPECT_EQ(line(1, 0), "L32767");
  EXPECT_EQ(line(1, 40000 - 32767 - 1), "L39999");
  EXPECT_EQ(ix_check(app().report_file.line_index), "");
  EXPECT_EQ(report_check(app().report_file), "");
}

// Page numbers and the status text go beyond 16 bits: no page number wraps
// and the status shows it whole.
TEST_F(PageStoreTest, PageNumbersGoBeyondSixteenBits) {
  ASSERT_EQ(open_bytes(numbered_lines(40000), ReportFormat::Flat, 1), 0);
  EXPECT_TRUE(load(39999));
  EXPECT_EQ(line(39999, 0), "L39999");
  EXPECT_EQ(line(32768, 0), "L32768");
  EXPECT_TRUE(load(39999));
  char status[80];
  const int n = app().report.status_text(status, sizeof status);
  EXPECT_EQ(std::string(status, n), path("report.prn") + " (flat:1), Page 40000");
  EXPECT_EQ(line(0, 0), "L0");
  EXPECT_EQ(report_check(app().report_file), "");
  EXPECT_EQ(ix_check(app().report_file.line_index), "");
}

TEST_F(PageStoreTest, FetchBeyondTheLineIsEmpty) {
  ASSERT_EQ(open_bytes("short\n"), 0);
  EXPECT_EQ(line(0, 0, 5, 80), "");
  EXPECT_EQ(line(0, 0, 300, 200), "");
  EXPECT_EQ(line(0, 9), "");
  EXPECT_EQ(line(0, 0, 2, 3), "or");
}

TEST_F(PageStoreTest, MemoryPageOverlaysTheReportFile) {
  ASSERT_EQ(open_bytes("report line\n"), 0);
  ASSERT_EQ(run_protected([] {
              memory_page_put(app().report_file, 0, "title   ");
              memory_page_put(app().report_file, 2, "name");
            }),
            0);
  EXPECT_TRUE(app().report_file.memory.active);
  EXPECT_EQ(app().report_file.memory.length[0], 5);
  EXPECT_EQ(line(0, 0), "title");
  EXPECT_EQ(line(0, 0, 2, 3), "tl");
  EXPECT_EQ(line(0, 1), "");
  ASSERT_EQ(run_protected([] { memory_page_put(app().report_file, 2, "   "); }), 0);
  EXPECT_EQ(app().report_file.memory.text[2], nullptr);
  memory_page_clear(app().report_file);
  EXPECT_EQ(line(0, 0), "report line");
}

TEST_F(PageStoreTest, SavedStateComesBackWhole) {
  ASSERT_EQ(open_bytes("a\n\fb\n\fc\n"), 0);
  ASSERT_TRUE(load(1));
  set_view(app().report, 3, 1, 74, 23);
  app().report.pick = ReportPick{0, 0, 0, 0, 0};
  report_state_save(app().report, ReportStateSlot::Picker);
  EXPECT_FALSE(app().report.pick.exists());
  app().report_file.page.page = 0;
  app().report_file.descriptor.pages_known = 1;
  report_state_restore(app().report, ReportStateSlot::Picker);
  EXPECT_EQ(app().report_file.page.page, 1);
  EXPECT_EQ(app().report_file.descriptor.pages_known, 2);
  EXPECT_EQ(app().report.view.first_column, 3);
  EXPECT_TRUE(app().report.pick.exists());
  EXPECT_FALSE(report_state_saved(app().report, ReportStateSlot::Picker));
}

// ---- bad input: never a crash or a hang, and the file is never written ----

TEST_F(PageStoreTest, BinaryFileReadsAsSomePages) {
  std::mt19937 random(7);
  std::string bytes(65536, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  ASSERT_EQ(open_bytes(bytes), 0);
  for (int page = 0; load(page); ++page) {
    for (int l = 0; l < app().report_file.page.lines; ++l) EXPECT_LE(line(page, l).size(), 2000u);
  }
  EXPECT_GE(app().report_file.descriptor.last_page_lines, 0);
  EXPECT_EQ(report_check(app().report_file), "");
  EXPECT_EQ(read_file(path("report.prn")), bytes);
}

TEST_F(PageStoreTest, OneLineOfFiveMegabytes) {
  ASSERT_EQ(open_bytes(repeat('z', 5 * 1024 * 1024)), 0);
  EXPECT_EQ(app().report_file.page.lines, 1);
  EXPECT_EQ(app().report_file.page.width, 2000);
  EXPECT_EQ(line(0, 0).size(), 2000u);
  EXPECT_FALSE(load(1));
}

TEST_F(PageStoreTest, OnlyFormFeeds) {
  ASSERT_EQ(open_bytes("\f\f\f\f"), 0);
  EXPECT_EQ(app().report_file.page.lines, 0);
  EXPECT_EQ(app().report_file.page.break_line, 0);
  EXPECT_TRUE(load(3));
  EXPECT_FALSE(load(4));
  EXPECT_EQ(app().report_file.descriptor.pages_known, 4);
}

TEST_F(PageStoreTest, FileTruncatedOrRemovedWhileOpen) {
  const std::string text = numbered_lines(300);
  ASSERT_EQ(open_bytes(text), 0);
  std::filesystem::resize_file(path("report.prn"), 10);
  for (int page = 0; page < 6; ++page) {
    const bool exists = load(page);
    for (int l = 0; l < app().report_file.page.lines; ++l)
      (void)line(app().report_file.page.page, l);
    if (!exists) break;
  }
  EXPECT_GE(app().report_file.descriptor.last_page_lines, 0);

  ASSERT_EQ(open_bytes(text), 0);
  std::filesystem::remove(path("report.prn"));
  EXPECT_TRUE(load(2));
  EXPECT_EQ(line(2, 0), "L132");
}

// A store that cannot grow any more: the page load that needs room fails as
// a whole with "Virtual memory full"; the current page keeps its lines and
// columns, the grid its cells, and the pages indexed before stay readable.
class SmallStoreTest : public ReportTest {
 protected:
  int page_limit() const override { return 40; }
};

TEST_F(SmallStoreTest, VirtualMemoryFullLeavesThePageAndTheGridAsTheyWere) {
  std::string bytes = "AAA   BBB\n";
  for (int k = 0; k < 20000; ++k) bytes += "x" + std::to_string(k) + "\n";
  ASSERT_EQ(open_bytes(bytes), 0);
  ASSERT_EQ(run_protected([] {
              (void)grid_write_cell(app().grid, 2, 5, "kept");
              (void)grid_recount(app().grid, 2, 2, false);
            }),
            0);
  const PageInfo before = app().report_file.page;
  const std::vector<int> markers_before = markers();
  const int rc = run_protected([] { (void)load_page(app().report_file, 300); });
  ASSERT_EQ(rc, kErrVmemFull);
  EXPECT_EQ(app().report_file.page.page, before.page);
  EXPECT_EQ(app().report_file.page.lines, before.lines);
  EXPECT_EQ(app().report_file.descriptor.pages_known, 1);
  EXPECT_EQ(markers(), markers_before);
  EXPECT_EQ(line(0, 0), "AAA   BBB");
  EXPECT_EQ(vm_check(), "");
  EXPECT_EQ(report_check(app().report_file), "");
  EXPECT_EQ(ix_check(app().report_file.line_index), "");
  CellText kept;
  ASSERT_EQ(run_protected([&] { kept = grid_read_cell(app().grid, 2, 5); }), 0);
  EXPECT_EQ(kept.view(), "kept");
  EXPECT_EQ(grid_check(app().grid), nullptr);
  EXPECT_TRUE(load(1));
  EXPECT_EQ(line(1, 0), "x65");
}

}  // namespace
