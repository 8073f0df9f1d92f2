// The Flat and Fixed-length reader: where lines and pages end, what a line
// shows, and how columns are found.

#include <cstring>

#include "formats/flat.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

// n must not be negative: the cast to size_t would turn -1 into an enormous length.
std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

using FlatReaderTest = ReportTest;

TEST_F(FlatReaderTest, LineEndsAndFinalControlBytes) {
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;  // every line of page 0
  };
  const Case cases[] = {
      {"CR LF", "AB\r\n", {"AB"}},
      {"no line end", "AB", {"AB"}},
      {"an empty line is a line", "AB\r\n\r\n", {"AB", ""}},
      {"CR LF FF at the end", "AB\r\nCD\r\n\f", {"AB", "CD"}},
      {"Ctrl-Z at the end", "AB\r\n\x1a", {"AB"}},
      {"form feed inside a line, positive page length", "abc\fdef\n", {"abc", "\f", "def"}},
      {"lone CR kept inside", "a\rb\n", {"a\rb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The label also chooses the page length: a case whose label contains "positive" opens with 20
    // lines a page, the others with -1. Rewording a label can therefore change what its case
    // tests. With 20, the form feed inside a line becomes a line of its own instead of ending the
    // page.
    const bool positive = std::string_view(c.label).find("positive") != std::string_view::npos;
    ASSERT_EQ(open_bytes(c.bytes, ReportFormat::Flat, positive ? 20 : -1), 0);
    // Each case fits on page 0, so the last page's count and the loaded page's count must agree.
    EXPECT_EQ(app().report_file.descriptor.last_page_lines, static_cast<int>(c.lines.size()));
    ASSERT_EQ(app().report_file.page.lines, static_cast<int>(c.lines.size()));
    for (size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(line(0, static_cast<int>(k)), c.lines[k]);
  }
}

TEST_F(FlatReaderTest, FormFeedEndsTheDefaultPage) {
  // The form feed follows two complete lines, so break_line is 2, the same as the line count. Page
  // 1 ends with the file, not at a form feed, and its break_line is -1.
  ASSERT_EQ(open_bytes("a\nb\n\fc\n"), 0);
  EXPECT_EQ(app().report_file.page.lines, 2);
  EXPECT_EQ(app().report_file.page.break_line, 2);
  EXPECT_TRUE(load(1));
  EXPECT_EQ(app().report_file.page.lines, 1);
  EXPECT_EQ(line(1, 0), "c");
  EXPECT_EQ(app().report_file.page.break_line, -1);

  // A form feed inside a line ends it; the rest begins the next page.
  ASSERT_EQ(open_bytes("abc\fdef\n"), 0);
  EXPECT_EQ(app().report_file.page.lines, 1);
  EXPECT_EQ(line(0, 0), "abc");
  EXPECT_TRUE(load(1));
  EXPECT_EQ(line(1, 0), "def");
}

TEST_F(FlatReaderTest, OverLongLineShowsItsFirst2000Characters) {
  ASSERT_EQ(open_bytes(repeat('x', 3000) + "\nnext\n"), 0);
  EXPECT_EQ(app().report_file.page.width, 2000);
  EXPECT_EQ(line(0, 0), repeat('x', 2000));
  EXPECT_EQ(line(0, 1), "next");
  EXPECT_EQ(line(0, 0, 1990, 2500), repeat('x', 10));
}

TEST_F(FlatReaderTest, TabsAndNulsAreExpanded) {
  // The length 7 is needed because the text holds a NUL; built from the bare literal, the string
  // would stop after the first line.
  ASSERT_EQ(open_bytes(std::string("a\tb\n\0c\n", 7)), 0);
  EXPECT_EQ(line(0, 0), "a       b");
  EXPECT_EQ(line(0, 1), " c");
  // Width is measured after expansion: "a", seven blanks and "b" make 9 columns out of 3 bytes.
  EXPECT_EQ(app().report_file.page.width, 9);
}

TEST(ExpandTabs, TabStopsEvery8AndTheLimit) {
  struct Case {
    const char* label;
    std::string text;
    int limit;
    std::string expected;
  };
  const Case cases[] = {
      {"tab at 5", "abcde\tX", 2000, "abcde   X"},
      {"tab at 8", "abcdefgh\tX", 2000, "abcdefgh        X"},
      {"NUL", std::string("a\0b", 3), 2000, "a b"},
      {"tab at limit - 1 is removed", "abcdefghi\tX", 10, "abcdefghiX"},
      {"characters beyond the limit drop", "\tabcdef", 10, "        ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The text is expanded in place, so the buffer needs room for the result as well as for the
    // input.
    char buffer[kLineBufferSize] = {};
    std::memcpy(buffer, c.text.data(), c.text.size());
    // With limit 10, a tab at position 9 would reach past the limit, so it vanishes and the X
    // takes position 9. A tab at 0 fills eight blanks, which leaves room for "ab" only.
    const int n = expand_tabs(buffer, static_cast<int>(c.text.size()), c.limit);
    EXPECT_EQ(std::string(buffer, n), c.expected);
  }
}

// Counts in runs of (positions, count).
std::vector<uint16_t> runs(std::initializer_list<std::pair<int, uint16_t>> parts) {
  std::vector<uint16_t> counts;
  for (const auto& [n, count] : parts) counts.insert(counts.end(), static_cast<size_t>(n), count);
  return counts;
}

TEST(DetectColumns, RiseAndFallRule) {
  struct Case {
    const char* label;
    std::vector<uint16_t> counts;  // the rest are 0
    std::vector<uint16_t> widths;
  };
  // A column runs from one rise in the counts to the next, and 2000 closes the list. In the first
  // case the second rise is at 6, so the widths are 6 and 2000 - 6 = 1994. Where the last stretch
  // never falls again, its width is not listed: text from 20 up to the last position gives 20,
  // then 2000.
  const Case cases[] = {
      {"two stretches", {5, 5, 5, 0, 0, 0, 5, 5, 5}, {6, 1994, 2000}},
      {"all equal", {}, {2000}},
      {"three columns", {4, 4, 0, 0, 4, 4, 4, 0, 4}, {4, 4, 1992, 2000}},
      // Pages as wide as the histogram, and counts that end at its last
      // position.
      {"text up to the last position", runs({{10, 5}, {10, 0}, {1980, 5}}), {20, 2000}},
      {"a dip and no blanks after", runs({{100, 3}, {10, 0}, {1890, 3}}), {110, 2000}},
      {"the fall runs to the end", runs({{1000, 5}, {500, 1}, {500, 2}}), {1500, 2000}},
      {"only the last position", runs({{1999, 0}, {1, 7}}), {2000}},
      {"stretches over a low floor",
       runs({{6, 9}, {4, 1}, {6, 9}, {4, 1}, {6, 9}, {4, 1}}),
       {10, 10, 1980, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    uint16_t histogram[kLineMax] = {};
    std::copy(c.counts.begin(), c.counts.end(), histogram);
    // The widths replace the counts in the same array, so only the leading entries are compared.
    detect_columns(histogram);
    EXPECT_EQ(std::vector<uint16_t>(histogram, histogram + c.widths.size()), c.widths);
  }
}

TEST_F(FlatReaderTest, FixedLengthRecordsLongerThan2000) {
  std::string bytes;
  // Each record is 2499 letters and a line feed, 2500 bytes. Lines are cut at 2000 characters, yet
  // the next record must still be found at the full 2500.
  for (char c : {'a', 'b', 'c'}) bytes += repeat(c, 2499) + "\n";
  ASSERT_EQ(open_bytes(bytes, ReportFormat::Fixed, -1, 2500), 0);
  EXPECT_EQ(app().report_file.page.width, 2000);
  EXPECT_EQ(app().report_file.page.lines, 3);
  EXPECT_EQ(line(0, 1, 0, 0), "b");
  EXPECT_EQ(line(0, 2), repeat('c', 2000));
  EXPECT_EQ(app().report_file.descriptor.last_page_lines, 3);
}

TEST_F(FlatReaderTest, FixedLengthRecordsShowTheirBytesAsTheyAre) {
  // Records are cut every 4 bytes, so CR and LF stay in the line as content and the form feed ends
  // no page. The tab still expands: after the form feed at 0, seven blanks lead to 8, where "12"
  // starts.
  ASSERT_EQ(open_bytes("ab\r\ncd\r\n\f\t12", ReportFormat::Fixed, 2, 4), 0);
  EXPECT_EQ(app().report_file.page.lines, 2);
  EXPECT_EQ(app().report_file.page.width, 4);
  EXPECT_EQ(line(0, 0), "ab\r\n");
  EXPECT_TRUE(load(1));
  EXPECT_EQ(line(1, 0), "\f       12");
}

}  // namespace
