// Text to real and the conversions between reals and integers.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "support/scan.hpp"

namespace {

// Checks the reading of reals from text, then the conversions from real to integer and back.
// Results are compared through their bit patterns: for two finite doubles of the same sign, the
// difference of the patterns is their distance in units of the last place, which lets a test
// demand "equal or one below". A table covers syntax and range limits, a second one exact values,
// and a random run compares with std::from_chars. The closing tests cover truncation, scaling and
// the fraction part.
uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(RealFromText, Cases) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* label;
    // A std::string, so that a row can hold a NUL inside its text. That row splits its literal
    // after \0, because a 3 directly behind it would join the octal escape.
    std::string text;
    // A power of ten added to the exponent in the text: "125" with -2 is 1.25, and "1.5" with 3 is
    // 1500.
    int extra;
    double value;
    int consumed;
  } table[] = {
      {"plain decimal", "1234.5", 0, 1234.5, 6},
      {"leading point, exponent, sign", "-.5E1", 0, -5.0, 5},
      {"overflow is infinity", "1e400", 0, inf, 5},
      {"underflow is zero", "1e-400", 0, 0.0, 6},
      {"minus zero is plus zero", "-0", 0, 0.0, 2},
      {"plus sign is not accepted", "+5", 0, 0.0, 0},
      {"blanks before are skipped and counted", "  12", 0, 12.0, 4},
      {"ends at another character", "12abc", 0, 12.0, 2},
      {"a second point ends the number", "1.5.3", 0, 1.5, 3},
      {"exponent with a trailing L", "1e5L", 0, 1e5, 4},
      {"exponent with a blank and a sign", "2E -2", 0, 0.02, 5},
      {"bare e adds nothing", "3e", 0, 3.0, 2},
      {"extra exponent", "125", -2, 1.25, 3},
      {"extra exponent with a point", "1.5", 3, 1500.0, 3},
      {"NUL ends the number",
       std::string("12\0"
                   "3",
                   4),
       0, 12.0, 2},
      {"only a point", ".", 0, 0.0, 1},
      {"many digits", "123456789012345678901234567890", 0, 1.2345678901234568e29, 30},
      {"largest double", "1.7976931348623157e308", 0, 1.7976931348623157e308, 22},
      {"just past the largest: infinity, not NaN", "1e309", 0, inf, 5},
      {"twice the largest: infinity", "3.6e308", 0, inf, 7},
      {"exponent beyond 16 bits is infinity", "1e70000", 0, inf, 7},
      {"exponent that wraps 16 bits", "1e65536", 0, inf, 7},
      {"negative exponent beyond 16 bits", "1e-65536", 0, 0.0, 8},
      {"near the smallest normal", "2.3e-308", 0, 2.3e-308, 8},
      {"below the smallest normal is zero", "1e-310", 0, 0.0, 6},
      {"negative large", "-1e300", 0, -1e300, 6},
  };
  // The rows with huge exponents guard against 16-bit wrapping: 65536 would become 0 and turn
  // "1e65536" into 1 instead of infinity.
  for (const Case& c : table) {
    // Starts at a value no row expects, so the "+5" row shows that 0 is stored even when nothing
    // is consumed.
    double v = -123;
    EXPECT_EQ(real_from_text(c.text, v, c.extra), c.consumed) << c.label;
    // The conversion truncates, so a result one unit in the last place below
    // the correctly rounded value is within its documented behaviour.
    if (std::isinf(c.value) || c.value == 0) {
      // Compared by bits because == takes -0.0 and 0.0 as equal, and "-0" has to give plus zero.
      EXPECT_EQ(bits_of(v), bits_of(c.value)) << c.label << ": " << v;
    } else {
      // Expected minus actual, so a positive result means the magnitude read is too small. A wrong
      // sign shifts the difference by 2^63 and fails one of the two checks below.
      const int64_t ulps = static_cast<int64_t>(bits_of(c.value) - bits_of(v));
      EXPECT_GE(ulps, 0) << c.label << ": " << v;
      EXPECT_LE(ulps, 1) << c.label << ": " << v;
    }
  }
}

TEST(RealFromText, ExactForIntegersAndShortDecimals) {
  struct Case {
    const char* text;
    double value;
  } table[] = {{"1", 1.0},     {"-7", -7.0},   {"9007199254740992", 9007199254740992.0},
               {"0.5", 0.5},   {"0.25", 0.25}, {"1234.5", 1234.5},
               {"0.75", 0.75}, {"100", 100.0}, {"65535", 65535.0}};
  for (const Case& c : table) {
    double v = 0;
    real_from_text(c.text, v, 0);
    // Plain equality, with no tolerance: these values fit a double exactly, so truncation has no
    // bits to drop.
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// Random doubles printed shortest by std::to_chars and read back both ways.
// real_from_text drops the bits below the 52-bit fraction where
// std::from_chars rounds to nearest, so about half of the values come back one
// unit in the last place below the correctly rounded double (never above it,
// never further off): that is the tolerance here.
TEST(RealFromText, RoundTripAgainstFromChars) {
  std::mt19937_64 rng(7);
  // With a factor from 1 to 10, magnitudes stay between 1e-300 and 1e301, clear of overflow and of
  // the subnormal range, which reads as zero.
  std::uniform_int_distribution<int> exp_dist(-300, 300);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  int exact = 0;
  constexpr int kCount = 4000;
  for (int k = 0; k < kCount; ++k) {
    double x = mant(rng) * std::pow(10.0, exp_dist(rng));
    // Gives amounts from 10000 to 100000 with at most two decimals.
    if (k % 4 == 1) x = std::round(mant(rng) * 1e6) / 100;  // money-like values
    if (k % 4 == 2) x = -x;
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, x);
    // std::to_chars writes no terminator, so the length comes from the end pointer it returns.
    const std::string_view s(text, static_cast<size_t>(res.ptr - text));
    double want = 0;
    std::from_chars(s.data(), s.data() + s.size(), want);
    double got = 0;
    // The whole text must be consumed, including the plus that std::to_chars writes in exponents
    // such as e+20, although a plus before the number is refused.
    ASSERT_EQ(real_from_text(s, got, 0), static_cast<int>(s.size())) << s;
    // The sign needs its own check, as the distance below is taken between absolute values.
    ASSERT_EQ(std::signbit(got), std::signbit(want)) << s;
    const int64_t ulps = static_cast<int64_t>(bits_of(std::fabs(want)) - bits_of(std::fabs(got)));
    ASSERT_GE(ulps, 0) << s << " read as " << got;
    ASSERT_LE(ulps, 1) << s << " read as " << got;
    if (ulps == 0) ++exact;
  }
  // Without this, a reader that came out one unit low for the whole run would still pass.
  EXPECT_GT(exact, kCount / 3) << "many values should come back exactly";
}

TEST(RealConversions, ToAndFromIntegers) {
  EXPECT_EQ(real_from_int(-32768), -32768.0);
  EXPECT_EQ(real_from_int(12345), 12345.0);
  EXPECT_EQ(real_from_int(0), 0.0);

  struct IntCase {
    const char* label;
    double value;
    int16_t expected;
  } ints[] = {
      {"truncates toward zero", -2.7, -2},
      {"positive", 2.7, 2},
      {"below one", 0.9, 0},
      {"zero", 0.0, 0},
      {"wraps in 16 bits", 70000.0, 4464},
      {"largest word", 32767.0, 32767},
      {"15-digit rounding first", 2.9999999999999996, 3},
  };
  // 2.9999999999999996 becomes 3 because the value is first rounded to 15 significant digits; a
  // plain cast would give 2.
  for (const IntCase& c : ints) EXPECT_EQ(real_to_int(c.value), c.expected) << c.label;

  struct LongCase {
    const char* label;
    double value;
    // The value is multiplied by 10^scale before it is truncated: -1234.5678 with 2 is -123456.78
    // and gives -123456.
    int scale;
    int32_t expected;
  } longs[] = {
      {"scaled by 10^6", 0.75, 6, 750000},
      {"negative truncates toward zero", -1234.5678, 2, -123456},
      {"no scale", 99999.9, 0, 99999},
      {"scaled below one", 0.004, 2, 0},
      {"negative scale", 123456.0, -3, 123},
      {"more than 15 digits pads zeros", 1e15, 1,
       static_cast<int32_t>(10000000000000000LL & 0xFFFFFFFF)},
  };
  // In the last row 10^16 does not fit 32 bits, and its low 32 bits, 1874919424, are what is
  // expected.
  for (const LongCase& c : longs) EXPECT_EQ(real_to_long(c.value, c.scale), c.expected) << c.label;
}

TEST(RealConversions, Fraction) {
  EXPECT_EQ(real_fraction(3.25), 0.25);
  // The fraction is that of the magnitude, so the sign is lost.
  EXPECT_EQ(real_fraction(-3.25), 0.25);
  EXPECT_EQ(real_fraction(0.75), 0.75);
  EXPECT_EQ(real_fraction(0.0), 0.0);
  EXPECT_EQ(real_fraction(12.0), 0.0);
  EXPECT_EQ(real_fraction(1e15 + 0.5), 0.0) << "15 integer digits leave no fraction";
  // 34700.1 has no exact double, and neighbouring doubles there lie about 7e-12 apart, hence a
  // tolerance and not equality.
  EXPECT_NEAR(real_fraction(34700.1), 0.1, 1e-10);
  EXPECT_FALSE(std::signbit(real_fraction(-0.5)));
}

}  // namespace
