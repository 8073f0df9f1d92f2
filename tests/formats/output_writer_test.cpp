#include <fcntl.h>

#include <algorithm>

#include "formats/csv.hpp"
#include "formats/dif.hpp"
#include "formats/flat.hpp"
#include "formats/format_table.hpp"
#include "formats/sylk.hpp"
#include "support/charset.hpp"
#include "tests/formats/output_fixture.hpp"

namespace {

TEST(CellCleaning, TrimUnquoteAndIsQuoted) {
  struct Case {
    const char* text;
    const char* trimmed;
    const char* unquoted;
    bool quoted;
  } const cases[] = {
      {"  abc  ", "abc", "abc", false}, {" \"q\" ", "\"q\"", "q", true},
      {"\"\"", "\"\"", "", true},       {"\"", "\"", "\"", false},  // a lone quote is text
      {"\"a", "\"a", "\"a", false},     {"   ", "", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_blanks(c.text), c.trimmed) << c.text;
    EXPECT_EQ(unquote(c.text), c.unquoted) << c.text;
    EXPECT_EQ(is_quoted(c.text), c.quoted) << c.text;
  }
}

using Writers = OutputFixture;

TEST_F(Writers, FlatPadsEveryColumnButTheLast) {
  put_row(0, {"ab", "xyz"}, {5, 3});
  put_row(1, {"\"q\"", "", ""}, {5, 3});
  put_row(2, {"toolong", "z"}, {5, 3});
  std::string bytes;
  ASSERT_EQ(write(flat_write, region(1, 2), &bytes), kWriteDone);
  EXPECT_EQ(bytes, "ab   xyz\r\nq    \r\ntoolongz\r\n");
}

TEST_F(Writers, FixedLengthCutsAndFillsRecords) {
  put_row(0, {"ab", "xyz"}, {5, 3});
  put_row(1, {"", "\" p \""}, {5, 3});
  std::string bytes;
  OutputRequest r = region(1, 1);
  r.record_length = 6;
  ASSERT_EQ(write(fixed_write, r, &bytes), kWriteDone);
  EXPECT_EQ(bytes, "ab   x      ") << "no line ends; fields cut at the record end";
  r.record_length = 11;
  ASSERT_EQ(write(fixed_write, r, &bytes), kWriteDone);
  EXPECT_EQ(bytes,
            "ab   xyz   "
            "      p    ");
}

TEST_F(Writers, CsvQuotesEverythingButPlainNumbers) {
  put_row(0, {"12.5", "abc", "", "He said \"hi\"", "1,234", "  -7  ", "\"12.5\""}, {});
  std::string bytes;
  ASSERT_EQ(write(csv_write, region(6, 0), &bytes), kWriteDone);
  EXPECT_EQ(bytes, "12.5,\"abc\",\"\",\"He said \"\"hi\"\"\",\"1,234\",-7,\"12.5\"\r\n");
}

TEST_F(Writers, CsvQuotesANumberHoldingTheDelimiter) {
  put_row(0, {"12.5", "3"}, {});
  std::string bytes;
  OutputRequest r = region(1, 0);
  r.delimiter = '.';
  ASSERT_EQ(write(csv_write, r, &bytes), kWriteDone);
  EXPECT_EQ(bytes, "\"12.5\".3\r\n");
}

// A file ends where its last record ends: nothing follows it (no DOS 0x1A,
// which Linux tools read as data). Every format with a writer has its row
// here; one that gains a writer without a row fails.
TEST_F(Writers, EveryWriterEndsWithItsLastRecord) {
  put_row(0, {"first", "1"}, {6, 3});
  put_row(1, {"last", "2.5"}, {6, 3});
  struct Ending {
    ReportFormat format;
    std::string last_record;
  } const endings[] = {
      {ReportFormat::Flat, "last  2.5\r\n"},
      {ReportFormat::Fixed, "last  2.5"},
      {ReportFormat::Csv, "\"last\",2.5\r\n"},
      {ReportFormat::Dif, "\r\n-1,0\r\nEOD\r\n"},
      {ReportFormat::Sylk, ";K2.5\r\nE\r\n"},
      // A worksheet ends with its EOF record; a dBASE table with its last
      // record and the end-of-file byte the format has after it.
      {ReportFormat::Wks, std::string("\x01\x00\x00\x00", 4)},
      {ReportFormat::Dbf, " last  2.5\x1A"},
  };
  OutputRequest r = region(1, 1);
  r.record_length = 9;
  for (const FormatRow& row : kFormatTable) {
    if (row.writer == nullptr) continue;
    SCOPED_TRACE(row.name);
    const auto e = std::find_if(std::begin(endings), std::end(endings),
                                [&](const Ending& x) { return x.format == row.code; });
    ASSERT_NE(e, std::end(endings)) << "a writer without its row in this table";
    r.format = row.code;
    std::string bytes;
    ASSERT_EQ(write(row.writer, r, &bytes), kWriteDone);
    ASSERT_GE(bytes.size(), e->last_record.size());
    EXPECT_EQ(bytes.substr(bytes.size() - e->last_record.size()), e->last_record);
  }
}

// Cells hold codes of the run's table; the text writers write them in
// UTF-8 and count widths, padding and the record length in characters.
TEST_F(Writers, TextWritersWriteUtf8AndPadByCharacters) {
  const auto t = [](const char* utf8) { return utf8_to_text(utf8, CodePage::Cp437); };
  put_row(0, {t("Jos\xc3\xa9"), t("\xe2\x82\xac 12,50")}, {6, 8});
  put_row(1, {t("\xc5\xa0t\xc4\x9bp\xc3\xa1n"), t("\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd")}, {6, 8});
  std::string bytes;
  ASSERT_EQ(write(flat_write, region(1, 1), &bytes), kWriteDone);
  EXPECT_EQ(bytes,
            "Jos\xc3\xa9  \xe2\x82\xac 12,50\r\n"
            "\xc5\xa0t\xc4\x9bp\xc3\xa1n\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\r\n");

  OutputRequest r = region(1, 1);
  r.record_length = 10;
  ASSERT_EQ(write(fixed_write, r, &bytes), kWriteDone);
  EXPECT_EQ(bytes,
            "Jos\xc3\xa9  \xe2\x82\xac 12"
            "\xc5\xa0t\xc4\x9bp\xc3\xa1n\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd")
      << "ten characters a record";

  r.delimiter = static_cast<char>(char_table().code_for(U'\u00a7'));  // a delimiter of codes too
  ASSERT_EQ(write(csv_write, r, &bytes), kWriteDone);
  EXPECT_EQ(bytes,
            "\"Jos\xc3\xa9\"\xc2\xa7\"\xe2\x82\xac 12,50\"\r\n"
            "\"\xc5\xa0t\xc4\x9bp\xc3\xa1n\"\xc2\xa7\"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\"\r\n");
}

// A write that comes up short stops the writer at once with "disk full",
// wherever it happens; what reached the file is a prefix of the full output.
TEST_F(Writers, ShortWriteAnywhereStopsWithDiskFull) {
  for (int row = 0; row < 40; ++row) {
    put_row(row, {"name " + std::to_string(row), std::to_string(row * 3) + ".25"}, {12, 8});
  }
  struct W {
    const char* name;
    OutputWriter writer;
  } const writers[] = {{"flat", flat_write},
                       {"fixed", fixed_write},
                       {"csv", csv_write},
                       {"dif", dif_write},
                       {"sylk", sylk_write}};
  for (const W& w : writers) {
    OutputRequest r = region(1, 39);
    r.record_length = 20;
    std::string full;
    ASSERT_EQ(write(w.writer, r, &full), kWriteDone) << w.name;
    ASSERT_FALSE(full.empty()) << w.name;
    for (long limit = 0; limit < static_cast<long>(full.size()); limit += 97) {
      output_test_fail_after(limit);
      std::string partial;
      EXPECT_EQ(write(w.writer, r, &partial), kWriteDiskFull) << w.name << " limit " << limit;
      EXPECT_EQ(partial, full.substr(0, partial.size())) << w.name << " limit " << limit;
      EXPECT_LT(partial.size(), full.size()) << w.name << " limit " << limit;
    }
    output_test_fail_after(static_cast<long>(full.size()));
    std::string exact;
    EXPECT_EQ(write(w.writer, r, &exact), kWriteDone) << w.name;
    EXPECT_EQ(exact, full) << w.name;
    output_test_fail_after(-1);
  }
}

}  // namespace
