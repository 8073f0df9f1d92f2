// The page starter of Flat and Fixed-length files against the page scanner:
// the pages it finds without reading their lines must be the pages the
// scanner finds, and each must show the same lines once it is loaded. The
// pages must not depend on where a scan starts either: paged through one
// by one or scanned to the end at once, a file has the same pages.

#include <cstring>
#include <random>

#include "formats/flat.hpp"
#include "report_fixture.hpp"

namespace {

// What a page shows once loaded.
struct ShownPage {
  int lines = 0;
  int break_line = 0;
  int width = 0;
  std::vector<int> markers;
  std::vector<std::string> texts;
  bool operator==(const ShownPage&) const = default;
};

// Every page of the file, and its end, as the scan found them.
struct ShownFile {
  int pages_known = 0;
  int last_page_lines = 0;
  std::vector<ShownPage> pages;
};

class PageStartsTest : public ReportTest {
 protected:
  ShownPage shown_page(int page) {
    ShownPage p;
    EXPECT_TRUE(load(page)) << page;
    const ReportFile& file = report_file();
    p.lines = file.page.lines;
    p.break_line = file.page.break_line;
    p.width = file.page.width;
    p.markers = markers();
    for (int l = 0; l < p.lines; ++l) p.texts.push_back(line(page, l));
    return p;
  }

  // Opens the bytes and pages through them to the end, page after page, or
  // first to the end in one scan and then back to every page.
  ShownFile scanned(const std::string& bytes, ReportFormat format, int page_length,
                    int record_length, bool at_once) {
    EXPECT_EQ(open_bytes(bytes, format, page_length, record_length), 0);
    ShownFile f;
    if (at_once) {
      EXPECT_FALSE(load(INT32_MAX - 1));
      for (int page = 0; page < report_file().descriptor.pages_known; ++page)
        f.pages.push_back(shown_page(page));
    } else {
      for (int page = 0; load(page); ++page) f.pages.push_back(shown_page(page));
    }
    f.pages_known = report_file().descriptor.pages_known;
    f.last_page_lines = report_file().descriptor.last_page_lines;
    return f;
  }

  // Opens the bytes, finds the pages with the starter, `step` bytes further
  // each time, then loads every page.
  ShownFile started(const std::string& bytes, ReportFormat format, int page_length,
                    int record_length, uint64_t step) {
    EXPECT_EQ(open_bytes(bytes, format, page_length, record_length), 0);
    ReportFile& file = report_file();
    const PageStarter starts = report_reader(file, format).starts;
    EXPECT_NE(starts, nullptr);
    ShownFile f;
    for (int round = 0; file.descriptor.last_page_lines < 0 && round <= 100000; ++round) {
      uint64_t known_end = 0;
      EXPECT_EQ(run_protected([&] {
                  EXPECT_TRUE(report_index_find(file, file.descriptor.pages_known, 0, &known_end));
                }),
                0);
      const uint64_t beyond = step > UINT64_MAX - known_end ? UINT64_MAX : known_end + step;
      EXPECT_EQ(run_protected([&] { starts(file, beyond); }), 0);
      EXPECT_EQ(report_check(file), "");
      // The page shown stays the first one.
      EXPECT_EQ(file.page.page, 0);
    }
    f.pages_known = file.descriptor.pages_known;
    f.last_page_lines = file.descriptor.last_page_lines;
    for (int page = 0; page < f.pages_known; ++page) f.pages.push_back(shown_page(page));
    return f;
  }

  void expect_same(const std::string& bytes, ReportFormat format, int page_length,
                   int record_length = 0) {
    const ShownFile want = scanned(bytes, format, page_length, record_length, false);
    // 0: scanned at once; else the starter, so many bytes further each time.
    for (const uint64_t step : {uint64_t{0}, uint64_t{1}, uint64_t{997}, UINT64_MAX}) {
      SCOPED_TRACE("step " + std::to_string(step));
      const ShownFile got = step == 0 ? scanned(bytes, format, page_length, record_length, true)
                                      : started(bytes, format, page_length, record_length, step);
      EXPECT_EQ(got.pages_known, want.pages_known);
      EXPECT_EQ(got.last_page_lines, want.last_page_lines);
      ASSERT_EQ(got.pages.size(), want.pages.size());
      for (size_t p = 0; p < want.pages.size(); ++p) {
        EXPECT_TRUE(got.pages[p] == want.pages[p]) << "page " << p;
      }
    }
  }
};

std::string printed_lines(int count, const std::string& end = "\r\n", int width = 20) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    std::string line = "line " + std::to_string(k);
    line.resize(static_cast<size_t>(width), '.');
    text += line + end;
  }
  return text;
}

TEST_F(PageStartsTest, FlatPagesAreThoseTheScannerFinds) {
  const std::string page = printed_lines(66);
  const std::string long_line = std::string(2500, 'x') + "\r\n";
  const std::string utf8_long = [] {
    std::string s;
    for (int k = 0; k < 1500; ++k) s += "\xc3\xa9";  // 1500 characters in 3000 bytes
    return s + "\n";
  }();
  const std::string utf8_over = [] {
    std::string s;
    for (int k = 0; k < 2100; ++k) s += "\xc3\xa9";
    return s + "\f tail\n";
  }();
  struct Case {
    const char* what;
    std::string bytes;
    int page_length = -1;
  };
  const Case cases[] = {
      {"full pages, a form feed after each", page + "\f" + page + "\f" + page + "\f"},
      {"full pages, no form feed", page + page + printed_lines(3)},
      {"a form feed ending the 66th line", printed_lines(65) + "last\f" + page},
      {"short pages ended by form feeds",
       printed_lines(10) + "\f" + printed_lines(3) + "\f\f" + page},
      {"a form feed inside a line", printed_lines(5) + "before\fafter\r\n" + printed_lines(70)},
      {"a form feed on a line of its own", page + "\f\r\n" + page},
      {"the last line has no line end", printed_lines(70) + "end"},
      {"a last form feed or Ctrl-Z adds nothing", printed_lines(66) + "\x1a"},
      {"a Ctrl-Z that is no last byte", printed_lines(3) + "\x1a" + printed_lines(3)},
      {"empty", ""},
      {"only form feeds", "\f\f\f"},
      {"lines longer than a chunk",
       printed_lines(30) + long_line + printed_lines(40) + long_line + "\f"},
      {"a form feed past a line's 2000 characters is no page end",
       printed_lines(3) + std::string(2100, 'y') + "\fz\n" + printed_lines(3)},
      {"a form feed within a long line's 2000 characters",
       printed_lines(3) + std::string(1000, 'y') + "\f" + std::string(3000, 'z') + "\n" +
           printed_lines(3)},
      {"lines of 1999, 2000 and 2001 bytes", std::string(1998, 'a') + "\n" +
                                                 std::string(1999, 'b') + "\n" +
                                                 std::string(2000, 'c') + "\n" + printed_lines(70)},
      {"a last line of 2001 bytes without a line end", printed_lines(2) + std::string(2001, 'q')},
      {"UTF-8: a long line of few characters", printed_lines(20) + utf8_long + printed_lines(60)},
      {"UTF-8: a form feed past 2000 characters",
       printed_lines(20) + utf8_over + printed_lines(60)},
      {"bytes that are not UTF-8", printed_lines(20) + "\xff\xfe\n" + printed_lines(60)},
      {"pages of 5: form feeds are lines", printed_lines(7) + "\f" + printed_lines(4) + "\fx\f\n",
       5},
      {"pages of 1", printed_lines(4) + "\f" + printed_lines(2), 1},
      {"pages of 66 with form feeds", page + "\f" + page + "\f", 66},
      {"pages of 40000 end at 32767 lines", printed_lines(33000, "\n", 1), 40000},
      {"one page", printed_lines(200), 0},
      {"many pages, past the window",
       [] {
         std::string s;
         for (int p = 0; p < 120; ++p) s += printed_lines(p % 70, "\r\n", 10 + p) + "\f";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same(c.bytes, ReportFormat::Flat, c.page_length);
  }
}

// Random print-outs: lines of any length (some past a chunk), form feeds
// anywhere, carriage returns, UTF-8 and other bytes, a few hundred
// kilobytes each so that the window is read again and again.
TEST_F(PageStartsTest, RandomPrintOutsGiveThePagesTheScannerFinds) {
  std::mt19937 random(20261220);
  const char* pieces[] = {"a", " ", "\t", "\r", "\f", "\xc3\xa9", "\xe2\x94\x80", "\xff", "\x1a"};
  for (int file = 0; file < 12; ++file) {
    std::string bytes;
    const int lines = 1000 + static_cast<int>(random() % 3000);
    for (int l = 0; l < lines; ++l) {
      const int kind = static_cast<int>(random() % 100);
      const int length = kind < 2   ? 1990 + static_cast<int>(random() % 40)
                         : kind < 4 ? 2000 + static_cast<int>(random() % 6000)
                                    : static_cast<int>(random() % 120);
      for (int k = 0; k < length; ++k) {
        const unsigned r = random() % 1000;
        bytes += r < 985 ? pieces[0] : pieces[1 + r % 8];
      }
      if (random() % 50 != 0) bytes += random() % 2 ? "\r\n" : "\n";
    }
    const int page_lengths[] = {-1, 7, 66};
    const int page_length = page_lengths[file % 3];
    SCOPED_TRACE("file " + std::to_string(file) + ", page length " + std::to_string(page_length));
    expect_same(bytes, ReportFormat::Flat, page_length);
  }
}

TEST_F(PageStartsTest, FixedLengthPagesAreThoseTheScannerFinds) {
  struct Case {
    const char* what;
    int records;
    int cut;  // bytes the last record lacks
    int record_length;
    int page_length;
  };
  const Case cases[] = {
      {"pages of 66 records", 200, 0, 12, -1},           {"exactly two pages", 132, 0, 12, -1},
      {"a last record cut short", 140, 5, 12, -1},       {"pages of 3", 10, 0, 9, 3},
      {"records longer than a line", 70, 100, 2500, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes;
    for (int r = 0; r < c.records; ++r) {
      std::string record = "r" + std::to_string(r);
      record.resize(static_cast<size_t>(c.record_length - 2), ' ');
      bytes += record + "\r\n";
    }
    bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
    expect_same(bytes, ReportFormat::Fixed, c.page_length, c.record_length);
  }
}

}  // namespace
