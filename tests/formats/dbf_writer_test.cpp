// The dBASE writer: the header and records of a new table, made from the
// region, and records appended to or put in place of a table's own.

#include <ctime>
#include <string>
#include <vector>

#include "formats/dbf.hpp"
#include "tests/formats/binary_bytes.hpp"
#include "tests/formats/output_fixture.hpp"

namespace {

using binary_bytes::u16;
using binary_bytes::u32;

class DbfWriter : public OutputFixture {
 protected:
  // The last column and row are zero-based and inclusive, so table(3, 'c', 3, 2) asks for four
  // fields and three records. The tests use mode 'c' for a new table, 'a' to append and 'r' to
  // replace.
  static OutputRequest table(int version, char mode, int last_column, int last_row) {
    OutputRequest r = region(last_column, last_row);
    r.name = "out.dbf";
    r.format = ReportFormat::Dbf;
    r.dbase_version = version;
    r.dbase_mode = mode;
    return r;
  }
  // The records of a dBASE III table, each without its flag.
  static std::vector<std::string> records(const std::string& bytes) {
    std::vector<std::string> out;
    const size_t first = static_cast<size_t>(u16(bytes, 8));
    const size_t length = static_cast<size_t>(u16(bytes, 10));
    // Finds the records through the header alone: the count at offset 4, the header length at 8,
    // the record length at 10. With a header of 162 and records of 28, the first flag is at 162
    // and its 27 bytes of text start at 163.
    for (long k = 0; k < u32(bytes, 4); ++k)
      out.push_back(bytes.substr(first + k * length + 1, length - 1));
    return out;
  }
};

TEST_F(DbfWriter, NewTableFieldsFromTheRegion) {
  put_row(0, {"Smith", "12.50", "03/15/94", "t"}, {10, 8, 9, 4});
  put_row(1, {"Jones", "3.125", "01/01/05", "?"}, {});
  // Empty cells do not decide a field's type: the first two columns stay C and N, and their places
  // in this record are blanks.
  put_row(2, {"", "", "12/31/1949", "N"}, {});
  std::string bytes;
  ASSERT_EQ(write(dbf_write, table(3, 'c', 3, 2), &bytes), kWriteDone);
  // The header is 32 bytes, 32 for each of 4 fields and 2 closing bytes, 162 in all; 3 records of
  // 28 and the end mark bring the file to 247.
  ASSERT_EQ(bytes.size(), 32u * 4 + 34 + 3 * (1 + 10 + 8 + 8 + 1) + 1);
  EXPECT_EQ(bytes[0], 3);
  // tm_year counts from 1900 and tm_mon from 0, so the year byte is compared as it is and the
  // month needs 1 added.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  EXPECT_EQ(bytes[1], tm.tm_year) << "updated today";
  EXPECT_EQ(bytes[2], tm.tm_mon + 1);
  EXPECT_EQ(u32(bytes, 4), 3);
  EXPECT_EQ(u16(bytes, 8), 32 * 4 + 34);
  EXPECT_EQ(u16(bytes, 10), 28);
  EXPECT_EQ(bytes[29], 0x02) << "the language driver of code page 850";
  struct Expected {
    const char* name;
    char type;
    int length;
    int decimals;
  };
  // Decimals are the most of any row; logicals are 1 long and dates 8.
  const Expected fields[] = {{"FIELD001", 'C', 10, 0},
                             {"FIELD002", 'N', 8, 3},
                             {"FIELD003", 'D', 8, 0},
                             {"FIELD004", 'L', 1, 0}};
  for (int k = 0; k < 4; ++k) {
    const std::string d = bytes.substr(32 + 32 * k, 32);
    EXPECT_EQ(d.substr(0, 11), std::string(fields[k].name) + std::string(3, '\0'));
    EXPECT_EQ(d[11], fields[k].type) << k;
    EXPECT_EQ(d[16], fields[k].length) << k;
    EXPECT_EQ(d[17], fields[k].decimals) << k;
  }
  // The length is given because a literal with a NUL in it would otherwise end at the "\r".
  EXPECT_EQ(bytes.substr(32 * 5, 2), std::string("\r\0", 2));
  // Two-digit years from 00 to 29 are this century's; logicals in capitals.
  EXPECT_EQ(records(bytes),
            (std::vector<std::string>{"Smith     12.50   19940315T", "Jones     3.125   20050101?",
                                      "                  19491231N"}));
  EXPECT_EQ(bytes.back(), '\x1a');
}

TEST_F(DbfWriter, AFieldWhoseCellsDifferIsText) {
  // Alone, this row would suit a number, a logical and a date; the next row rules each out. As
  // text, the date keeps its slashes instead of becoming 19940315.
  put_row(0, {"5", "T", "03/15/94"}, {6, 6, 8});
  put_row(1, {"abc", "maybe", "soon"}, {});
  std::string bytes;
  ASSERT_EQ(write(dbf_write, table(3, 'c', 2, 1), &bytes), kWriteDone);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bytes[32 + 32 * k + 11], 'C') << k;
  EXPECT_EQ(records(bytes),
            (std::vector<std::string>{"5     T     03/15/94", "abc   maybe soon    "}));
}

TEST_F(DbfWriter, DbaseTwoHeader) {
  put_row(0, {"Smith", "12.5"}, {6, 5});
  put_row(1, {"Jones", "7"}, {});
  std::string bytes;
  ASSERT_EQ(write(dbf_write, table(2, 'c', 1, 1), &bytes), kWriteDone);
  // Records start at offset 521 although only two fields are used, as the dBASE II header has a
  // fixed size: 8 bytes, 32 slots of 16 and one more byte. Each record is 1 + 6 + 5 = 12 bytes.
  ASSERT_EQ(bytes.size(), 521u + 2 * 12 + 1);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(u16(bytes, 1), 2);
  EXPECT_EQ(u16(bytes, 6), 12);
  EXPECT_EQ(bytes.substr(8, 11), std::string("FIELD001\0\0\0", 11));
  EXPECT_EQ(bytes[8 + 11], 'C');
  EXPECT_EQ(bytes[8 + 12], 6);
  EXPECT_EQ(bytes[24 + 11], 'N');
  EXPECT_EQ(bytes[24 + 15], 1) << "decimals";
  EXPECT_EQ(bytes[40], '\r') << "the end mark after the last field";
  EXPECT_EQ(bytes.substr(521), " Smith 12.5  Jones 7    \x1a");
}

TEST_F(DbfWriter, AppendAndReplaceKeepTheFields) {
  std::vector<std::string> names;
  for (int r = 0; r < 10; ++r) put_row(r, {"name" + std::to_string(r), std::to_string(r)}, {8, 4});
  std::string bytes;
  ASSERT_EQ(write(dbf_write, table(3, 'c', 1, 9), &bytes), kWriteDone);
  const std::string header = bytes.substr(32, 64);

  ASSERT_TRUE(grid_clear_all(grid_));
  // These columns are 3 wide, yet the appended records must still fill the table's own fields of 8
  // and 4. The numbers field was made from whole numbers, so 1.25 is stored as 1.
  for (int r = 0; r < 3; ++r) put_row(r, {"new" + std::to_string(r), "1.25"}, {3, 3});
  ASSERT_EQ(write_existing(dbf_write, table(3, 'a', 1, 2), &bytes), kWriteDone);
  EXPECT_EQ(u32(bytes, 4), 13);
  EXPECT_EQ(bytes.substr(32, 64), header) << "the fields stay as they were";
  std::vector<std::string> r = records(bytes);
  ASSERT_EQ(r.size(), 13u);
  EXPECT_EQ(r[0], "name0   0   ");
  EXPECT_EQ(r[12], "new2    1   ") << "rounded to the field's decimals";
  // 98 bytes of header, 13 records of 13 and a single end mark: a mark left between the old and
  // new records would make the file one byte longer.
  EXPECT_EQ(bytes.size(), 32u * 2 + 34 + 13 * 13 + 1);
  EXPECT_EQ(bytes.back(), '\x1a');

  ASSERT_EQ(write_existing(dbf_write, table(3, 'r', 1, 2), &bytes), kWriteDone);
  EXPECT_EQ(u32(bytes, 4), 3);
  EXPECT_EQ(bytes.substr(32, 64), header);
  EXPECT_EQ(records(bytes)[0], "new0    1   ");
  EXPECT_EQ(bytes.size(), 32u * 2 + 34 + 3 * 13 + 1) << "nothing of the old records stays";
}

TEST_F(DbfWriter, FullDiskStopsTheWrite) {
  // The file is 98 bytes of header, one record of 9 and the end mark. The limits stop the write at
  // once, inside the header, inside the record, and at the final return to the header.
  put_row(0, {"a", "1"}, {4, 4});
  // 108 bytes: all but the header's count and date, written last.
  for (long allowed : {0L, 10L, 100L, 108L}) {
    output_test_fail_after(allowed);
    std::string bytes;
    EXPECT_EQ(write(dbf_write, table(3, 'c', 1, 0), &bytes), kWriteDiskFull) << allowed;
    EXPECT_LE(bytes.size(), static_cast<size_t>(allowed));
  }
}

}  // namespace
