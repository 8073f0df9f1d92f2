// The page store on small Flat and Fixed-length files: how pages and lines
// are found, indexed and rebuilt.

#include <cstring>
#include <fstream>
#include <random>

#include "formats/flat.hpp"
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

// Page numbers stop where the key's page word ends: the file is taken to
// end after page 32767 (counted from 1), never wrapping onto page 0.
TEST_F(PageStoreTest, PageNumbersStopBeforeTheirKeyWordWraps) {
  ASSERT_EQ(open_bytes(numbered_lines(33000), ReportFormat::Flat, 1), 0);
  EXPECT_TRUE(load(kMaxPages - 1));
  EXPECT_EQ(line(kMaxPages - 1, 0), "L32766");
  EXPECT_FALSE(load(kMaxPages));
  EXPECT_EQ(app().report_file.descriptor.pages_known, kMaxPages);
  EXPECT_GE(app().report_file.descriptor.last_page_lines, 0);
  EXPECT_EQ(line(0, 0), "L0");
  EXPECT_EQ(report_check(app().report_file), "");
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

// Indexing until the store is full: the load fails as a whole with "Virtual
// memory full" and the current page keeps its lines and columns.
TEST_F(PageStoreTest, VirtualMemoryFullLeavesThePageAsItWas) {
  std::string bytes = "AAA   BBB\n";
  for (int k = 0; k < 250000; ++k) bytes += "x\n";
  ASSERT_EQ(open_bytes(bytes, ReportFormat::Flat, 0), 0);
  const PageInfo before = app().report_file.page;
  const std::vector<int> markers_before = markers();
  const int rc = run_protected([] { (void)load_page(app().report_file, 7); });
  ASSERT_EQ(rc, kErrVmemFull);
  EXPECT_EQ(app().report_file.page.page, before.page);
  EXPECT_EQ(app().report_file.page.lines, before.lines);
  EXPECT_EQ(app().report_file.descriptor.pages_known, 1);
  EXPECT_EQ(markers(), markers_before);
  EXPECT_EQ(line(0, 0), "AAA   BBB");
  EXPECT_EQ(vm_check(), "");
  EXPECT_EQ(report_check(app().report_file), "");
}

}  // namespace
