// Real-number digits and renderings: the conversions d f g , $ ! z t and the
// renderers behind them.

#include "support/real_render.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/format.hpp"
#include "tests/support/fmt_table.hpp"

namespace {

// Checks how a real becomes text, from the bottom up. First come the decimal digits with their
// exponent and sign, as digits_of unpacks them from real_to_digits, then round_digits, which
// shortens a digit string in place. The fixed renderer is then called directly for its limits. The
// remaining tests go through the formatter with check_fmt_table and cover the number, bar, date
// and time conversions, where the precision gives the decimals or selects a date or time form.
std::string digits_of(double v, int n, int* exponent = nullptr, int* sign = nullptr) {
  const RealDigits d = real_to_digits(v, n);
  if (exponent != nullptr) *exponent = d.exponent;
  if (sign != nullptr) *sign = d.sign;
  return std::string(d.digits, static_cast<size_t>(d.count));
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RealToDigits, Examples) {
  int e = 0;
  int s = 0;
  EXPECT_EQ(digits_of(1.0, 15, &e, &s), "100000000000000");
  // The digits are read as a fraction with the point in front: 1.0 is 0.1 x 10^1, so the exponent
  // is 1. For 1234.567 it is 4, and for 0.001 it is -2.
  EXPECT_EQ(e, 1);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(digits_of(1234.567, 15, &e), "123456700000000");
  EXPECT_EQ(e, 4);
  EXPECT_EQ(digits_of(0.001, 15, &e), "100000000000000");
  EXPECT_EQ(e, -2);
  EXPECT_EQ(digits_of(-2.5, 3, &e, &s), "250");
  EXPECT_EQ(s, -1);
  // Zero has its own form: zeros for the digits, exponent 0 and sign 0, where other values have 1
  // or -1.
  EXPECT_EQ(digits_of(0.0, 4, &e, &s), "0000");
  EXPECT_EQ(e, 0);
  EXPECT_EQ(s, 0);
  // Rounding carries into a new leading digit.
  EXPECT_EQ(digits_of(9.9999, 3, &e), "100");
  // 9.9999 rounds to 10.0, which is 0.100 x 10^2: the digits restart at 1 and the exponent goes up
  // from 1 to 2.
  EXPECT_EQ(e, 2);
  // The extremes of the double range.
  EXPECT_EQ(digits_of(1.7976931348623157e308, 15, &e), "179769313486232");
  EXPECT_EQ(e, 309);
  EXPECT_EQ(digits_of(2.2250738585072014e-308, 15, &e), "222507385850720");
  EXPECT_EQ(e, -307);
  EXPECT_EQ(digits_of(1e-300, 6, &e), "100000");
  EXPECT_EQ(e, -299);
}

TEST(RealToDigits, NegativeZeroAndDenormalsAreZero) {
  // 2e-308 belongs here because it lies just under the smallest normal double, about 2.225e-308.
  for (double v : {-0.0, 5e-324, -5e-324, 2e-308}) {
    // Both start at 1, so the zeros below prove that the call set them.
    int e = 1;
    int s = 1;
    EXPECT_EQ(digits_of(v, 5, &e, &s), "00000") << v;
    EXPECT_EQ(e, 0) << v;
    EXPECT_EQ(s, 0) << v;
  }
}

// Against the correctly rounded 15 significant digits of the C library: the
// integer algorithm rounds its way through the scaling steps, so the last of
// 15 digits may differ by one unit; anything more is a fault.
TEST(RealToDigits, AgreesWithCorrectRoundingWithinOneUnitOfTheLastDigit) {
  // The seed is fixed and the values use only raw engine output, so a failure repeats with the
  // same numbers.
  std::mt19937_64 rng(20240611);
  int off_by_one = 0;
  for (int k = 0; k < 5000; ++k) {
    uint64_t bits = rng();
    // Clears the 11 exponent bits; the next line fills them with 1 to 2046. That leaves out 0,
    // used by zero and the subnormals, and 2047, used by infinity and NaN. The sign bit stays
    // random, which is why the expected text is made from the absolute value.
    bits &= ~(uint64_t{0x7FF} << 52);
    bits |= static_cast<uint64_t>(1 + rng() % 2046) << 52;  // finite and normal
    double v;
    std::memcpy(&v, &bits, sizeof v);
    char expect[40];
    std::snprintf(expect, sizeof expect, "%.14e", std::fabs(v));  // d.dddddddddddddde+xx
    // Takes the digit before the point and the 14 after it, leaving out the point at index 1. The
    // e is then at index 16 and the exponent starts at 17.
    const std::string want = std::string(1, expect[0]) + std::string(expect + 2, 14);
    // One is added because printf puts the point after the first digit, while real_to_digits puts
    // it before.
    const int want_e = std::atoi(expect + 17) + 1;
    int e = 0;
    const std::string got = digits_of(v, 15, &e);
    // Compare as integers scaled to the same exponent.
    const long double g = std::stold(got) * std::pow(10.0L, e - want_e);
    const long double w = std::stold(want);
    // Scaling to one exponent keeps a carry from looking like a large error: 100000000000000 with
    // an exponent one higher, against 999999999999999, differs by 1.
    const long double diff = std::fabs(g - w);
    ASSERT_LE(diff, 1.0L) << "value " << expect << " gave " << got << "E" << e;
    if (diff != 0) ++off_by_one;
  }
  // Allows fewer than 250 of the 5000 values, 5 percent, to be off in the last digit.
  EXPECT_LT(off_by_one, 250) << "last-digit differences should be rare";
}

TEST(RoundDigits, Cases) {
  struct Case {
    const char* label;
    const char* digits;
    // The number of digits to keep. The digit at this index decides the rounding, and it and those
    // after it become 0. A negative position, or one equal to the count, changes nothing.
    int position;
    const char* expected;
    // 1 tells the caller that a carry left the string: "99951" at 3 becomes "10000", which now
    // stands for ten times as much, so the exponent must go up by one.
    int result;
  } table[] = {
      {"below five clears", "12345", 2, "12000", 0},
      {"five rounds up", "12500", 2, "13000", 0},
      {"carry over nines", "19951", 3, "20000", 0},
      {"carry out of the string", "99951", 3, "10000", 1},
      {"position zero rounding up", "75000", 0, "10000", 1},
      {"position zero rounding down", "45000", 0, "00000", 0},
      {"negative position", "12345", -1, "12345", 0},
      {"position at count", "12345", 5, "12345", 0},
  };
  for (const Case& c : table) {
    // A copy is needed because round_digits writes into the digits it is given.
    std::string d = c.digits;
    EXPECT_EQ(round_digits(d.data(), static_cast<int>(d.size()), c.position), c.result) << c.label;
    EXPECT_EQ(d, c.expected) << c.label;
  }
}

TEST(FmtReal, FixedPoint) {
  // Only 15 significant digits are used and zeros fill the places after them: 123456789012.345678
  // has 12 integer digits, so three decimals remain, .346, and two zeros follow. Negative zero has
  // sign 0 and shows no minus, whereas -0.001 keeps its minus although its digits round away.
  check_fmt_table({
      {"rounded to 2 decimals", "%+ n.nf", {10, 2, 1234.567}, "   1234.57"},
      {"small value rounds to zero", "%+ n.nf", {10, 2, 0.0049}, "      0.00"},
      {"negative with 3 decimals", "%+ n.nf", {10, 3, -0.25}, "    -0.250"},
      {"half-up at the last decimal", "%.2f", {0.006}, "0.01"},
      {"carry into a new digit", "%.2f", {999.995}, "1000.00"},
      {"no decimals, no point", "%.0f", {2.5}, "3"},
      {"zero", "%.2f", {0.0}, "0.00"},
      {"negative zero shows no sign", "%.2f", {-0.0}, "0.00"},
      {"negative rounding to zero keeps its sign", "%.2f", {-0.001}, "-0.00"},
      {"integer argument", "%.1f", {7}, "7.0"},
      {"15 significant digits, then zeros", "%.5f", {123456789012.345678}, "123456789012.34600"},
      {"the 15th digit is rounded", "%.3f", {0.1234567890123456789}, "0.123"},
      {"16 digits asked, 15 kept", "%.0f", {1234567890123456.0}, "1234567890123460"},
      {"huge value", "%.2f", {1e20}, "100000000000000000000.00"},
      {"tiny value", "%.3f", {1e-300}, "0.000"},
      {"denormal", "%.1f", {5e-324}, "0.0"},
      {"infinity", "%.2f", {kInf}, "Inf"},
      {"minus infinity", "%.2f", {-kInf}, "-Inf"},
      {"NaN", "%+ n.nf", {5, 2, kNaN}, "  NaN"},
      {"overflowing text is cut at the work area", "%.2f", {1e100}, std::string(78, '0') + ".0"},
  });
}

TEST(FixedRenderer, RoomScaleAndOverflow) {
  char out[80];
  // The renderer returns a length, and the string is built from it and not from a terminator.
  auto fixed = [&](double v, int room, int decimals, int scale) {
    return std::string(out, static_cast<size_t>(real_render_fixed(out, v, room, decimals, scale)));
  };
  // The scale is a power of ten applied before rendering: 0.125 with scale 2 is 12.5.
  EXPECT_EQ(fixed(0.125, 5, 1, 2), "12.5") << "percent cells use scale 2";
  EXPECT_EQ(fixed(0.12, 3, 0, 2), "12");
  // Too many integer digits for the room: the text is one digit longer than
  // the room, which is how callers fitting a field see the overflow.
  EXPECT_EQ(fixed(1234.5, 3, 0, 0).size(), 4u);
  EXPECT_EQ(fixed(-1234.5, 3, 0, 0).size(), 4u) << "the sign counts against the room";
  EXPECT_EQ(fixed(123.4, 3, 0, 0), "123") << "exactly the room";
  // Even with a room of 0 one digit is produced, and negative decimals count as none.
  EXPECT_EQ(fixed(5, 0, -3, 0), "5") << "room and decimals are clamped";
  // Rounding first to 123.455 and then to two decimals would give 123.46, so the digits must be
  // cut to their final length in a single step.
  EXPECT_EQ(fixed(123.454996, 5, 2, 0), "123.45") << "rounded once, not twice";
  char small[4];
  // The size is not an argument, it comes from the type of the array; passing a plain pointer
  // would lose it.
  EXPECT_EQ(real_render_fixed(small, 123456.0, 10, 0, 0), 4) << "cut to the buffer";
  EXPECT_EQ(std::string(small, 4), "1234");
}

TEST(FmtReal, Scientific) {
  // The written exponent is one less than that of real_to_digits, as one digit stands before the
  // point. It has at least two digits and a third when needed. Rounding can raise it: 96 with
  // precision 0 goes from 9.6E+01 to 1E+02.
  check_fmt_table({
      {"two decimals", "%+ n.nd", {10, 2, 1234.567}, "  1.23E+03"},
      {"zero", "%.2d", {0.0}, "0.00E+00"},
      {"very small value", "%.2d", {0.0005}, "5.00E-04"},
      {"10^-300", "%.2d", {1e-300}, "1.00E-300"},
      {"three-digit exponent", "%.1d", {1.5e100}, "1.5E+100"},
      {"largest double", "%.2d", {1.7976931348623157e308}, "1.80E+308"},
      {"negative", "%.3d", {-0.0125}, "-1.250E-02"},
      {"precision 0, no point", "%.0d", {96.0}, "1E+02"},
      {"beyond 15 digits: zeros", "%.17d", {1.0 / 3.0}, "3.33333333333333000E-01"},
      {"negative zero", "%.1d", {-0.0}, "0.0E+00"},
      {"infinity", "%.2d", {kInf}, "Inf"},
  });
}

TEST(FmtReal, General) {
  // The width decides the form. Fixed notation is used while it fits, with as many decimals as
  // there is room for and no trailing zeros; otherwise scientific notation is fitted to the same
  // width. With width 5, 12345.6 already has five integer digits and turns into 1.2E4, but 9999.6
  // has four and may round up to 10000. At most 15 places go to the number: width 30 gives 15
  // blanks and 15 characters.
  check_fmt_table({
      {"fits as it is", "%ng", {9, 1234.567}, " 1234.567"},
      {"one half, no leading zero", "%+ ng", {9, 0.5}, "       .5"},
      {"two thirds", "%ng", {9, 2.0 / 3.0}, ".66666667"},
      {"integer", "%ng", {9, 100.0}, "      100"},
      {"scientific when too wide", "%ng", {9, 1.23456789012e11}, "1.2346E11"},
      {"10^20", "%ng", {9, 1e20}, "1.0000E20"},
      {"small value in fixed form", "%ng", {9, 0.001234}, "  .001234"},
      {"small value in scientific form", "%ng", {9, 1.5e-12}, "1.500E-12"},
      {"negative takes a place", "%ng", {6, -1234.567}, " -1235"},
      {"no room for decimals", "%ng", {5, 1234.56}, " 1235"},
      {"as many integer digits as the width", "%ng", {5, 12345.6}, "1.2E4"},
      {"rounding up to a new digit", "%ng", {5, 9999.6}, "10000"},
      {"zero", "%ng", {9, 0.0}, "        0"},
      {"negative zero", "%- ng|", {3, -0.0}, "0  |"},
      {"width clamped to 15", "%ng", {30, 1.0 / 7.0}, "               .14285714285714"},
      {"largest double", "%ng", {9, 1.7976931348623157e308}, "1.798E308"},
      {"rounded once, not twice", "%ng", {2, 6.46}, " 6"},
      {"room for a longer written exponent", "%ng", {8, 4.768e-10}, "4.77E-10"},
      {"a digit is kept in the narrowest form", "%ng", {5, 1.9e99}, "2.E99"},
      {"infinity", "%ng", {9, kInf}, "      Inf"},
  });
}

TEST(FmtReal, CommaAndCurrency) {
  // A positive number ends in a blank where a negative one has its closing parenthesis, so the
  // digits of both line up in a right-justified column. That blank counts towards the width.
  check_fmt_table({
      {"comma, positive gets a blank", "%.2,", {1234567.891}, "1,234,567.89 "},
      {"comma, negative in parentheses", "%+ n.n,", {12, 2, -1234.567}, "  (1,234.57)"},
      {"comma, three digits: no comma", "%.1,", {999.0}, "999.0 "},
      {"comma, no decimals", "%.0,", {1234.0}, "1,234 "},
      {"currency", "%.2$", {1234.567}, "$1,234.57 "},
      {"currency negative", "%.2$", {-1234.567}, "($1,234.57)"},
      {"currency of zero", "%.2$", {0.0}, "$0.00 "},
      {"comma of a huge value", "%.0,", {1e15}, "1,000,000,000,000,000 "},
  });
}

TEST(FmtReal, Bar) {
  // One character stands for each whole unit, with the fraction dropped, and the sign chooses + or
  // -: 3.7 gives three. Magnitudes below one give a single point, and the length stops at 80.
  check_fmt_table({
      {"positive", "%- n!|", {5, 3.7}, "+++  |"},
      {"negative", "%!", {-2.2}, "--"},
      {"below one", "%!", {0.4}, "."},
      {"zero", "%!", {0.0}, "."},
      {"capped at 80", "%!", {1e9}, std::string(80, '+')},
      {"81 is capped", "%!", {-81.0}, std::string(80, '-')},
  });
}

TEST(FmtReal, Dates) {
  // Serial 1 is 1 January 1900, and serial 60 is 29 February 1900, a day the Gregorian calendar
  // does not have; later serials depend on it being counted. Valid serials run from 1 to 73050,
  // and others give an empty text that is still padded. The huge row is 2^32 + 100: cut to 32 bits
  // it would pass as serial 100, so the range has to be checked on the real value.
  check_fmt_table({
      {"34700 form 2", "%.2z", {34700.0}, "01-Jan-95"},
      {"34700 form 3", "%.3z", {34700.0}, "01-Jan"},
      {"34700 form 4", "%.4z", {34700.0}, "Jan-95"},
      {"34700 form 9", "%.9z", {34700.0}, "01/01/95"},
      {"34700 form 10", "%.10z", {34700.0}, "01/01"},
      {"first serial", "%.2z", {1.0}, "01-Jan-00"},
      {"day before the leap day", "%.2z", {59.0}, "28-Feb-00"},
      {"29 February 1900", "%.2z", {60.0}, "29-Feb-00"},
      {"1 March 1900", "%.2z", {61.0}, "01-Mar-00"},
      {"time of day is ignored", "%.2z", {60.99}, "29-Feb-00"},
      {"31 December 1999", "%.2z", {36525.0}, "31-Dec-99"},
      {"2000 is shown in full", "%.2z", {36526.0}, "01-Jan-2000"},
      {"29 February 2000", "%.9z", {36585.0}, "02/29/2000"},
      {"last serial", "%.2z", {73050.0}, "31-Dec-2099"},
      {"last serial form 4", "%.4z", {73050.0}, "Dec-2099"},
      {"past the last serial", "[%.2z]", {73051.0}, "[]"},
      {"serial 0", "[%.2z]", {0.0}, "[]"},
      {"below one", "[%.2z]", {0.5}, "[]"},
      {"negative", "[%.2z]", {-5.0}, "[]"},
      {"huge", "[%.2z]", {4294967396.0}, "[]"},
      {"unknown form", "[%.5z]", {34700.0}, "[]"},
      {"empty date still padded", "[%+ n.nz]", {4, 2, 0.0}, "[    ]"},
  });
}

TEST(FmtReal, Times) {
  // Only the fraction of the magnitude counts: 0.75 of a day is 18:00:00. Hours, minutes and
  // seconds are split off by truncation, so a fraction just under a whole second shows the second
  // before: 12.25 / 24 gives 12:14:59 and not 12:15:00. In the AM/PM forms midnight is 00 and noon
  // is 12. At 1e15 the 15 digits leave no fraction, hence midnight.
  check_fmt_table({
      {"midnight form 7", "%.7t", {0.0}, "00:00:00 AM"},
      {"noon form 7", "%.7t", {0.5}, "12:00:00 PM"},
      {"0.75 form 7", "%.7t", {0.75}, "06:00:00 PM"},
      {"0.75 form 8", "%.8t", {0.75}, "06:00 PM"},
      {"0.75 form 11", "%.11t", {0.75}, "18:00:00"},
      {"0.75 form 12", "%.12t", {0.75}, "18:00"},
      {"steps truncate", "%.7t", {12.25 / 24}, "12:14:59 PM"},
      {"last second", "%.11t", {86399.0 / 86400}, "23:59:58"},
      {"date part is ignored", "%.11t", {34700.25}, "06:00:00"},
      {"magnitude of a negative value", "%.11t", {-0.25}, "06:00:00"},
      {"15 integer digits: no fraction", "%.11t", {1e15 + 0.5}, "00:00:00"},
      {"unknown form", "[%.1t]", {0.5}, "[]"},
      {"infinity", "[%.7t]", {kInf}, "[]"},
  });
}

}  // namespace
