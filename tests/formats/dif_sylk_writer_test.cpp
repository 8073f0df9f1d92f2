// The DIF and SYLK writers, byte for byte: numbers and texts, quotes and
// semicolons in texts, the code page each file is written in, and nothing
// after the last record.

#include <gtest/gtest.h>

#include "formats/dif.hpp"
#include "formats/sylk.hpp"
#include "support/charset.hpp"
#include "tests/formats/output_fixture.hpp"

namespace {

using DifSylkWriters = OutputFixture;

// The codes of a UTF-8 text in the run's table.
std::string codes(std::string_view utf8) {
  std::string out(utf8.size(), '\0');
  const Utf8Decoded d =
      char_table().decode_utf8(utf8.data(), static_cast<int>(utf8.size()), out.data(),
                               static_cast<int>(out.size()), true, CodePage::Cp1252);
  out.resize(static_cast<size_t>(d.codes));
  return out;
}

TEST_F(DifSylkWriters, DifHeaderTuplesAndValues) {
  put_row(0, {"1,234", "1234"}, {});
  put_row(1, {"", "  ab c  "}, {});
  put_row(2, {"-0.5", "1.5E+10"}, {});
  OutputRequest r = region(1, 2);
  r.name = "out.dif";
  r.shown_name = r.name;
  std::string bytes;
  ASSERT_EQ(write(dif_write, r, &bytes), kWriteDone);
  EXPECT_EQ(bytes,
            "TABLE\r\n0,1\r\n\"out.dif\"\r\n"
            "VECTORS\r\n0,2\r\n\"\"\r\n"
            "TUPLES\r\n0,3\r\n\"\"\r\n"
            "DATA\r\n0,0\r\n\"\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"1,234\"\r\n0,1234\r\nV\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"\"\r\n1,0\r\n\"ab c\"\r\n"
            "-1,0\r\nBOT\r\n0,-0.5\r\nV\r\n0,1.5E+10\r\nV\r\n"
            "-1,0\r\nEOD\r\n")
      << "nothing after the EOD item";
}

TEST_F(DifSylkWriters, SylkCellsOfARow) {
  put_row(0, {"12", "abc", ""}, {});
  put_row(1, {"1,234", "-7"}, {});
  std::string bytes;
  ASSERT_EQ(write(sylk_write, region(2, 1), &bytes), kWriteDone);
  EXPECT_EQ(bytes,
            "ID;PTrawlex\r\n"
            "C;Y1;X1;K12\r\nC;X2;K\"abc\"\r\nC;X3;K\"\"\r\n"
            "C;Y2;X1;K\"1,234\"\r\nC;X2;K-7\r\nC;X3;K\"\"\r\n"
            "E\r\n")
      << "nothing after the E record";
}

// Quotes stay as they are (both programs read them back so); a cell marked
// as text by its enclosing pair (Txt) loses the pair and stays text; SYLK
// doubles every ";".
TEST_F(DifSylkWriters, QuotesAndSemicolonsInTexts) {
  put_row(0, {"say \"hi\"", "\"12.5\"", "a;b;", "it's"}, {});
  std::string dif;
  std::string sylk;
  ASSERT_EQ(write(dif_write, region(3, 0), &dif), kWriteDone);
  ASSERT_EQ(write(sylk_write, region(3, 0), &sylk), kWriteDone);
  EXPECT_NE(
      dif.find("1,0\r\n\"say \"hi\"\"\r\n1,0\r\n\"12.5\"\r\n1,0\r\n\"a;b;\"\r\n1,0\r\n\"it's\""),
      std::string::npos)
      << dif;
  EXPECT_NE(sylk.find("C;Y1;X1;K\"say \"hi\"\"\r\nC;X2;K\"12.5\"\r\nC;X3;K\"a;;b;;\"\r\n"
                      "C;X4;K\"it's\"\r\n"),
            std::string::npos)
      << sylk;
}

// DIF is written in Windows-1252, SYLK in Latin-1; a character the page
// lacks is written as "?" and counted for write_output's message.
TEST_F(DifSylkWriters, CodePagesOfTheFiles) {
  put_row(0, {codes("José!"), codes("€ 1"), codes("Дм.")}, {});
  struct Case {
    const char* name;
    OutputWriter writer;
    const char* texts;
    long unmapped;
    CodePage page;
  } const cases[] = {
      {"dif", dif_write, "\"Jos\xe9!\"\r\n1,0\r\n\"\x80 1\"\r\n1,0\r\n\"??.\"", 2,
       CodePage::Cp1252},
      {"sylk", sylk_write, "K\"Jos\xe9!\"\r\nC;X2;K\"? 1\"\r\nC;X3;K\"??.\"", 3, CodePage::Latin1},
  };
  for (const Case& c : cases) {
    std::string bytes;
    ASSERT_EQ(write(c.writer, region(2, 0), &bytes), kWriteDone);
    EXPECT_NE(bytes.find(c.texts), std::string::npos) << c.name << ": " << bytes;
    EXPECT_EQ(unmapped_, c.unmapped) << c.name;
    EXPECT_EQ(unmapped_page_, c.page) << c.name;
  }
}

}  // namespace
