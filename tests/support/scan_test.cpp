// The scanner: fields, literals, line feeds and the typed targets.

#include "support/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A target that still reads -999 was never written, which tells it apart from a stored 0: "12"
// scanned with "%i%i" sets b to 0, while "12x" leaves both words alone. A new row must not use
// -999 as a scanned value.
constexpr int16_t kUnset = -999;

// Scans into two words that start as kUnset.
struct TwoWordsCase {
  const char* label;
  std::string text;
  const char* format;
  // Values stored before the scan stopped. Text that runs out before the first store gives -1,
  // while a field that fails to convert first gives 0.
  int count;
  int16_t a;
  int16_t b;
};

TEST(FmtScan, Words) {
  // Some expected values need arithmetic: 70000 keeps its low 16 bits, 70000 - 65536 = 4464, and
  // "AB" read raw is 0x41 * 256 + 0x42 = 0x4142. In the last row the sign bits of 0xC1 cover the
  // 0x41 above it, giving 0xFFC1.
  const TwoWordsCase table[] = {
      {"two numbers", "12 34", "%i%i", 2, 12, 34},
      {"second field empty", "12", "%i%i", 2, 12, 0},
      {"empty text", "", "%i%i", -1, kUnset, kUnset},
      {"field not wholly a number", "12x", "%i", 0, kUnset, kUnset},
      {"stops at the bad second field", "7 12x", "%i%i", 1, 7, kUnset},
      {"blank in the format does not match a tab", "1\t2", "%i %i", 1, 1, kUnset},
      {"fields skip tabs", "1\t2", "%i%i", 2, 1, 2},
      {"blank matches one blank", "1 2", "%i %i", 2, 1, 2},
      {"blank needs a blank", "1  2", "%i %i", 2, 1, 2},
      {"a field without width takes the literal too", "5,6", "%i,%i", 0, kUnset, kUnset},
      {"literal must match", "5,6", "%1i,%i", 2, 5, 6},
      {"literal mismatch stops", "5;6", "%1i,%i", 1, 5, kUnset},
      {"literal at the end of the line stops", "5", "%i,%i", 1, 5, kUnset},
      {"sign and leading blanks", "  -42 +7", "%i%i", 2, -42, 7},
      {"hexadecimal", "ff 0x10", "%hi%hi", 2, 255, 16},
      {"octal", "17", "%oi", 1, 15, kUnset},
      {"16-bit wrap", "70000", "%i", 1, 4464, kUnset},
      {"%s is a word too", "3", "%s", 1, 3, kUnset},
      {"modifier alone; next character is format text", "ff-7", "%2h-%i", 2, 255, 7},
      {"width takes blanks as they stand", "12  34", "%2i%4i", 2, 12, 34},
      {"trailing blanks in a width field are not a number", "1234  5", "%2i%4i", 1, 12, kUnset},
      {"width with a blank-filled field", "  12 7", "%4i%i", 2, 12, 7},
      {"width from n", "12345", "%ni%i", 2, 123, 45},
      {"trailing fill removed with -", "12**", "%-*4i", 1, 12, kUnset},
      {"leading fill removed with +", "0007", "%+04i", 1, 7, kUnset},
      {"%x skips a field", "abc 9", "%x%i", 1, 9, kUnset},
      {"a %% must stand at the position", "50% 3", "%2i%%%i", 2, 50, 3},
      {"%% does not skip blanks", "50 %", "%i%%", 1, 50, kUnset},
      {"empty format", "12", "", 0, kUnset, kUnset},
      {"raw bytes high first", "AB", "%ai", 1, 0x4142, kUnset},
      {"raw byte sign-extended", "A\xC1", "%2ai", 1, static_cast<int16_t>(0xFFC1), kUnset},
  };
  for (const TwoWordsCase& c : table) {
    int16_t a = kUnset;
    int16_t b = kUnset;
    int count;
    // An n in the format takes its width from an int argument placed before the target, here 3, so
    // "12345" splits into 123 and 45. The test looks for the letter anywhere, so a row with a
    // literal n would also get the extra argument.
    if (std::string_view(c.format).find('n') != std::string_view::npos) {
      count = fmt_scan(c.text, c.format, 3, &a, &b);
    } else {
      // Both targets are passed even when the format has one field; the surplus one must stay
      // kUnset.
      count = fmt_scan(c.text, c.format, &a, &b);
    }
    EXPECT_EQ(count, c.count) << c.label;
    EXPECT_EQ(a, c.a) << c.label;
    EXPECT_EQ(b, c.b) << c.label;
  }
}

TEST(FmtScan, LineFeeds) {
  int16_t a = kUnset;
  int16_t b = kUnset;
  EXPECT_EQ(fmt_scan("1 junk\n2\n", "%i\n%i", &a, &b), 2) << "rest of the line dropped";
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(fmt_scan("1\n", "%i\n", &a), 1) << "format ends after its line feed";
  EXPECT_EQ(fmt_scan("1", "%i\n%i", &a, &b), 1) << "no next line";
  // Compare the call above: there one value was already stored, so the missing line gives 1 and
  // not -1.
  EXPECT_EQ(fmt_scan("x", "\n%i", &a), -1) << "no next line and nothing stored";
  a = kUnset;
  EXPECT_EQ(fmt_scan("5\n", "%4i", &a), 1) << "a width field stops before the line feed";
  EXPECT_EQ(a, 5);
  // A line of more than 512 characters is read in pieces.
  const std::string long_line = std::string(600, ' ') + "9";
  // The 9 sits at index 600, beyond the first piece, so the single %i sees blanks alone and stores
  // 0, which still counts as a value.
  EXPECT_EQ(fmt_scan(long_line, "%i", &a), 1);
  EXPECT_EQ(a, 0) << "the first 512-character piece holds only blanks";
}

TEST(FmtScan, Texts) {
  char buf[16];
  EXPECT_EQ(fmt_scan("abcdef", "%.3p", buf), 1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(fmt_scan("  word rest", "%p", buf), 1);
  EXPECT_STREQ(buf, "word");
  char tiny[4];
  EXPECT_EQ(fmt_scan("abcdefgh", "%p", tiny), 1);
  EXPECT_STREQ(tiny, "abc") << "cut to fit the buffer with its NUL";

  char chars[8];
  int16_t length = kUnset;
  // Both fields write to length: %b first stores 3 for "xyz", then %i overwrites it with 1. The
  // count is 2 + 1 = 3.
  EXPECT_EQ(fmt_scan("xyz 1", "%b%i", ScanText{chars, &length}, &length), 3)
      << "%b counts two values";
  EXPECT_EQ(length, 1) << "then %i stored into the same word";
  length = kUnset;
  EXPECT_EQ(fmt_scan("hello", "%.4b", ScanText{chars, &length}), 2);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(std::string(chars, 4), "hell");
  EXPECT_EQ(fmt_scan("longer than eight", "%.20b", ScanText{chars, &length}), 2);
  EXPECT_EQ(length, 6) << "the field ends at the blank";
  // Width 5 takes " ab  " whole. The minus sign with a blank as fill trims the right end alone, so
  // the leading blank stays and length is 3.
  EXPECT_EQ(fmt_scan(" ab  ", "%- 5b", ScanText{chars, &length}), 2);
  EXPECT_EQ(std::string(chars, static_cast<size_t>(length)), " ab") << "trailing blanks trimmed";
}

TEST(FmtScan, BytesAndLongs) {
  uint8_t byte = 0;
  int32_t big = 0;
  EXPECT_EQ(fmt_scan("300 100000", "%c%l", &byte, &big), 2);
  // 300 is 0x12C, so the byte keeps 0x2C, which is 44.
  EXPECT_EQ(byte, 300 & 0xFF);
  EXPECT_EQ(big, 100000);
  EXPECT_EQ(fmt_scan("ABCD", "%al", &big), 1);
  EXPECT_EQ(big, 0x41424344);
  EXPECT_EQ(fmt_scan("xy", "%ac", &byte), 1);
  EXPECT_EQ(byte, 'y') << "%ac keeps the last byte";
  EXPECT_EQ(fmt_scan("-7fffffff", "%hl", &big), 1);
  EXPECT_EQ(big, -0x7fffffff);
  EXPECT_EQ(fmt_scan("12L", "%l", &big), 1) << "a trailing L belongs to the number";
  EXPECT_EQ(big, 12);
}

// A reader that gives one line per call, to drive the engine directly.
TEST(FmtScanEngine, ReadsThroughTheCallback) {
  struct Lines {
    std::vector<std::string> lines;
    // Index of the line the next call hands out. It lives in the struct because the reader
    // captures nothing and gets its state through ctx.
    size_t next = 0;
  } src{{"10 20\n", "30\n"}};
  auto reader = [](void* ctx, char* buf, int size) {
    auto* s = static_cast<Lines*>(ctx);
    // Returning 0 tells the engine that the input has ended.
    if (s->next == s->lines.size()) return 0;
    const std::string& l = s->lines[s->next++];
    // next has already moved on, so whatever exceeds size would be lost; the lines here are 6 and
    // 3 bytes long.
    const int n = std::min(size, static_cast<int>(l.size()));
    std::copy_n(l.data(), n, buf);
    return n;
  };
  int16_t a = 0;
  int16_t b = 0;
  int16_t c = 0;
  const ScanArg args[] = {&a, &b, &c};
  EXPECT_EQ(fmt_scan_engine(reader, &src, "%i%i\n%i", args), 3);
  EXPECT_EQ(c, 30);
}

}  // namespace
