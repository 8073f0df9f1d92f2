// The formatter: conversions, justification, sink calls and the buffer front end.

#include "support/format.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fmt_table.hpp"

namespace {

// Runs formats with known arguments through the formatter and compares the exact text that comes
// out. The conversion tests hand rows to check_fmt_table, which renders through fmt_vprint into a
// 512-byte buffer and builds a string from the returned count, so NULs in a result take part in
// the comparison. The last two tests go round the table: one calls fmt_print to watch the size
// limit, the other calls fmt_engine to record the pieces a sink receives.
TEST(FmtPrint, IntegersAndJustification) {
  // The character right after + or - is the fill, and the digits after it are the width: in
  // "%+*6i" the fill is * and the width 6. An n in place of digits takes its value from the
  // arguments ahead of the converted one. Wrapping keeps the low bits, so 70000 becomes 70000 -
  // 65536 = 4464.
  check_fmt_table({
      {"%+02u pads with zeros", "%+02u", {7}, "07"},
      {"%+02u never cuts", "%+02u", {123}, "123"},
      {"left-justified negative", "%- 4i", {-5}, "-5  "},
      {"fill goes outside the sign", "%+03i", {-5}, "0-5"},
      {"no flag: blank fill on the left", "%5i", {42}, "   42"},
      {"width n taken from the arguments", "%+ ni|", {6, 42}, "    42|"},
      {"negative width from n adds nothing", "%ni", {-4, 42}, "42"},
      {"any fill character", "%+*6i", {12}, "****12"},
      {"zero is 0", "%i", {0}, "0"},
      {"16-bit conversions wrap", "%i", {70000}, "4464"},
      {"%s and %c are numbers too", "%s %c", {-300, 65}, "-300 65"},
      {"%l is 32-bit signed", "%l", {-100000}, "-100000"},
      {"%l wraps at 32 bits", "%l", {int64_t{0x100000005}}, "5"},
      {"hexadecimal, lowercase", "%hi", {255}, "ff"},
      {"hexadecimal of a negative word", "%hi", {-1}, "ffff"},
      {"octal", "%oi", {8}, "10"},
      {"unsigned of -1", "%ui", {-1}, "65535"},
      {"unsigned long", "%ul", {-1}, "4294967295"},
      {"hex long", "%hl", {0x12345678}, "12345678"},
      {"modifier alone is a conversion", "%+02u-%p", {5, "x"}, "05-x"},
      {"modifier alone at the end", "[%h]", {255}, "[ff]"},
      {"precision ignored by integers", "%.3i", {12345}, "12345"},
      {"missing argument is 0", "%i", {}, "0"},
      {"a real given to %i is 0", "%i", {2.5}, "0"},
  });
}

TEST(FmtPrint, LiteralsAndUnknownConversions) {
  // In "%+.3q" the point follows the +, so it is the fill and not the start of a precision; 3 is
  // the width, which gives "..q".
  check_fmt_table({
      {"percent after a number", "%i%%", {42}, "42%"},
      {"two percent signs", "%%", {}, "%"},
      {"unknown conversion is the character", "%q%y", {}, "qy"},
      {"unknown conversion is justified", "%+.3q", {}, "..q"},
      {"plain text", "no conversions", {}, "no conversions"},
      {"lone percent at the end", "abc%", {}, "abc"},
      {"flag without fill at the end", "abc%-", {}, "abc"},
      {"%nx gives n fill characters", "[%nx]", {3}, "[   ]"},
      {"%nx consumes only the width", "%nx%i", {3, 9}, "   9"},
      {"%x ignores a modifier", "[%hx]", {}, "[]"},
  });
}

TEST(FmtPrint, Texts) {
  std::string owned = "string";
  // The string_view rows with embedded NULs pass a length of 3, since the view would otherwise end
  // at the first NUL. The temporary of 100 z's lives until this whole call ends, so its view stays
  // valid while the table is checked.
  check_fmt_table({
      {"%p string", "%p", {"abc"}, "abc"},
      {"%p precision cuts", "%.2p", {"abc"}, "ab"},
      {"%p of std::string", "<%p>", {owned}, "<string>"},
      {"%p of a null pointer is empty", "[%p]", {static_cast<const char*>(nullptr)}, "[]"},
      {"%- nb pads right", "%- nb|", {6, std::string_view("abc")}, "abc   |"},
      {"%+ nb pads left", "%+ nb|", {6, std::string_view("abc")}, "   abc|"},
      {"%b precision 2", "%.2b", {std::string_view("abc")}, "ab"},
      {"%b with width and precision from n", "%+ n.nb|", {4, 2, std::string_view("abc")}, "  ab|"},
      {"%b keeps embedded NULs", "%b", {std::string_view("a\0b", 3)}, std::string("a\0b", 3)},
      {"%b ignores a modifier", "%hb", {std::string_view("xy")}, "xy"},
      {"long text is not cut to the work area",
       "%b",
       {std::string_view(std::string(100, 'z'))},
       std::string(100, 'z')},
  });
}

TEST(FmtPrint, RawBytes) {
  // The argument's bytes come out as characters. For %al the low word of 0x41424344, 0x4344, goes
  // first as "CD", then 0x4142 as "AB".
  check_fmt_table({
      {"%ac low byte", "%ac", {65}, "A"},
      {"%ac of a wide value", "%ac", {0x1242}, "B"},
      {"%as high byte first", "%as", {0x4142}, "AB"},
      {"%ai high byte first", "%ai", {0x4344}, "CD"},
      {"%al low word first", "%al", {0x41424344}, "CDAB"},
      {"%a alone is two bytes", "%a-", {0x3132}, "12-"},
      {"%ac of zero is a NUL", "%ac", {0}, std::string(1, '\0')},
  });
}

TEST(FmtPrint, CutsAtTheSize) {
  char buf[8];
  // The # marks show which bytes were touched. As buf[5] keeps its mark, no terminator follows a
  // cut text, and callers must use the returned count.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(fmt_print(buf, 5, "%p", "abcdefgh"), 5);
  EXPECT_EQ(std::string(buf, 5), "abcde");
  EXPECT_EQ(buf[5], '#') << "nothing is written past the size";
  EXPECT_EQ(fmt_print(buf, 0, "%p", "abc"), 0);
  EXPECT_EQ(buf[0], 'a');
}

// The sink sees one call per literal run, one per fill character and one per
// converted text (none when it is empty).
TEST(FmtEngine, SinkCalls) {
  std::vector<std::string> calls;
  // The lambda captures nothing, so the vector reaches it through ctx.
  auto sink = [](void* ctx, const char* text, int length) {
    static_cast<std::vector<std::string>*>(ctx)->emplace_back(text, static_cast<size_t>(length));
    return 0;
  };
  const FmtArg args[] = {FmtArg(7), FmtArg("")};
  // %+03i with 7 gives two "0" calls and then "7"; %5p with an empty text gives five blanks and no
  // call for the text itself.
  fmt_engine(sink, &calls, "ab%+03ic%5pend", args);
  const std::vector<std::string> expected = {"ab", "0", "0", "7", "c",  " ",
                                             " ",  " ", " ", " ", "end"};
  EXPECT_EQ(calls, expected);
}

}  // namespace
