#pragma once
// Decimal digits of reals and the spreadsheet-style renderings built on them
// (fixed, scientific, general, comma, currency, bar, date, time). The
// formatter's real conversions call these; the worksheet reader calls the
// fixed-point renderer directly for percent cells (scale 2).
//
// Only 64-bit integer arithmetic is used: the double's bits are taken apart,
// never computed with. Every renderer writes into `out` and answers the
// number of characters written; text that would not fit `out` is cut. The
// formatter passes its 80-character work area.
//
// Values with a zero exponent field (zeros of either sign and denormals)
// render as zero. Infinities and NaNs have no decimal digits: the fixed,
// scientific, general, comma and currency renderings show "Inf", "-Inf" or
// "NaN", the bar is at its longest, dates and times are empty.

#include <cstdint>
#include <span>

// Decimal digits of a double: |value| = 0.d1 d2 ... dN x 10^exponent.
struct RealDigits {
  char digits[16];  // '0'..'9', `count` of them, not terminated
  int count;
  int exponent;
  int sign;  // -1, 0 (zero), +1
};

// Converts `value` to `count` (1..16) decimal digits, rounded half-up at the
// last digit. A zero gives `count` zeros, exponent 0 and sign 0; otherwise the
// first digit is never '0'. Infinities and NaNs give the digits the bit
// pattern yields (meaningless); check real_is_finite first where it matters.
RealDigits real_to_digits(double value, int count);

// False for infinities and NaNs.
bool real_is_finite(double value);

// Rounds digits[0..count) half-up at `position`. A position outside 0..count-1
// changes nothing and answers 0. Otherwise digits from the position on become
// '0' and, when the digit there was 5 or more, one is carried into the digits
// before it; when the carry runs out of the string (or position is 0) the
// digits before the position move one place right behind a new leading '1'
// and the answer is 1 (the number gained a leading digit).
int round_digits(char* digits, int count, int position);

// Fixed point: `value` x 10^scale with `decimals` decimals, half-up rounded,
// at most 15 significant digits. `room` is the most integer characters, sign
// included; a value that needs more keeps its last room + 1 integer digits,
// one more than the room, so that callers fitting a field see an overflow.
int real_render_fixed(std::span<char> out, double value, int room, int decimals, int scale);

// Scientific: d.ddE+xx with `precision` decimals (E+xxx from exponent 100).
int real_render_scientific(std::span<char> out, double value, int precision);

// General: the shortest fixed or scientific form that fits `width` (1..15)
// characters; ".5" for one half.
int real_render_general(std::span<char> out, double value, int width);

// Comma: fixed point with `decimals` decimals and "," between thousands;
// negative values in parentheses, others with one trailing blank. Currency
// adds "$" in front of the digits.
int real_render_comma(std::span<char> out, double value, int decimals, bool currency);

// Bar: one '+' per unit of a positive integer part, one '-' per unit of a
// negative one, "." when it is zero; at most 80 characters.
int real_render_bar(std::span<char> out, double value);

// Date of a day serial (1 = 1 January 1900, with a 29 February 1900); form
// 2 "dd-Mon-yy", 3 "dd-Mon", 4 "Mon-yy", 9 "mm/dd/yy", 10 "mm/dd"; years from
// 2000 on are shown in full. Serials outside 1..73050 and other forms give
// an empty text.
int real_render_date(std::span<char> out, double serial, int form);

// Time of day of the fractional part of |value|; form 7 "hh:mm:ss AM",
// 8 "hh:mm AM", 11 "hh:mm:ss", 12 "hh:mm". Other forms give an empty text.
int real_render_time(std::span<char> out, double value, int form);
