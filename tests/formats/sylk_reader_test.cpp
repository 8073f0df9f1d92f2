// The SYLK reader: the records and fields that matter, cells in any column
// order, widths, pages from the SYLK index, text encodings, damaged files
// (each told once, every cell before the damage kept) and the SYLK index
// scratch file itself.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "formats/sylk.hpp"
#include "formats/sylk_index.hpp"
#include "tests/formats/report_cells.hpp"

namespace {

// Feeds SYLK text built in memory to the program as its Report File and compares what the page
// then shows with the cells expected. Bytes go through open(), which loads page 0 and cuts its
// lines into cells, and text_of() turns those into one string to compare. Alerts pile up in
// alerts_ over a whole test, so the tests that check them after several opens clear the list in
// between. Later calls of load(), line() and report_file() speak of the file opened last.
class SylkReader : public ColumnReaderTest {
 protected:
  // A page_length of 0 puts all rows on one page, -1 gives pages of 66 lines and a positive number
  // is the length itself. Damaged files are also expected to open with 0: damage shows in the
  // alerts and the cells, not in the result.
  CellRows open(const std::string& bytes, int page_length = 0) {
    EXPECT_EQ(open_bytes(bytes, ReportFormat::Sylk, page_length), 0);
    return cells(0);
  }
  // Columns count from 0 here but from 1 in the records, so X1 is column 0. The mask drops the
  // other bits of the map's entry.
  static int width_of(int column) { return report_file().column_map[column] & kWidthMask; }
};

// In the expected texts a row without cells is a bare "\n", and a leading "|" means an empty first
// cell. For the kept positions: K2 takes Y1 from the record before it, K3 stays in X2 on row 2,
// and K4 then fills X1 of that row, which gives "1|2" and "4|3".
TEST_F(SylkReader, RecordsAndFields) {
  struct Case {
    const char* label;
    std::string records;
    std::string cells;
  } const cases[] = {
      {"a string with a doubled semicolon", "C;Y1;X2;K\"a;;b\"\r\n", "|a;b\n"},
      {"X and Y are kept from record to record", "C;Y1;X1;K1\r\nC;X2;K2\r\nC;Y2;K3\r\nC;X1;K4\r\n",
       "1|2\n4|3\n"},
      {"a C record without K only moves", "C;Y3;X2\r\nC;K5\r\n", "\n\n|5\n"},
      {"F records move too (gnumeric)", "F;P0;SM1;Y2;X3\r\nC;K\"x\"\r\n", "\n||x\n"},
      {"cells in any column order", "C;Y1;X3;K3\r\nC;X1;K1\r\nC;X2;K2\r\n", "1|2|3\n"},
      {"fields after K, and Y after K",
       "C;X1;K1;ETRUE();Y2\r\nC;X2;K;EFALSE()\r\nC;X3;K\"s\";P1\r\n", "\n1||s\n"},
      {"numbers as written", "C;Y1;X1;K-12.5\r\nC;X2;K1.5E+10\r\nC;X3;KTRUE\r\n",
       "-12.5|1.5E+10|TRUE\n"},
      {"quotes as they are, and no quotes", "C;Y1;X1;K\"say \"hi\"\"\r\nC;X2;K\"\"\r\n",
       "say \"hi\"\n"},
      {"other records are ignored",
       "P;PGeneral\r\nB;Y9;X9;D0 0 5 5\r\nO;L\r\nNN;NAME;E1\r\nW;N1;A1 1\r\nC;Y1;X1;K7\r\n", "7\n"},
      {"E ends the file", "C;Y1;X1;K1\r\nE\r\nC;Y2;X1;K2\r\n", "1\n"},
      {"LF only, and no E", "C;Y1;X1;K1\nC;Y2;X1;K2", "1\n2\n"},
      // The value's first 1990 characters set the width; more of it shows,
      // up to the next column.
      {"a record longer than a line", "C;Y1;X1;K\"" + std::string(2500, 'q') + "\"\r\nC;X2;K2\r\n",
       std::string(1991, 'q') + "|2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    alerts_.clear();
    EXPECT_EQ(text_of(open("ID;PTest\r\n" + c.records)), c.cells);
    EXPECT_TRUE(alerts_.empty());
    EXPECT_EQ(report_check(report_file()), "");
  }
}

TEST_F(SylkReader, ColumnWidths) {
  open("ID;P\r\nC;Y1;X2;K\"a;;b\"\r\n");
  EXPECT_EQ(width_of(0), 9) << "every column is at least 9 wide";
  EXPECT_EQ(width_of(1), 9);
  // The value has 15 characters, so column 0 gets 16 although F;W asks for 12. Columns 1 and 2
  // have no value and get 12 + 1, and column 3 lies past the range 1 to 3.
  open("ID;P\r\nF;W1 3 12\r\nC;Y1;X1;K\"123456789012345\"\r\n");
  EXPECT_EQ(width_of(0), 16) << "the longest value + 1";
  EXPECT_EQ(width_of(1), 13) << "F;W first last width";
  EXPECT_EQ(width_of(2), 13);
  EXPECT_EQ(width_of(3), 9);
  open("ID;P\r\nF;DF0G15\r\nC;Y1;X1;K1\r\n");
  EXPECT_EQ(width_of(0), 16) << "the default width of F;D";
  EXPECT_EQ(width_of(100), 16);
  // The number ends one blank before its column's edge and the text starts at its own: 6 + 2 + 1
  // characters, then 9 for the empty column, then 3 + 6.
  open("ID;P\r\nC;Y1;X1;K12\r\nC;X3;K\"abc\"\r\n");
  EXPECT_EQ(line(0, 0),
            std::string(6, ' ') + "12" + std::string(10, ' ') + "abc" + std::string(6, ' '));
  EXPECT_EQ(report_file().page.width, 27) << "columns 0 to the last one with a cell";
}

TEST_F(SylkReader, PagesOfRows) {
  std::string data = "ID;PTest\r\n";
  for (int r = 1; r <= 70; ++r)
    data += "C;Y" + std::to_string(r) + ";X1;K" + std::to_string(r) + "\r\n";
  open(data, -1);
  EXPECT_EQ(report_file().page.lines, 66);
  EXPECT_EQ(report_file().page.break_line, 66);
  EXPECT_EQ(cells(0)[65][0], "66");
  // This loads page 1, so the break_line checked below is that page's: -1 on the last page, where
  // the full page before it had 66.
  const CellRows second = cells(1);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0][0], "67");
  EXPECT_EQ(report_file().page.break_line, -1);
  EXPECT_FALSE(load(2));
  EXPECT_EQ(open(data, 0).size(), 70u);
  EXPECT_EQ(report_check(report_file()), "");

  // A row far beyond the page's base lands on the next page.
  open("ID;P\r\nC;Y1;X1;K1\r\nC;Y200;X1;K200\r\n", 66);
  // Page 1 starts at row 67 and runs to row 200, 200 - 66 = 134 lines: it grows past the page
  // length of 66 to reach the row.
  EXPECT_EQ(cells(1).size(), 134u);
  EXPECT_EQ(cells(1).back()[0], "200");
}

// The first file fills two columns and three rows, so a cell left over from its scan would show
// beside or below "z".
TEST_F(SylkReader, ASecondSmallerFileShowsOnlyItsOwnCells) {
  open("ID;P\r\nC;Y1;X1;K1\r\nC;X2;K2\r\nC;Y2;X1;K3\r\nC;Y3;X1;K4\r\n");
  EXPECT_EQ(text_of(open("ID;P\r\nC;Y1;X1;K\"z\"\r\n")), "z\n");
}

// The second ID record is the probe: it is refused only if the line behind the mark was taken as
// the first one. No cell comes before it, so the page is empty.
TEST_F(SylkReader, AByteOrderMarkBeforeTheIdRecord) {
  EXPECT_EQ(text_of(open("\xEF\xBB\xBFID;PTest\r\nID;PTest\r\nC;Y1;X1;K1\r\n")), "");
  ASSERT_EQ(alerts_.size(), 1u) << "the ID record is the first line, so a second one is bad";
  alerts_.clear();
  EXPECT_EQ(text_of(open("\xEF\xBB\xBFID;PTest\r\nC;Y1;X1;K1\r\n")), "1\n");
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(SylkReader, UtfEightAndLatin1GiveTheSameCells) {
  const CellRows utf8 = open("ID;P\r\nC;Y1;X1;K\"M\xc3\xbcller\"\r\nC;X2;K\"\xc3\xa9\"\r\n");
  const CellRows latin1 = open("ID;P\r\nC;Y1;X1;K\"M\xfcller\"\r\nC;X2;K\"\xe9\"\r\n");
  ASSERT_EQ(utf8.size(), 1u);
  EXPECT_EQ(utf8, latin1);
  ASSERT_EQ(utf8[0][0].size(), 6u) << "one code a character";
  // The cell holds the program's own code for the character, not a Latin-1 byte, so it is looked
  // up in the table. The cast keeps a code above 127 from turning negative where char is signed.
  EXPECT_EQ(char_table().char_of(static_cast<uint8_t>(utf8[0][0][1])), U'ü');
}

TEST_F(SylkReader, DamageIsToldOnceAndKeepsWhatCameBefore) {
  const std::string good = "ID;PTest\r\nC;Y1;X1;K1\r\nC;X2;K\"a\"\r\nC;Y2;X1;K2\r\n";
  struct Case {
    const char* label;
    std::string bytes;
    const char* alert;
    const char* cells;
  } const cases[] = {
      {"a first line that is a bad ID record", "ID;XNo\r\nC;Y1;X1;K1\r\n",
       "Invalid SYLK file -- bad ID record", ""},
      {"an ID record on a later line", good + "ID;PTest\r\nC;Y3;X1;K3\r\n",
       "Invalid SYLK file -- bad ID record", "1|a\n2\n"},
      {"rows that go back", good + "C;Y5;X1;K5\r\nC;Y3;X1;K3\r\n",
       "SYLK file format bad -- Row order", "1|a\n2\n\n\n5\n"},
      {"cells beyond column ZZ and row 9999",
       good + "C;Y2;X703;K9\r\nC;Y10000;X1;K9\r\nC;Y2;X702;K\"last\"\r\n",
       "2 cells beyond column ZZ or row 9999 not shown", "1|a\n2\n"},
      {"a string without its closing quote", good + "C;Y3;X1;K\"open\r\n",
       "No closing quote in line 5 of NAME", "1|a\n2\nopen\n"},
      {"no SYLK record at all", "hello\r\nworld\r\n", "NAME is not a valid SYLK file", ""},
      {"binary junk", std::string("\x00\xff\x13\nC;;;\xff;X\x80;Y-1;\n\x1a", 19),
       "NAME is not a valid SYLK file", ""},
      {"junk records among the cells", good + "C;X;Y\r\nC;Xa;Yb\r\n\x01\x02\r\nC;Y3;X2;K3\r\n", "",
       "1|a\n2\n|3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    alerts_.clear();
    EXPECT_EQ(text_of(open(c.bytes)), c.cells);
    if (*c.alert == '\0') {
      EXPECT_TRUE(alerts_.empty());
    } else {
      ASSERT_EQ(alerts_.size(), 1u);
      EXPECT_EQ(alerts_[0], named(c.alert));
    }
    // Loading the page again and asking for one past the end must not repeat the alert. Page 0
    // exists even when the file gave no cells.
    EXPECT_TRUE(load(0));
    EXPECT_FALSE(load(1));
    EXPECT_EQ(alerts_.size(), *c.alert == '\0' ? 0u : 1u) << "told once";
    EXPECT_EQ(report_check(report_file()), "");
  }
}

TEST_F(SylkReader, AHundredThousandCells) {
  std::string data = "ID;PTest\r\n";
  for (int r = 1; r <= 5000; ++r) {
    data += "C;Y" + std::to_string(r) + ";X1;K" + std::to_string(r) + "\r\n";
    // These records carry no Y and stay on the row set by the X1 record.
    for (int c = 2; c <= 20; ++c)
      data += "C;X" + std::to_string(c) + ";K\"r" + std::to_string(r) + "\"\r\n";
  }
  const CellRows rows = open(data);
  ASSERT_EQ(rows.size(), 5000u);
  EXPECT_EQ(rows[4999].size(), 20u);
  EXPECT_EQ(rows[4999][0], "5000");
  EXPECT_EQ(rows[4999][19], "r5000");
  struct stat st;
  ASSERT_EQ(::stat(sylk_index_name().c_str(), &st), 0);
  // 5000 rows of 20 cells: the index is one entry of fixed size for each cell and nothing else.
  EXPECT_EQ(st.st_size, 100000 * kSylkEntrySize);
  EXPECT_EQ(report_check(report_file()), "");
}

TEST_F(SylkReader, TheIndexIsTheOwnersAloneAndGoesAtTheEnd) {
  const std::string index = sylk_index_name();
  EXPECT_EQ(index, path("trwl.000"));
  open("ID;P\r\nC;Y1;X1;K1\r\n");
  struct stat st;
  // lstat looks at the path itself, so a link there would not pass for a regular file.
  ASSERT_EQ(::lstat(index.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  sylk_index_remove();  // what the end of the run does
  EXPECT_NE(::lstat(index.c_str(), &st), 0);
  EXPECT_EQ(text_of(open("ID;P\r\nC;Y1;X1;K2\r\n")), "2\n") << "made again by the next scan";
}

TEST_F(SylkReader, AFileAlreadyAtTheIndexPathIsLeftAlone) {
  const std::string victim = write_file("victim", "keep");
  // The link is in place before the scan, which must fail to create its index instead of following
  // the link and overwriting the target.
  ASSERT_EQ(::symlink(victim.c_str(), sylk_index_name().c_str()), 0);
  EXPECT_EQ(text_of(open("ID;P\r\nC;Y1;X1;K1\r\n")), "");
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "Can't create SYLK index '" + sylk_index_name() + "'");
  sylk_index_remove();
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  struct stat st;
  EXPECT_EQ(::lstat(sylk_index_name().c_str(), &st), 0) << "what it did not make stays";
}

TEST_F(SylkReader, PublicSampleShowsItsCells) {
  std::ifstream in(
      std::string(TRAWLEX_SOURCE_DIR) + "/tests/fixtures/interop/sylk/quattro-write.slk",
      std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // A sample that can't be read gives no bytes, and stopping here tells that apart from wrong
  // cells.
  ASSERT_FALSE(bytes.empty());
  // ;E formulas and F;FF0G formats skipped; B2's ;K is empty.
  EXPECT_EQ(text_of(open(bytes)), "1|2|3\n1|||sheetjs\nfoo|bar|41689|0.3\nbaz||qux\n");
  EXPECT_TRUE(alerts_.empty());
}

}  // namespace
