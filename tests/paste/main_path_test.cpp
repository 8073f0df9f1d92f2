// The main path through the real program: open the sample report, pick two
// columns, paste them, convert them with Num, write them out. The written
// files are read back with parsers of this test and checked against the
// report itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.hpp"
#include "tests/paste/csv_text.hpp"
#include "tests/paste/sample_report_fixture.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The lines of the report's first page (up to its form feed), without
// their line ends.
std::vector<std::string> first_page_lines() {
  const std::string text = sample_report();
  std::vector<std::string> lines;
  std::istringstream in(text.substr(0, text.find('\f')));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string field_of(const std::string& line, size_t from, size_t to) {
  if (line.size() <= from) return "";
  return line.substr(from, to - from);
}

std::string strip(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string without_commas(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ','), s.end());
  return s;
}

bool is_invoice_line(const std::string& line) {
  return line.size() > 9 && line.compare(0, 4, "    ") == 0 && isdigit(line[4]) && isdigit(line[8]);
}

// The rows of a file written by Trawlex.
CsvRows parse_csv(const std::string& bytes) {
  CsvRows rows;
  std::string error;
  EXPECT_TRUE(csv_parse_file(bytes, rows, error)) << error;
  return rows;
}

// Marker positions of the sample's first page (the columns the program
// detects): QTY is 55..61, UNIT PRICE 62..73.
constexpr int kQty = 55;
constexpr int kPrice = 62;
constexpr int kAmount = 74;

// Steps 1 to 4 of a typical use: In Flt with the sample report and the
// default page length; Col on QTY stretched over UNIT PRICE; Pst; Fix Num U.
std::string open_pick_paste_convert() {
  return "<F3><F1>sales.prn<Enter><Enter><Esc>"
         "<Right*55><F2><Enter><Right*6><S-Right*12>"
         "<F1>"
         "<F5><F7>u<Esc>";
}

using MainPath = SampleReportTest;

TEST_F(MainPath, OverviewStepsWriteTheCsvOfTheConvertedColumns) {
  const TrawlexResult r = run(open_pick_paste_convert() + "<F3><F7>out.csv<Enter><Enter>");
  ASSERT_FALSE(r.timed_out);
  EXPECT_THAT(r.line(2), HasSubstr("Paste")) << r.screen_text();
  const std::string bytes = dir_.read("out.csv");
  const CsvRows rows = parse_csv(bytes);
  const std::vector<std::string> page = first_page_lines();
  ASSERT_EQ(rows.size(), page.size()) << "one row per line of the page";
  int invoices = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 2u) << "row " << i;
    for (const CsvCell& c : rows[i]) {
      EXPECT_FALSE(c.quoted) << "row " << i << ": numbers are written unquoted";
      EXPECT_TRUE(plain_number(c.text)) << "row " << i << ": " << c.text;
    }
    const std::string& line = page[i];
    if (is_invoice_line(line)) {
      ++invoices;
      EXPECT_EQ(rows[i][0].text, strip(field_of(line, kQty, kPrice))) << line;
      EXPECT_EQ(rows[i][1].text, without_commas(strip(field_of(line, kPrice, kAmount)))) << line;
    } else if (strip(field_of(line, kQty, kAmount)).empty()) {
      EXPECT_EQ(rows[i][0].text, "0") << "an empty cell becomes 0";
      EXPECT_EQ(rows[i][1].text, "0");
    }
  }
  EXPECT_EQ(invoices, 50);
}

TEST_F(MainPath, OutputPromptNamesTheRegion) {
  const TrawlexResult r = run(open_pick_paste_convert() + "<F3><F7>");
  EXPECT_THAT(r.line(0), HasSubstr("Save  A1: B65 to Delimited (CSV) file:"));
}

TEST_F(MainPath, FlatAndFixedLengthFiles) {
  const TrawlexResult r = run(open_pick_paste_convert() +
                              "<F3><F1>out.prn<Enter>"
                              "<F2>out.fxl<Enter><Enter>");
  ASSERT_FALSE(r.timed_out);
  const std::vector<std::string> page = first_page_lines();
  const std::string flat = dir_.read("out.prn");
  const std::string fixed = dir_.read("out.fxl");
  ASSERT_FALSE(flat.empty());
  // QTY is 7 wide, UNIT PRICE 12: the default record length is 19.
  ASSERT_EQ(fixed.size(), page.size() * 19);
  std::istringstream lines(flat);
  std::string row;
  for (size_t i = 0; i < page.size(); ++i) {
    ASSERT_TRUE(std::getline(lines, row)) << "row " << i;
    ASSERT_EQ(row.back(), '\r');
    row.pop_back();
    const std::string record = fixed.substr(i * 19, 19);
    if (!is_invoice_line(page[i])) continue;
    const std::string qty = strip(field_of(page[i], kQty, kPrice));
    const std::string price = without_commas(strip(field_of(page[i], kPrice, kAmount)));
    // Flat: every column but the last padded to its width, the last alone.
    EXPECT_EQ(row, qty + std::string(7 - qty.size(), ' ') + price);
    EXPECT_EQ(record,
              qty + std::string(7 - qty.size(), ' ') + price + std::string(12 - price.size(), ' '));
  }
  EXPECT_FALSE(std::getline(lines, row)) << "no row after the last";
}

// The CSV opens in a real spreadsheet program with the same cells: the
// numbers as numbers, the texts (commas and double quotes in them) as texts.
bool have_spreadsheet() { return std::system("command -v ssconvert >/dev/null 2>&1") == 0; }

// The cells of `name` as the spreadsheet reads them, written back as CSV by
// the spreadsheet itself ("\n" line ends).
CsvRows spreadsheet_cells(const ScratchDir& dir, const std::string& name) {
  const std::string command = "cd " + dir.path() +
                              " && ssconvert --import-type=Gnumeric_stf:stf_csvtab " + name +
                              " back.csv >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::string back = dir.read("back.csv");
  CsvRows rows;
  std::string error;
  EXPECT_TRUE(csv_parse_rows(back, "\n", rows, error)) << error;
  return rows;
}

TEST_F(MainPath, CsvOpensInASpreadsheet) {
  if (!have_spreadsheet()) GTEST_SKIP() << "ssconvert (Debian package gnumeric) is not installed";
  const TrawlexResult r = run(open_pick_paste_convert() + "<F3><F7>out.csv<Enter><Enter>");
  ASSERT_FALSE(r.timed_out);
  const CsvRows ours = parse_csv(dir_.read("out.csv"));
  const CsvRows theirs = spreadsheet_cells(dir_, "out.csv");
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(theirs[i].size(), ours[i].size()) << "row " << i;
    for (size_t k = 0; k < ours[i].size(); ++k) {
      EXPECT_DOUBLE_EQ(std::stod(theirs[i][k].text), std::stod(ours[i][k].text))
          << "row " << i << " column " << k;
    }
  }

  // Texts with the delimiter and double quotes in them, pasted as they are.
  dir_.write("names.prn",
             "ITEM                  QTY\r\n"
             "ACME, INC.             12\r\n"
             "SAY \"HI\" LTD          3.5\r\n"
             "NONE");
  run("<F3><F1>names.prn<Enter><Enter><Esc><F8><F1><F3><F7>names.csv<Enter><Enter>");
  const CsvRows texts = spreadsheet_cells(dir_, "names.csv");
  const std::vector<std::vector<std::string>> expected = {
      {"ITEM", "QTY"}, {"ACME, INC.", "12"}, {"SAY \"HI\" LTD", "3.5"}, {"NONE", ""}};
  ASSERT_EQ(texts.size(), expected.size()) << dir_.read("back.csv");
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(texts[i].size(), 2u) << "row " << i;
    for (size_t k = 0; k < 2; ++k) EXPECT_EQ(texts[i][k].text, expected[i][k]) << i << "," << k;
  }
}

TEST_F(MainPath, FullDiskIsReportedAndTheGridStaysIntact) {
  const TrawlexResult r = run(open_pick_paste_convert() +
                              "<F3><F7>/dev/full<Enter>y<Enter><Enter>"
                              "<F7>out.csv<Enter><Enter>");
  ASSERT_FALSE(r.timed_out);
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Disk file /dev/full full"));
  const CsvRows rows = parse_csv(dir_.read("out.csv"));
  EXPECT_EQ(rows.size(), first_page_lines().size()) << "a later output writes every row";
}

// ---- Pst's questions and limits ----

using PasteEdges = SampleReportTest;

// Col on QTY alone, Pst, back with Rpt, Col on QTY again, Pst with the
// direction answer, then All and Out Csv of the whole Paste Area.
// The pasted QTY column holds cells down to the last line with a quantity.
size_t qty_rows() {
  const std::vector<std::string> page = first_page_lines();
  size_t rows = 0;
  for (size_t i = 0; i < page.size(); ++i) {
    if (!strip(field_of(page[i], kQty, kPrice)).empty()) rows = i + 1;
  }
  return rows;
}

std::string paste_qty_twice(const std::string& answer) {
  return "<F3><F1>sales.prn<Enter><Enter><Esc>"
         "<Right*55><F2><Enter><F1>"
         "<F1><F2><Enter><F1>" +
         answer + "<F8><F3><F7>all.csv<Enter><Enter>";
}

TEST_F(PasteEdges, AnsweringYPastesToTheRight) {
  run(paste_qty_twice("y"));
  const CsvRows rows = parse_csv(dir_.read("all.csv"));
  ASSERT_EQ(rows.size(), qty_rows());
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].text, row[1].text);
  }
}

TEST_F(PasteEdges, AnsweringNPastesBelow) {
  run(paste_qty_twice("n"));
  const CsvRows rows = parse_csv(dir_.read("all.csv"));
  const size_t lines = qty_rows();
  ASSERT_EQ(rows.size(), 2 * lines) << "the second block starts below the last used row";
  for (size_t i = 0; i < lines; ++i) {
    ASSERT_EQ(rows[i].size(), 1u);
    EXPECT_EQ(rows[i][0].text, rows[i + lines][0].text) << "row " << i;
  }
}

TEST_F(PasteEdges, EnterAtTheDirectionQuestionCancels) {
  const TrawlexResult r =
      run("<F3><F1>sales.prn<Enter><Enter><Esc><Right*55><F2><Enter><F1>"
          "<F1><F2><Enter><F1><Enter>");
  EXPECT_THAT(r.line(2), HasSubstr("Report")) << "the Report Area stays current";
}

TEST_F(PasteEdges, PicksBeyondTheGridAreRefused) {
  // One page of 10,000 lines (page length 0): All is 10,000 rows.
  std::string tall;
  for (int i = 0; i < 10000; ++i) tall += "row " + std::to_string(i) + "\r\n";
  dir_.write("tall.prn", tall);
  TrawlexResult r = run("<F3><F1>tall.prn<Enter>0<Enter><Esc><F8><F1>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Too many rows -- Paste Area full"));
  EXPECT_THAT(r.line(2), HasSubstr("Report"));

  // A line of 1,000 two-character columns: 1,000 columns.
  std::string wide;
  for (int i = 0; i < 1000; ++i) wide += "x ";
  dir_.write("wide.prn", wide + "\r\n" + wide + "\r\n" + wide + "\r\n");
  r = run("<F3><F1>wide.prn<Enter><Enter><Esc><F8><F1>");
  EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: Too many columns -- Paste Area full"));
  EXPECT_THAT(r.line(2), HasSubstr("Report"));
}

TEST_F(PasteEdges, AColumnWithoutCellsEndsNineWide) {
  // Columns 0..4, 5..9 and 10..12; line 2 has nothing in the third.
  dir_.write("short.prn", "aaa  bbb  ccc\r\naaa  bbb\r\n");
  const TrawlexResult r =
      run("<F3><F1>short.prn<Enter><Enter><Esc><Down><F4><Enter><F1><F3><F2>out.fxl<Enter>");
  // The record length offered is the sum of the widths: 5 + 5 + 9.
  EXPECT_THAT(r.line(0), HasSubstr("Record length (default=19):")) << r.screen_text();
}

// ---- reading a CSV file as the Report File ----

TEST_F(MainPath, CsvFileIsShownInColumns) {
  dir_.write("in.csv", "1,22,\"ab\"\r\n333,4,\"c,d\"\r\n\x1a");
  const TrawlexResult r = run("<F3><F7>in.csv<Enter><Enter><Enter><Esc>");
  // Widths 4, 3 and 4: numbers right-justified, quoted texts left-justified.
  EXPECT_THAT(r.line(2), HasSubstr("▌  1 22 ab"));
  EXPECT_THAT(r.line(3), HasSubstr("│333  4 c,d"));
  EXPECT_THAT(r.line(4), Not(HasSubstr("\u2192"))) << "the final Ctrl-Z is no data";
}

}  // namespace
