// The DIF reader: tuples as lines and values as columns, the value kinds
// and string forms other programs write, pages, text encodings, and damaged
// files (each told once, every tuple before the damage kept).

#include <gtest/gtest.h>

#include <string>

#include "formats/dif.hpp"
#include "tests/formats/report_cells.hpp"

namespace {

// Builds the header items, three lines each. VECTORS is the number of columns and TUPLES the
// number of rows; both are only what the file claims, and a test may put other data after them.
std::string header(int vectors, int tuples, const char* eol = "\r\n") {
  const std::string e = eol;
  return "TABLE" + e + "0,1" + e + "\"t\"" + e + "VECTORS" + e + "0," + std::to_string(vectors) +
         e + "\"\"" + e + "TUPLES" + e + "0," + std::to_string(tuples) + e + "\"\"" + e + "DATA" +
         e + "0,0" + e + "\"\"" + e;
}
// Type -1 marks a structural item: BOT starts a tuple, and EOD ends the data.
std::string bot() { return "-1,0\r\nBOT\r\n"; }
std::string eod() { return "-1,0\r\nEOD\r\n"; }
// A number stands in the type line itself, after the comma; the second line holds only the
// indicator.
std::string num(const std::string& text) { return "0," + text + "\r\nV\r\n"; }
// Puts the text between quotes without doubling those inside it, so a case that wants doubled
// quotes has to pass them that way.
std::string str(const std::string& text) { return "1,0\r\n\"" + text + "\"\r\n"; }

class DifReader : public ColumnReaderTest {
 protected:
  // Opens the bytes as a report and returns the cells of page 0. It uses EXPECT because ASSERT
  // cannot be used in a function that returns a value. A damaged file must also open with 0.
  CellRows open(const std::string& bytes, int page_length = 0) {
    EXPECT_EQ(open_bytes(bytes, ReportFormat::Dif, page_length), 0);
    return cells(0);
  }
};

TEST_F(DifReader, ValuesLaidOutInColumnsOfTheLongestValue) {
  open(header(2, 2) + bot() + num("12345") + str("abc") + bot() + num("12.5") + str("ab") + eod());
  // Widths 6 and 4: the number right-justified, the string left-justified,
  // each followed by one blank.
  EXPECT_EQ(line(0, 0), "12345 abc ");
  EXPECT_EQ(line(0, 1), " 12.5 ab  ");
  // The last column is inclusive: 0 to 7 gives 8 characters, which drops the two blanks at the
  // end.
  EXPECT_EQ(line(0, 1, 0, 7), " 12.5 ab") << "cut at the space asked for";
  EXPECT_EQ(markers(), (std::vector<int>{0, 6}));
  EXPECT_EQ(report_file().page.width, 10);
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(report_check(report_file()), "");
}

TEST_F(DifReader, ValueKindsAndStringForms) {
  struct Case {
    const char* label;
    std::string item;
    std::string cell;
  } const cases[] = {
      {"a number", num("-12.5"), "-12.5"},
      {"an exponent as written", num("1.5E+10"), "1.5E+10"},
      {"a logical's indicator is not looked at", "0,1\r\nTRUE\r\n", "1"},
      {"a date text as a number's value", num("2/19/14"), "2/19/14"},
      {"a string", str("foo"), "foo"},
      {"a string without quotes is read whole", "1,0\r\nab c\r\n", "ab c"},
      {"doubled quotes (LibreOffice)", str("say \"\"hi\"\""), "say \"hi\""},
      {"quotes as they are (gnumeric)", str("say \"hi\""), "say \"hi\""},
      {"single quotes", "1,0\r\n'it''s'\r\n", "it's"},
      {"commas and semicolons", str("a,b;c"), "a,b;c"},
      {"blanks after the closing quote", "1,0\r\n\"x\"  \r\n", "x"},
      {"a string longer than a line shows its start", str(std::string(2500, 'q')),
       std::string(1999, 'q')},
  };
  // text_of joins cells with "|" and ends each row with a line feed, so one cell gives its text
  // and "\n". The alert check matters for the 2500-character string too: its closing quote lies
  // beyond the 1999 characters shown, yet it must not be told as missing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CellRows rows = open(header(1, 1) + bot() + c.item + eod());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text_of(rows), c.cell + "\n");
    EXPECT_TRUE(alerts_.empty());
  }
}

TEST_F(DifReader, LineEndsAndTheEndOfTheFile) {
  // LF only, other header items skipped, TUPLES before VECTORS, no line end
  // after EOD, short tuples.
  const std::string lf =
      "TABLE\n0,1\n\"t\"\nLABEL\n1,0\n\"x\"\nTUPLES\n0,2\n\"\"\nVECTORS\n0,3\n"
      "\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n0,1\nV\n1,0\n\"a\"\n-1,0\nBOT\n0,2\n"
      "V\n-1,0\nEOD";
  // The header claims 3 vectors, but the tuples hold two values and one. Short tuples are neither
  // filled up with empty cells nor told as damage.
  EXPECT_EQ(text_of(open(lf)), "1|a\n2\n");
  // A 0x1A end-of-file byte after EOD is not taken for another item.
  EXPECT_EQ(text_of(open(header(1, 1) + bot() + num("7") + eod() + "\x1a")), "7\n");
  EXPECT_EQ(text_of(open(header(0, 0) + eod())), "\n") << "no tuple: one empty line";
  EXPECT_EQ(text_of(open("\xEF\xBB\xBF" + header(1, 1) + bot() + num("8") + eod())), "8\n")
      << "a byte order mark before TABLE";
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(DifReader, PagesOfTuples) {
  std::string data = header(1, 70);
  for (int t = 1; t <= 70; ++t) data += bot() + num(std::to_string(t));
  data += eod();
  open(data, -1);
  // Page length -1 gives pages of 66 lines here, so 70 tuples make a full page and one of 4 that
  // starts at 67. The break line is 66 on the full page and -1 on the last.
  EXPECT_EQ(report_file().page.lines, 66);
  EXPECT_EQ(report_file().page.break_line, 66);
  const CellRows second = cells(1);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second[0][0], "67");
  EXPECT_EQ(report_file().page.break_line, -1);
  EXPECT_FALSE(load(2));
  EXPECT_EQ(report_file().descriptor.pages_known, 2);

  EXPECT_EQ(open(data, 0).size(), 70u) << "page length 0: one page";
  // 70 tuples fill exactly 7 pages, numbered 0 to 6. The last one is full, and no empty page may
  // follow it.
  open(data, 10);
  EXPECT_EQ(cells(6).size(), 10u);
  EXPECT_EQ(cells(6)[9][0], "70");
  EXPECT_FALSE(load(7));
  EXPECT_EQ(report_check(report_file()), "");
}

TEST_F(DifReader, UtfEightAndWindows1252GiveTheSameCells) {
  // The same two texts in both encodings: é is two bytes in UTF-8 and one in Windows-1252, the
  // euro sign three and one. Equal cells mean that both files were turned into the same codes of
  // the character table.
  const CellRows utf8 =
      open(header(2, 1) + bot() + str("Jos\xc3\xa9") + str("\xe2\x82\xac 1") + eod());
  const CellRows cp1252 = open(header(2, 1) + bot() + str("Jos\xe9") + str("\x80 1") + eod());
  ASSERT_EQ(utf8.size(), 1u);
  EXPECT_EQ(utf8, cp1252);
  ASSERT_EQ(utf8[0].size(), 2u);
  ASSERT_EQ(utf8[0][0].size(), 4u) << "one code a character";
  // The code goes through uint8_t because char may be signed, and a code above 0x7F would then be
  // negative.
  EXPECT_EQ(char_table().char_of(static_cast<uint8_t>(utf8[0][0][3])), U'é');
  EXPECT_EQ(char_table().char_of(static_cast<uint8_t>(utf8[0][1][0])), U'€');
}

// Damaged files: the message, and every tuple before the damage.
TEST_F(DifReader, DamageIsToldOnceAndKeepsWhatCameBefore) {
  // One whole tuple, 1|a, for the cases to damage after. The header claims 3 tuples though no case
  // holds that many; those that reach EOD get only the alert for their own damage, so the lower
  // count is not told.
  const std::string good = header(2, 3) + bot() + num("1") + str("a");
  // A tuple counts from its BOT on: junk right after a BOT leaves an empty row ("1|a\n\n"), while
  // a bad item before the next BOT adds none ("1|a\n"). Values read before the damage stay in
  // their tuple. A file that is not DIF still opens, as one empty line.
  struct Case {
    const char* label;
    std::string bytes;
    const char* alert;  // the one alert, NAME standing for the file's name
    const char* cells;
  } const cases[] = {
      {"not DIF at all", "hello\r\nworld\r\n", "NAME is not a valid DIF file", "\n"},
      {"binary junk", std::string("\x00\xff\x13TABLE\x1a\x80", 9), "NAME is not a valid DIF file",
       "\n"},
      {"TABLE number not 1", "TABLE\r\n0,2\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n",
       "NAME is not a valid DIF file", "\n"},
      {"DATA before TUPLES",
       "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n",
       "NAME is not a valid DIF file", "\n"},
      {"header cut off", "TABLE\r\n0,1\r\n", "NAME is not a valid DIF file", "\n"},
      {"cut off inside an item", good + bot() + num("2") + "1,0\r\n",
       "Part of DIF file NAME is missing", "1|a\n2\n"},
      {"cut off after a value", good + bot() + num("2"), "Part of DIF file NAME is missing",
       "1|a\n2\n"},
      {"no EOD", good, "Part of DIF file NAME is missing", "1|a\n"},
      {"a type that does not scan", good + bot() + "x,1\r\nV\r\n" + eod(),
       "Part of DIF file NAME is missing", "1|a\n\n"},
      {"an unknown type", good + "7,0\r\nV\r\n" + eod(), "Part of DIF file NAME is missing",
       "1|a\n"},
      {"nothing after the comma", good + "0,\r\nV\r\n" + eod(), "Part of DIF file NAME is missing",
       "1|a\n"},
      {"BOT misspelt", good + "-1,0\r\nBOX\r\n" + num("9") + eod(),
       "Part of DIF file NAME is missing", "1|a\n"},
      {"junk inside the data", good + bot() + std::string("\x01\x02\xfe\n\n", 5) + eod(),
       "Part of DIF file NAME is missing", "1|a\n\n"},
      {"a tuple longer than VECTORS", good + bot() + num("2") + str("b") + str("c") + eod(),
       "More than 2 values in tuple 2 of NAME", "1|a\n2|b|c\n"},
      {"a string without its closing quote", good + bot() + "1,0\r\n\"open\r\n" + eod(),
       "No closing quote in tuple 2 of NAME", "1|a\nopen\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // alerts_ gathers over the whole test, so it is emptied before each case to make the count of
    // one hold.
    alerts_.clear();
    EXPECT_EQ(text_of(open(c.bytes)), c.cells);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], named(c.alert));
    // Paging again tells nothing more.
    EXPECT_TRUE(load(0));
    // There is no second page, and looking for one reads up to the damage without telling it
    // again.
    EXPECT_FALSE(load(1));
    EXPECT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(report_check(report_file()), "");
  }
}

TEST_F(DifReader, PublicSamplesShowTheirCells) {
  struct Sample {
    const char* file;
    const char* cells;
  } const samples[] = {
      // The first tuple has three values; "" is an empty string.
      {"dif/quattro-write.dif", "1|2|3\n1|0||sheetjs\nfoo|bar|41689|0.3\nbaz||qux\n"},
      // Logicals as 1 and 0 with TRUE and FALSE indicators; a date text as a
      // number's value.
      {"dif/wps-write.dif", "1|2|3\n1|0||sheetjs\nfoo|bar|2/19/14|0.3\nbaz||qux\n"},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.file);
    // Binary mode keeps the line ends as they are stored in the file.
    std::ifstream in(std::string(TRAWLEX_SOURCE_DIR) + "/tests/fixtures/interop/" + s.file,
                     std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // A stream that cannot be opened yields no bytes, so a missing sample stops the test here
    // instead of failing later as an invalid DIF file.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(text_of(open(bytes)), s.cells);
    EXPECT_TRUE(alerts_.empty());
  }
}

}  // namespace
