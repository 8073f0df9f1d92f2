/*
 * Checks how a CSV line is split into fields and how those fields are laid out in columns. The
 * split cases turn each field into a tagged string and compare the result with the expected text.
 * The layout cases let csv_count_widths gather column widths over some lines, then hand the same
 * array to csv_layout_line, so counting has to come before layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/csv.hpp"

namespace {

// Tags each field q or u by its quoted flag and adds brackets, so that empty fields still show:
// ",," gives u[]u[]u[].
std::string fields_of(std::string_view line, char delimiter = ',') {
  std::string out;
  csv_split_fields(line, delimiter, [&](int, const CsvField& f) {
    out += f.quoted ? "q[" : "u[";
    f.each([&](char c) { out += c; });
    out += "]";
  });
  return out;
}

TEST(CsvSplit, Fields) {
  struct Case {
    const char* label;
    const char* line;
    const char* fields;
  } const cases[] = {
      {"quoted delimiter", "a,\"b,c\",12\n", "u[a]q[b,c]u[12]"},
      {"quote inside a field is text", "ab\"c\n", "u[ab\"c]"},
      {"doubled quote is one quote", "\"a\"\"b\"\n", "q[a\"b]"},
      {"doubled quote before a delimiter", "\"x\"\",y\",2\n", "q[x\",y]u[2]"},
      {"doubled quotes at the ends", "\"\"\"hi\"\"\"\n", "q[\"hi\"]"},
      {"doubled other quote", "'it''s'\n", "q[it's]"},
      {"doubled quote outside quotes is text", "a\"\"b\n", "u[a\"\"b]"},
      {"last line without line feed", "x,y", "u[x]u[y]"},
      {"carriage return is not text", "x,y\r\n", "u[x]u[y]"},
      {"single quotes", "'it,s',2\n", "q[it,s]u[2]"},
      {"other quote inside", "\"it's\"\n", "q[it's]"},
      {"empty fields", ",,\n", "u[]u[]u[]"},
      {"empty quoted field", "\"\",x\n", "q[]u[x]"},
      {"unclosed quote runs to the end", "\"a,b\n", "q[a,b]"},
      {"quote then text after it", "\"ab\"cd,e\n", "q[ab\"cd,e]"},
      {"empty line", "\n", "u[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields_of(c.line), c.fields) << c.label;
  EXPECT_EQ(fields_of("a;\"b;c\"\n", ';'), "u[a]q[b;c]");
}

TEST(CsvLayout, WidthsAndJustification) {
  uint16_t widths[kCsvMaxFields] = {};
  widths[0] = 0x8000;  // a marker bit survives the counting
  csv_count_widths("1,22\n", ',', widths);
  // A width is the longest text so far plus one blank: 1 then 333 gives 3 + 1 = 4, while 22 then 4
  // stays at 2 + 1 = 3.
  csv_count_widths("333,4\n", ',', widths);
  EXPECT_EQ(widths[0], 0x8000 | 4);
  EXPECT_EQ(widths[1], 3);
  char out[64];
  // Unquoted fields are right-justified before their blank: in width 3, the 4 becomes " 4 ".
  int n = csv_layout_line("333,4\n", ',', widths, kCsvMaxFields, out, sizeof out);
  EXPECT_EQ(std::string(out, n), "333  4 ");
  n = csv_layout_line("\"a\",\"b\"\n", ',', widths, kCsvMaxFields, out, sizeof out);
  EXPECT_EQ(std::string(out, n), "a   b  ") << "quoted fields are left-justified";
  n = csv_layout_line("12345,x\n", ',', widths, kCsvMaxFields, out, sizeof out);
  EXPECT_EQ(std::string(out, n), "12345  x ") << "a longer text is written whole";
  n = csv_layout_line("333,4\n", ',', widths, kCsvMaxFields, out, 5);
  EXPECT_EQ(std::string(out, n), "333  ") << "cut at the space left";
}

// A cell with quotes, as the writer writes it, reads back as it was and is
// counted at its own length.
TEST(CsvLayout, DoubledQuotesReadBackAsWritten) {
  uint16_t widths[kCsvMaxFields] = {};
  const char* line = "\"He said \"\"hi\"\"\",12\r\n";
  csv_count_widths(line, ',', widths);
  // 12 characters, each doubled quote counting once and the enclosing pair not at all, plus one
  // blank.
  EXPECT_EQ(widths[0], 13);
  char out[64];
  const int n = csv_layout_line(line, ',', widths, kCsvMaxFields, out, sizeof out);
  EXPECT_EQ(std::string(out, n), "He said \"hi\" 12 ");
}

}  // namespace
