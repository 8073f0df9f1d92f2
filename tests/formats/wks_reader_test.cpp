// The worksheet reader: worksheets built record by record, and the public
// samples other spreadsheet programs wrote, opened as the Report File; the
// lines must show each cell as the spreadsheet displays it.

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "formats/format_table.hpp"
#include "support/charset.hpp"
#include "tests/formats/binary_bytes.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

using binary_bytes::record;
using binary_bytes::word;

// ---- worksheet records ----
std::string bof(int version = 0x0404) { return record(0, word(version)); }
std::string eof() { return record(1, ""); }
std::string cell_head(int format, int column, int row) {
  return std::string(1, static_cast<char>(format)) + word(column) + word(row);
}
std::string number(int format, int column, int row, double value) {
  std::string bytes;
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int k = 0; k < 8; ++k) bytes += static_cast<char>((bits >> (8 * k)) & 0xFF);
  return record(14, cell_head(format, column, row) + bytes);
}
std::string integer(int format, int column, int row, int value) {
  return record(13, cell_head(format, column, row) + word(value));
}
// `text` begins with its prefix character.
std::string label(int column, int row, const std::string& text) {
  return record(15, cell_head(0xF5, column, row) + text + std::string(1, '\0'));
}
std::string colw(int column, int width) {
  return record(8, word(column) + std::string(1, static_cast<char>(width)));
}
std::string window1(int format, int width) {
  return record(7, std::string(4, '\0') + std::string(1, static_cast<char>(format)) + '\0' +
                       word(width) + std::string(24, '\0'));
}
std::string range(int column, int row) {
  return record(6, word(column) + word(row) + word(0) + word(0));
}

class WksReader : public ReportTest {
 protected:
  void open(const std::string& bytes, int page_length = 0) {
    ASSERT_EQ(open_bytes(bytes, ReportFormat::Wks, page_length), 0);
  }
};

TEST_F(WksReader, CellsShowAsTheSpreadsheetShowsThem) {
  struct Case {
    const char* label;
    std::string records;  // between BOF and EOF
    std::string shown;    // line 0
  };
  const Case cases[] = {
      {"fixed, 2 decimals", number(0x02, 0, 0, 1234.567), " 1234.57 "},
      {"too wide for its column", colw(0, 5) + number(0x02, 0, 0, 1234.567), "*****"},
      {"the default format is general", number(0x7F, 0, 0, 1234.567), "1234.567 "},
      {"the window's default format", window1(0x01, 9) + number(0x7F, 0, 0, 1234.567), "  1234.6 "},
      {"an integer", integer(0xFF, 1, 0, -42), "              -42 "},
      {"a label centred", label(0, 0, "^ab"), "   ab    "},
      {"a label repeated", label(0, 0, "\\-"), "---------"},
      {"a label right-aligned", label(0, 0, "\"ab"), "      ab "},
      {"a long label runs over the next columns", label(0, 0, "'a long label text"),
       "a long label text"},
      {"a later cell overwrites it", label(0, 0, "'a long label text") + label(1, 0, "'X"),
       "a long laX        "},
      {"columns of their own widths",
       colw(0, 3) + colw(1, 12) + integer(0x00, 0, 0, 7) + integer(0x00, 1, 0, 8),
       " 7           8 "},
      {"the range's first column is the report's first", range(2, 0) + integer(0x00, 2, 0, 5),
       "       5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    open(bof() + c.records + eof());
    EXPECT_EQ(line(0, 0), c.shown);
  }
}

// Every display format of the format byte, with the texts the spreadsheet
// shows for it.
TEST_F(WksReader, EveryDisplayFormat) {
  struct Case {
    const char* label;
    int format;
    double value;
    std::string shown;  // in a column of width 14
  };
  const Case cases[] = {
      {"fixed", 0x02, 1234.567, "      1234.57 "},
      {"fixed, no decimals", 0x00, -0.5, "           -1 "},
      {"scientific", 0x12, 1234.567, "     1.23E+03 "},
      {"currency", 0x22, 1234.567, "    $1,234.57 "},
      {"currency, negative", 0x22, -1234.567, "   ($1,234.57)"},
      {"percent", 0x32, 0.1234, "        12.34%"},
      {"comma", 0x42, 1234567.891, " 1,234,567.89 "},
      {"comma, negative", 0x42, -1234.567, "    (1,234.57)"},
      {"unused types show blanks", 0x52, 1.5, "              "},
      {"+/- bar", 0x70, 3.7, "+++           "},
      {"+/- bar, negative", 0x70, -2.2, "--            "},
      {"+/- bar, zero", 0x70, 0.4, ".             "},
      {"general", 0x71, 2.0 / 3.0, ".666666666667 "},
      {"date dd-Mon-yy", 0x72, 34700, "    01-Jan-95 "},
      {"date dd-Mon-yyyy from 2000", 0x72, 36526, "  01-Jan-2000 "},
      {"date dd-Mon", 0x73, 34700, "       01-Jan "},
      {"date Mon-yy", 0x74, 34700, "       Jan-95 "},
      {"time hh:mm:ss AM", 0x77, 0.75, "  06:00:00 PM "},
      {"time hh:mm AM", 0x78, 0.75, "     06:00 PM "},
      {"date mm/dd/yy", 0x79, 34700, "     01/01/95 "},
      {"date mm/dd", 0x7A, 34700, "        01/01 "},
      {"time hh:mm:ss", 0x7B, 0.75, "     18:00:00 "},
      {"time hh:mm", 0x7C, 0.75, "        18:00 "},
      {"text shows the value", 0x75, 12.5, "         12.5 "},
      {"hidden shows the value", 0x76, 12.5, "         12.5 "},
      {"special 13", 0x7D, 12.5, "        12.50 "},
      {"no date for the serial", 0x72, 80000, "**************"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    open(bof() + colw(0, 14) + number(c.format, 0, 0, c.value) + eof());
    EXPECT_EQ(line(0, 0), c.shown);
  }
}

TEST_F(WksReader, RowsArePagedAndSparseRowsKeepTheirLines) {
  std::string records;
  for (int r = 0; r <= 70; ++r) records += integer(0x00, 0, r, r);
  open(bof() + records + eof(), -1);
  EXPECT_EQ(report_file().page.lines, 66);
  EXPECT_EQ(report_file().page.break_line, 66);
  EXPECT_EQ(line(0, 65), "      65 ");
  ASSERT_TRUE(load(1));
  EXPECT_EQ(report_file().page.lines, 5);
  EXPECT_EQ(line(1, 0), "      66 ");
  EXPECT_EQ(line(1, 4), "      70 ");

  // Rows 0 and 3 and, on a page of 5 lines, row 12: the lines between are
  // empty, and page 1 has no row at all.
  open(bof() + label(0, 0, "'a") + label(0, 3, "'b") + label(0, 12, "'c") + eof(), 5);
  EXPECT_EQ(report_file().page.lines, 5);
  EXPECT_EQ(line(0, 1), "");
  EXPECT_EQ(line(0, 3), "b        ");
  ASSERT_TRUE(load(2));
  EXPECT_EQ(line(2, 2), "c        ");
  ASSERT_TRUE(load(1));
  EXPECT_EQ(line(1, 0), "");
  EXPECT_EQ(report_check(report_file()), "");
}

// Label text is code page 850 in WKS files and 437 in WK1 files.
TEST_F(WksReader, LabelTextThroughTheFilesCodePage) {
  for (const auto& [version, second] : {std::pair<int, char32_t>{0x0404, U'Ø'}, {0x0406, U'¥'}}) {
    open(bof(version) + label(0, 0, "'\x82\x9D") + eof());
    const std::string text = line(0, 0);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(char_table().char_of(static_cast<uint8_t>(text[0])), U'é') << version;
    EXPECT_EQ(char_table().char_of(static_cast<uint8_t>(text[1])), second) << version;
  }
}

// The samples of tests/fixtures/interop, cell by cell (column starts from
// their widths): what the files hold, as the spreadsheet shows it.
TEST_F(WksReader, PublicSamplesShowTheirCells) {
  struct Sample {
    const char* file;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> quattro = {
      // 1 2 3 / TRUE() FALSE() sheetjs / foo bar 41689 (a date) 0.3 / baz qux
      "       1        2        3",
      "       1        0          sheetjs",
      // A date from 2000 on shows its year in full and needs 10 characters.
      "foo      bar      *********      .3 ",
      "baz               qux",
  };
  const Sample samples[] = {
      {"wks/quattro-write_L1.wks", quattro},
      {"wk1/quattro-write_L2.wk1", quattro},
      {"wks/quattro9-crlfq9.wks", {"Normal   abcdef", "Formula  abc\r\ndef", "Test"}},
      {"wks/works4-crlfw4_2.wks", {"Normal    abc\r\ndef", "Formula"}},
      // The formula's value is a NaN; the STRING record after it holds its text.
      {"wk1/lotus123r9-CRLFR9.wk1", {"Normal   abcdef", "Formula  abcdef"}},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.file);
    std::ifstream in(std::string(TRAWLEX_SOURCE_DIR) + "/tests/fixtures/interop/" + sample.file,
                     std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    open(bytes);
    ASSERT_EQ(report_file().page.lines, static_cast<int>(sample.lines.size()));
    for (size_t l = 0; l < sample.lines.size(); ++l) {
      std::string shown = line(0, static_cast<int>(l));
      shown.erase(shown.find_last_not_of(' ') + 1);
      std::string expected = sample.lines[l];
      expected.erase(expected.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, expected) << "line " << l + 1;
    }
  }
}

}  // namespace
