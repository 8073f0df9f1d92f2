// The worksheet writer, record by record.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/wks.hpp"
#include "screen/keyboard.hpp"
#include "support/charset.hpp"
#include "tests/formats/binary_bytes.hpp"
#include "tests/formats/output_fixture.hpp"

namespace {

using binary_bytes::u16;

// Runs the worksheet writer on cells put into the grid and checks the bytes it produces, one
// record at a time. put_row() fills the grid, region() makes the request from the last column and
// row, and write() hands back the result code and the bytes. records() then cuts those into opcode
// and body, and the tests pick records by their position, so an added or dropped record shifts the
// checks after it.
struct Rec {
  int opcode;
  std::string body;
};

// The lowest byte comes first, so the loop starts at the eighth. Without the cast a byte above 127
// could spread its sign over the bits already gathered.
double real_at(const std::string& s, size_t at) {
  uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = bits << 8 | static_cast<uint8_t>(s[at + k]);
  return std::bit_cast<double>(bits);
}

// A record is a 16-bit opcode, a 16-bit body length and the body. A length that runs past the end
// moves `at` beyond the size, and one to three stray bytes leave it short; both fail the check
// after the loop.
std::vector<Rec> records(const std::string& bytes) {
  std::vector<Rec> out;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const int length = u16(bytes, at + 2);
    out.push_back({u16(bytes, at), bytes.substr(at + 4, static_cast<size_t>(length))});
    at += 4 + static_cast<size_t>(length);
  }
  EXPECT_EQ(at, bytes.size()) << "the file ends where its last record does";
  return out;
}

class WksWriter : public OutputFixture {};

TEST_F(WksWriter, VersionFromTheExtension) {
  const struct {
    const char* name;
    int version;
  } cases[] = {
      {"DATA.WK1", 0x0406},    {"data.wr1", 0x0406},
      {"x.WRK", 0x0405},       {"DATA", 0x0404},
      {"data.wks", 0x0404},    {"a.b/data", 0x0404},
      {"a/t.wk1.bak", 0x0406}, {"/tmp/x.wk1/data.wrk", 0x0405},
  };
  for (const auto& c : cases) EXPECT_EQ(wks_version_for_name(c.name), c.version) << c.name;
}

TEST_F(WksWriter, NumbersLabelsAndWidths) {
  put_row(0, {"12%", "1,234.50", "abc"}, {5, 10, 7});
  put_row(1, {"", "\"007\"", "-3.5E+2"}, {});
  OutputRequest request = region(2, 1);
  request.name = "DATA.WK1";
  std::string bytes;
  ASSERT_EQ(write(wks_write, request, &bytes), kWriteDone);
  const std::vector<Rec> r = records(bytes);
  // Version and range, three widths with three cells, two cells of row 1, and the end: 2 + 6 + 2 +
  // 1.
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(r[0].opcode, 0);
  EXPECT_EQ(u16(r[0].body, 0), 0x0406);
  // The range of the cells: columns 0-2, rows 0-1.
  EXPECT_EQ(r[1].opcode, 6);
  EXPECT_EQ(r[1].body, std::string("\0\0\0\0\2\0\1\0", 8));
  // Row 0: each cell after its column's width.
  EXPECT_EQ(r[2].opcode, 8);
  EXPECT_EQ(r[2].body, std::string("\0\0\5", 3));
  EXPECT_EQ(r[3].opcode, 14);
  EXPECT_EQ(static_cast<uint8_t>(r[3].body[0]), 0xB0) << "percent, no decimals";
  // The value starts at byte 5, after the format byte and the two-byte column and row.
  EXPECT_DOUBLE_EQ(real_at(r[3].body, 5), 0.12);
  // The escapes are octal: "\12" is the width 10.
  EXPECT_EQ(r[4].body, std::string("\1\0\12", 3));
  EXPECT_EQ(static_cast<uint8_t>(r[5].body[0]), 0xC2) << "comma, 2 decimals";
  EXPECT_DOUBLE_EQ(real_at(r[5].body, 5), 1234.5);
  EXPECT_EQ(r[6].opcode, 8);
  EXPECT_EQ(r[7].opcode, 15);
  EXPECT_EQ(r[7].body, std::string("\xF5\2\0\0\0'abc\0", 10));
  // Row 1: no record for the empty cell; a quoted number is a label.
  EXPECT_EQ(r[8].opcode, 15);
  EXPECT_EQ(r[8].body, std::string("\xF5\1\0\1\0'007\0", 10));
  EXPECT_EQ(r[9].opcode, 14);
  EXPECT_EQ(static_cast<uint8_t>(r[9].body[0]), 0x91) << "scientific, 1 decimal";
  EXPECT_DOUBLE_EQ(real_at(r[9].body, 5), -350);
  EXPECT_EQ(r[10].opcode, 1);
  EXPECT_EQ(r[10].body, "");
}

// Labels carry their text in the code page the spreadsheet programs read:
// 850 in WKS, 437 in WK1 (which has no Ø: it is written as "?", and the
// user told).
TEST_F(WksWriter, LabelTextInTheFilesCodePage) {
  CharTable& table = char_table();
  std::string cell;
  for (char32_t ch : {U'J', U'é', U' ', U'Ø', U'r'}) cell += static_cast<char>(table.code_for(ch));
  put_row(0, {cell}, {9});
  for (const auto& [name, text] :
       {std::pair<const char*, std::string>{"a.wks", "J\x82 \x9Dr"}, {"a.wk1", "J\x82 ?r"}}) {
    OutputRequest request = region(0, 0);
    request.name = name;
    std::string bytes;
    // Queued before the write because the notice comes up during it, and just for the name whose
    // text has a "?", so that no key is left over.
    if (text.find('?') != std::string::npos) input_inject("\r", 1);  // answers the notice
    ASSERT_EQ(write(wks_write, request, &bytes), kWriteDone);
    const std::vector<Rec> r = records(bytes);
    ASSERT_GE(r.size(), 5u);
    // Six bytes come before the text: format, column, row and the prefix character.
    EXPECT_EQ(r[3].body.substr(6, text.size()), text) << name;
  }
}

// The version and range records take 6 + 12 = 18 bytes, so 3 stops inside the first record and 20
// inside the width record after them.
TEST_F(WksWriter, FullDiskStopsTheWrite) {
  put_row(0, {"1", "2"}, {9, 9});
  for (long allowed : {0L, 3L, 20L, 40L}) {
    output_test_fail_after(allowed);
    std::string bytes;
    EXPECT_EQ(write(wks_write, region(1, 0), &bytes), kWriteDiskFull) << allowed;
    EXPECT_LE(bytes.size(), static_cast<size_t>(allowed));
  }
}

}  // namespace
