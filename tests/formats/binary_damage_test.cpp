// Damaged worksheets and tables opened by the program: each gets its
// message, and every cell before the damage shows (the sanitizer build runs
// the same files).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "tests/formats/binary_bytes.hpp"
#include "tests/harness/harness.hpp"

namespace {

using binary_bytes::record;
using binary_bytes::word;

using ::testing::HasSubstr;
using ::testing::Not;

// The label body is a format byte, column, row, then an apostrophe, the text and a closing NUL.
// The NUL is added as a one-character string because a "\0" literal would append nothing.
std::string quoted_label(int column, int row, const std::string& text) {
  return record(15, "\xF5" + word(column) + word(row) + "'" + text + std::string(1, '\0'));
}
// Comes out as the bytes 00 00 02 00 04 04: opcode 0, body length 2, then the body word.
const std::string kBof = record(0, word(0x0404));
const std::string kEof = record(1, "");

// A dBASE III table of C fields of length 4 holding `records`, its header
// counting `count` of them.
std::string table(int fields, const std::vector<std::string>& records, long count,
                  char type = 'C') {
  // Starts zeroed, so header bytes not set below stay 0.
  std::string h(32, '\0');
  h[0] = 3;
  // The count goes in as given, low byte first, and is not checked against `records`; that lets a
  // case claim 5 records while holding fewer.
  for (int k = 0; k < 4; ++k) h[4 + k] = static_cast<char>((count >> (8 * k)) & 0xFF);
  // 32 bytes of header, 32 for each field and 1 for the closing '\r': two fields give 97.
  const std::string length = word(32 * fields + 33);
  h.replace(8, 2, length);
  // One flag byte plus 4 bytes a field, so two fields make records of 9 bytes.
  h.replace(10, 2, word(1 + 4 * fields));
  for (int f = 0; f < fields; ++f) {
    std::string d(32, '\0');
    d.replace(0, 2, "F" + std::string(1, static_cast<char>('A' + f % 26)));
    // `type` reaches the second field only; a table of one field ignores it.
    d[11] = f == 1 ? type : 'C';
    d[16] = 4;
    h += d;
  }
  h += '\r';
  // The leading space is the flag byte of a record that is not deleted. Record texts are not
  // padded, so "cc" yields 3 bytes of a 9-byte record, a cut in its middle.
  for (const std::string& r : records) h += " " + r;
  return h;
}

// The bytes are written to a file named "t", which is why the expected messages speak of t.
struct Damage {
  const char* label;
  const char* option;
  std::string bytes;
  std::string message;             // on standard error; "" for none
  std::vector<std::string> shown;  // report rows 2.. that must show, in order
};

TEST(BinaryDamage, EachGetsItsMessageAndTheCellsBeforeIt) {
  const std::string two_cells = quoted_label(0, 0, "first") + quoted_label(0, 1, "second");
  const Damage cases[] = {
      {"not a worksheet", "-wks", "ITEM   QTY\r\nA       1\r\n", "t is not a valid WKS file", {}},
      {"a worksheet cut in a header",
       "-wks",
       kBof + two_cells + "\x0E",
       "Part of WKS file t is missing",
       {"first", "second"}},
      {"a record longer than the file",
       "-wks",
       kBof + two_cells + word(14) + word(13) + "\x02\0",
       "Part of WKS file t is missing",
       {"first", "second"}},
      {"a worksheet without its end",
       "-wks",
       kBof + two_cells,
       "Part of WKS file t is missing",
       {"first", "second"}},
      {"a long record skipped",
       "-wks",
       kBof + record(0x5448, std::string(3000, 'x')) + two_cells + kEof,
       "",
       {"first", "second"}},
      {"not a table", "-dbf", "ITEM   QTY\r\nA       1\r\n", "t is not a valid DBF file", {}},
      {"more records counted than the file holds",
       "-dbf",
       table(2, {"aaaa1111", "bbbb2222", "cc"}, 5),
       "Part of DBF file t is missing",
       {"FA   FB", "aaaa 1111", "bbbb 2222"}},
      {"129 fields", "-dbf", table(129, {}, 0), "t is not a valid DBF file", {}},
      {"a header cut in its fields",
       "-dbf",
       table(3, {}, 0).substr(0, 70),
       "t is not a valid DBF file",
       {}},
      {"a record length of 0",
       "-dbf",
       table(1, {}, 0).replace(10, 2, word(0)),
       "t is not a valid DBF file",
       {}},
      {"a memo field",
       "-dbf",
       table(2, {"text   7"}, 1, 'M'),
       "Memo fields of t show their block numbers",
       {"FA   FB", "text    7"}},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.write("t", c.bytes);
    TrawlexRun run;
    run.cwd = dir.path();
    run.args = {c.option, "t"};
    run.keys = "<Esc>";  // acknowledges the message
    const TrawlexResult r = run_trawlex(run);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    // Status 3 is the ending when the keys run out, here after the single <Esc>.
    EXPECT_EQ(r.status, 3) << r.stderr_text;
    if (c.message.empty()) {
      // Alerts reach standard error with this prefix, so its absence means that none was raised.
      EXPECT_THAT(r.stderr_text, Not(HasSubstr("trawlex:")));
    } else {
      EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: " + c.message));
    }
    for (size_t k = 0; k < c.shown.size(); ++k) {
      EXPECT_THAT(r.line(2 + static_cast<int>(k)), HasSubstr(c.shown[k])) << "row " << 2 + k;
    }
    EXPECT_EQ(dir.read("t"), c.bytes) << "the file is only read";
  }
}

}  // namespace
