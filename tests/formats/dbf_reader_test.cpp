// The dBASE reader: tables built byte by byte, and the public samples other
// programs wrote, opened as the Report File.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/format_table.hpp"
#include "support/charset.hpp"
#include "tests/report/report_fixture.hpp"

namespace {

struct Field {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

// A dBASE III table: the fields, then each record's bytes after its flag
// (a record beginning with "*" is deleted).
std::string table3(const std::vector<Field>& fields, const std::vector<std::string>& records,
                   int language = 0x02) {
  int record_length = 1;
  for (const Field& f : fields) record_length += f.length;
  std::string h(32, '\0');
  h[0] = 3;
  const int header_length = 32 * static_cast<int>(fields.size()) + 33;
  h[4] = static_cast<char>(records.size());
  h[8] = static_cast<char>(header_length & 0xFF);
  h[9] = static_cast<char>(header_length >> 8);
  h[10] = static_cast<char>(record_length & 0xFF);
  h[11] = static_cast<char>(record_length >> 8);
  h[29] = static_cast<char>(language);
  for (const Field& f : fields) {
    std::string d(32, '\0');
    d.replace(0, f.name.size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    h += d;
  }
  h += '\r';
  for (const std::string& r : records) {
    h += r[0] == '*' ? r : " " + r;
  }
  return h + '\x1a';
}

class DbfReader : public ReportTest {
 protected:
  void open(const std::string& bytes, int page_length = 0) {
    ASSERT_EQ(open_bytes(bytes, ReportFormat::Dbf, page_length), 0);
  }
};

TEST_F(DbfReader, HeadingRecordsAndFieldTypes) {
  open(table3({{"NAME", 'C', 10}, {"AMT", 'N', 8, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}},
              {"Smith        12.5019940315T", "*Gone          1.00        F",
               "Jones     -3.5            ?"}));
  // Names are cut to their field's length.
  EXPECT_EQ(line(0, 0), "NAME       AMT      DAY      O ");
  EXPECT_EQ(line(0, 1), "Smith         12.50 03/15/94 T ");
  EXPECT_EQ(line(0, 2), "Jones      -3.5              ? ") << "the deleted record takes no line";
  EXPECT_EQ(report_file().page.lines, 3);
  EXPECT_EQ(report_file().page.width, 11 + 9 + 9 + 2);
  EXPECT_EQ(markers(), (std::vector<int>{0, 11, 20, 29}));
  // A window into the line.
  EXPECT_EQ(line(0, 1, 11, 19), "   12.50 ");
}

TEST_F(DbfReader, PagesOfRecords) {
  std::vector<std::string> records;
  for (int r = 0; r < 12; ++r) records.push_back((r % 4 == 3 ? "*" : "") + std::to_string(100 + r));
  open(table3({{"N", 'C', 3}}, records), 4);
  // Page 0: the heading and three records; deleted records take no line.
  EXPECT_EQ(line(0, 0), "N   ");
  EXPECT_EQ(line(0, 1), "100 ");
  EXPECT_EQ(line(0, 3), "102 ");
  EXPECT_EQ(report_file().page.break_line, 4);
  ASSERT_TRUE(load(1));
  EXPECT_EQ(line(1, 0), "104 ");
  EXPECT_EQ(line(1, 3), "108 ");
  ASSERT_TRUE(load(2));
  EXPECT_EQ(line(2, 0), "109 ");
  EXPECT_EQ(line(2, 1), "110 ");
  EXPECT_EQ(report_file().page.lines, 2);
  EXPECT_FALSE(load(3));
  EXPECT_EQ(report_check(report_file()), "");
}

// The text of C fields: the language driver's code page, or UTF-8 when a
// table without one holds UTF-8.
TEST_F(DbfReader, TextThroughTheTablesCodePage) {
  const struct {
    const char* label;
    int language;
    std::string bytes;
    std::u32string shown;
  } cases[] = {
      {"code page 850", 0x02, "\x82\x9D", U"éØ   "},
      {"code page 437", 0x01, "\x82\x9D", U"é¥   "},
      {"Windows-1252", 0x03, "\xE9\xD8", U"éØ   "},
      {"no driver, 8-bit: 850", 0x00, "\x82\x9D", U"éØ   "},
      {"no driver, UTF-8", 0x00, "\xC3\xA9\xC3\x98", U"éØ   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    open(table3({{"T", 'C', 4}}, {c.bytes + std::string(4 - c.bytes.size(), ' ')}, c.language));
    const std::string text = line(0, 1);
    std::u32string shown;
    for (const char code : text) shown += char_table().char_of(static_cast<uint8_t>(code));
    EXPECT_EQ(shown, c.shown);
  }
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TRAWLEX_SOURCE_DIR) + "/tests/fixtures/interop/" + name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The public samples, field by field: what they store, dates shown as
// MM/DD/YY.
TEST_F(DbfReader, PublicSamplesShowTheirFields) {
  struct Sample {
    const char* file;
    std::vector<std::vector<std::string>> rows;  // the heading, then the records
    std::vector<int> lengths;
  };
  const Sample samples[] = {
      {"dbf/wps-write.dbf",
       {{"N1", "N2", "N3", "N4"},
        {"TRUE", "FALSE", "", "sheetjs"},
        {"foo", "bar", "41689", "0.3"},
        {"baz", "", "qux", ""}},
       {8, 8, 8, 8}},
      {"dbf2/dbase2-dbase_02.dbf",
       {{"EMP", "LAST", "FIRST", "ADDR", "CITY", "ZIP:CODE", "PHONE", "SSN", "HIREDATE", "TERMDATE",
         "CLA", "DEP", "PAYRATE", "START:PA"},
        {"  2", "Stegman", "Joe", "4421 W 166th ST", "LAWNDALE", "90260-", "370-4846",
         "257-89-9632", "07/31/82", "  /  /", "TEC", "TCH", "   6.000", "   6.000"},
        {"  3", "Hemeryick", "Beth", "", "", "     -", "   -", "   -  -", "10/12/82", "", "SEC",
         "PM", "   5.000", "   5.000"}},
       {3, 10, 10, 20, 15, 10, 9, 11, 8, 8, 3, 3, 8, 8}},
      {"dbf/gps-dbase_03.dbf",
       {{"Point_ID", "Type", "Shape", "Circular_D", "Non_circul", "Flow_prese", "Condition",
         "Comments", "Date_Vis"},
        {"0507121", "CMP", "circular", "12", "", "no", "Good", "", "07/12/05"}},
       {}},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.file);
    open(fixture(sample.file));
    for (size_t l = 0; l < sample.rows.size(); ++l) {
      const std::string text = line(0, static_cast<int>(l));
      size_t at = 0;
      for (size_t k = 0; k < sample.rows[l].size(); ++k) {
        // Each field's column: its length + 1, from the column markers.
        const ColumnSpan span = column_at(report_file(), static_cast<int>(at));
        ASSERT_TRUE(span.found);
        if (!sample.lengths.empty()) {
          EXPECT_EQ(span.end - span.start, sample.lengths[k]) << "field " << k + 1;
        }
        std::string cell = text.substr(at, static_cast<size_t>(span.end - span.start + 1));
        cell.erase(cell.find_last_not_of(' ') + 1);
        EXPECT_EQ(cell, sample.rows[l][k]) << "line " << l + 1 << " field " << k + 1;
        at = static_cast<size_t>(span.end + 1);
      }
    }
  }
  // gps-dbase_03: 14 records after the heading; the dBASE II sample counts 9,
  // whatever old records lie after its end mark.
  open(fixture("dbf/gps-dbase_03.dbf"));
  EXPECT_EQ(report_file().page.lines, 15);
  open(fixture("dbf2/dbase2-dbase_02.dbf"));
  EXPECT_EQ(report_file().page.lines, 10);
}

}  // namespace
