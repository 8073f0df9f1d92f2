// Decimal digits of doubles and the real-number renderings.
//
// The digit generator works on one 64-bit unsigned accumulator A that holds a
// binary fraction: |value| = A / 2^64 x 2^n x 10^E. It trades powers of two
// (n) for powers of ten (E) with scaled integer multiplications and divisions
// until n is 0, keeping the top of A occupied so that no bits of significance
// are lost, and then reads decimal digits off the top by multiplying by ten.
// "Top word" is the most significant 16 bits of A.

#include "support/real_render.hpp"

#include <algorithm>
#include <cstring>

#include "support/format.hpp"
#include "support/scan.hpp"

namespace {

// Appends to a caller buffer, dropping what does not fit.
struct TextOut {
  std::span<char> buf;
  int length = 0;

  void put(char c) {
    if (static_cast<size_t>(length) < buf.size()) buf[static_cast<size_t>(length++)] = c;
  }
  void put(const char* text) {
    while (*text != '\0') put(*text++);
  }
};

uint64_t bits_of(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

uint16_t top_word(uint64_t a) { return static_cast<uint16_t>(a >> 48); }

// A x 10 modulo 2^64; answers the carry out of the 64 bits (0..9).
int times_ten(uint64_t& a) {
  const uint64_t lo = (a & 0xFFFFFFFFu) * 10;
  const uint64_t hi = (a >> 32) * 10 + (lo >> 32);
  a = (hi << 32) | (lo & 0xFFFFFFFFu);
  return static_cast<int>(hi >> 32);
}

// "Inf", "-Inf" or "NaN" for a value that is not finite.
int render_non_finite(TextOut& out, double value) {
  const uint64_t bits = bits_of(value);
  if ((bits & 0x000FFFFFFFFFFFFFu) != 0) {
    out.put("NaN");
  } else {
    out.put((bits >> 63) != 0 ? "-Inf" : "Inf");
  }
  return out.length;
}

// Writes v as a signed decimal.
void put_decimal(TextOut& out, int v) {
  char digits[12];
  int n = 0;
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) out.put('-');
  while (n > 0) out.put(digits[--n]);
}

// The fixed and general renderings round their digits a second time at the
// place they show; they take all 16 digits so that this second rounding sees
// the value and not a first rounding of it (6.46 shown with one digit is 6,
// not 6.5 rounded again to 7). Positions from the 16th on are shown as 0 or
// not at all, so the first rounding never reaches the text.
constexpr int kAllDigits = 16;

// Characters of v written as a signed decimal.
int signed_length(int v) {
  int n = v < 0 ? 2 : 1;
  for (v = v < 0 ? -v : v; v >= 10; v /= 10) ++n;
  return n;
}

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kLastSerial = 73050;  // 31 December 2099

}  // namespace

bool real_is_finite(double value) { return ((bits_of(value) >> 52) & 0x7FF) != 0x7FF; }

RealDigits real_to_digits(double value, int count) {
  RealDigits r{};
  r.count = count < 1 ? 1 : (count > 16 ? 16 : count);
  const uint64_t bits = bits_of(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) {  // zeros and denormals
    std::memset(r.digits, '0', sizeof r.digits);
    return r;
  }
  r.sign = (bits >> 63) != 0 ? -1 : 1;

  // 1. A / 2^64 in [1/2, 1).
  uint64_t a = ((uint64_t{1} << 52) | (bits & 0x000FFFFFFFFFFFFFu)) << 11;
  int n = biased - 1022;
  int e = 0;

  // 2. Large binary exponents: 2^10 for 10^3 at a time.
  while (n >= 10) {
    if (top_word(a) > 0xF9FF) {
      a >>= 1;
      ++n;
    }
    const uint64_t rem = a % 1000;
    a = a / 1000 * 1024 + rem + rem / 41;
    n -= 10;
    e += 3;
  }
  // 3. 2^3 for 10 at a time: A x 4/5.
  if (n >= 3) {
    const int q = n / 3;
    e += q;
    n -= 3 * q;
    for (int k = 0; k < q; ++k) {
      const uint64_t rem = a % 5;
      a = a / 5 * 4 + rem - rem / 3;
    }
  }
  // 4. The last powers of two: double A while there is room, else A / 5 and E + 1.
  while (n > 0) {
    if (top_word(a) < 0x7FFF) {
      a *= 2;
    } else {
      ++e;
      const uint64_t rem = a % 5;
      a /= 5;
      if (rem > 2) ++a;
    }
    --n;
  }
  // 5. Small binary exponents: 2^-10 for 10^-3 at a time.
  if (n <= -10) {
    const int q = -n / 10;
    e -= 3 * q;
    n += 10 * q;
    for (int k = 0; k < q; ++k) {
      const uint64_t rem = a % 1024;
      a = a / 1024 * 1000 + rem - rem / 42;
    }
  }
  // 6. 2^-3 and less: A / 4, then A x 5 for each 10^-1 when there is room.
  while (n <= -3) {
    const uint64_t d = a % 4;
    a /= 4;
    n += 2;
    if (top_word(a) > 0x3332) {
      if (d >= 2) ++a;
    } else {
      a = a * 5 + d + d / 2;
      --e;
      ++n;
    }
  }
  // 7. The last halvings.
  if (n < 0) {
    uint64_t d = 0;
    for (int k = 0; k < -n; ++k) {
      if (top_word(a) <= 0x3332) {
        a = a * 5 + 2 * d;
        d = 0;
        --e;
      } else {
        d = a % 2;
        a /= 2;
      }
    }
  }
  // 8. Digits off the top.
  int produced = 0;
  while (produced < r.count && a != 0) {
    const int digit = times_ten(a);
    if (produced == 0 && digit == 0) {
      --e;
      continue;
    }
    r.digits[produced++] = static_cast<char>('0' + digit);
  }
  while (produced < r.count) r.digits[produced++] = '0';
  // 9. Half-up rounding on the remainder.
  if ((a >> 63) != 0) {
    int i = r.count - 1;
    while (i >= 0 && r.digits[i] == '9') r.digits[i--] = '0';
    if (i >= 0) {
      ++r.digits[i];
    } else {
      r.digits[0] = '1';
      ++e;
    }
  }
  r.exponent = e;
  return r;
}

int round_digits(char* digits, int count, int position) {
  if (position < 0 || position >= count) return 0;
  const bool up = digits[position] >= '5';
  for (int i = position; i < count; ++i) digits[i] = '0';
  if (!up) return 0;
  int i = position - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
    return 0;
  }
  // The carry ran out: the digits before the position (now all '0') move one
  // place right behind a new '1'.
  digits[0] = '1';
  return 1;
}

int real_render_fixed(std::span<char> out_buf, double value, int room, int decimals, int scale) {
  TextOut out{out_buf};
  if (!real_is_finite(value)) return render_non_finite(out, value);
  const int d_count = decimals < 0 ? 0 : decimals;
  int r = room < 1 ? 1 : room;
  const int n = d_count + r < 15 ? d_count + r : 15;
  RealDigits dg = real_to_digits(value, kAllDigits);
  int p = dg.exponent + scale;
  // Half-up at the last decimal shown, or at the 15th significant digit when
  // more decimals are asked for than the digits hold.
  const int round_at = d_count + p < n ? d_count + p : n;
  p += round_digits(dg.digits, kAllDigits, round_at);
  if (dg.sign < 0) {
    out.put('-');
    r = r - 1 < 1 ? 1 : r - 1;
  }
  int skip = 0;
  if (p > r) {
    skip = p - r - 1;
    p = r + 1;
  }
  // Positions at or beyond n are shown as '0'.
  auto digit = [&](int i) { return skip + i < n ? dg.digits[skip + i] : '0'; };
  if (p <= 0) {
    out.put('0');
  } else {
    for (int i = 0; i < p; ++i) out.put(digit(i));
  }
  if (d_count > 0) out.put('.');
  int zeros = 0;
  if (p < 0) {
    zeros = d_count < -p ? d_count : -p;
    for (int i = 0; i < zeros; ++i) out.put('0');
  }
  const int first = p > 0 ? p : 0;
  for (int i = 0; i < d_count - zeros; ++i) out.put(digit(first + i));
  return out.length;
}

int real_render_scientific(std::span<char> out_buf, double value, int precision) {
  TextOut out{out_buf};
  if (!real_is_finite(value)) return render_non_finite(out, value);
  if (precision < 0) precision = 0;
  const int t = 1 + precision < 15 ? 1 + precision : 15;
  const RealDigits dg = real_to_digits(value, t);
  if (dg.sign < 0) out.put('-');
  out.put(dg.digits[0]);
  if (precision > 0) {
    out.put('.');
    for (int i = 1; i <= precision && static_cast<size_t>(out.length) < out_buf.size(); ++i) {
      out.put(i < t ? dg.digits[i] : '0');
    }
  }
  const int exp10 = dg.sign == 0 ? 0 : dg.exponent - 1;
  out.put('E');
  out.put(exp10 < 0 ? '-' : '+');
  const int mag = exp10 < 0 ? -exp10 : exp10;
  if (mag >= 100) out.put(static_cast<char>('0' + mag / 100));
  out.put(static_cast<char>('0' + mag / 10 % 10));
  out.put(static_cast<char>('0' + mag % 10));
  return out.length;
}

int real_render_general(std::span<char> out_buf, double value, int width) {
  TextOut out{out_buf};
  if (!real_is_finite(value)) return render_non_finite(out, value);
  int w = width < 1 ? 1 : (width > 15 ? 15 : width);
  RealDigits dg = real_to_digits(value, kAllDigits);
  char* d = dg.digits;
  if (dg.sign < 0) {
    out.put('-');
    w = w - 1 < 1 ? 1 : w - 1;
  }
  if (dg.sign == 0) {
    out.put('0');
    return out.length;
  }
  int e = dg.exponent;
  if (-w < e && e < w) {
    int kept;
    if (e == w - 1) {  // no room for decimals
      e += round_digits(d, kAllDigits, e);
      kept = e;
    } else {
      e += round_digits(d, kAllDigits, e > 0 ? w - 1 : e + w - 1);
      kept = w;
      while (kept > 1 && kept > e && d[kept - 1] == '0') --kept;
    }
    if (e > 0) {
      for (int i = 0; i < e; ++i) out.put(d[i]);
      w -= e;
    }
    const int first = e > 0 ? e : 0;
    if (kept > first && !(e > 0 && w < 2)) {
      out.put('.');
      int after = 0;
      for (int z = 0; z < -e && after < w - 1; ++z, ++after) out.put('0');
      for (int i = first; i < kept && after < w - 1; ++i, ++after) out.put(d[i]);
    }
    return out.length;
  }
  // Scientific form: d.dddEx with the exponent unpadded. Room is kept for the
  // longer of E and the exponent written, E - 1 (they differ at E = -9 and
  // E = -99, where E alone would leave the text one character too long).
  const int exp_len = std::max(signed_length(e), signed_length(e - 1));
  // m - 1 digits are kept; at least one, even when the text then cannot fit
  // (rounding away the only digit would show 0.E99 for 1.9E99).
  int m = w - exp_len - 1;
  if (m < 2) m = 2;
  const int carry = round_digits(d, kAllDigits, m - 1);
  out.put(d[0]);
  out.put('.');
  for (int i = 1; i <= m - 2; ++i) out.put(d[i]);
  out.put('E');
  put_decimal(out, e - 1 + carry);
  return out.length;
}

int real_render_comma(std::span<char> out_buf, double value, int decimals, bool currency) {
  TextOut out{out_buf};
  if (!real_is_finite(value)) return render_non_finite(out, value);
  char fixed[80];
  const int len = real_render_fixed(fixed, value, 79 - decimals, decimals, 0);
  if (len == 0) return 0;
  const bool negative = fixed[0] == '-';
  const int start = negative ? 1 : 0;
  int int_end = start;
  while (int_end < len && fixed[int_end] != '.') ++int_end;
  const int g = int_end - start;
  if (negative) out.put('(');
  if (currency) out.put('$');
  for (int i = 0; i < g; ++i) {
    if (i > 0 && (g - i) % 3 == 0) out.put(',');
    out.put(fixed[start + i]);
  }
  for (int i = int_end; i < len; ++i) out.put(fixed[i]);
  out.put(negative ? ')' : ' ');
  return out.length;
}

int real_render_bar(std::span<char> out_buf, double value) {
  TextOut out{out_buf};
  const RealDigits dg = real_to_digits(value, 15);
  int units = 80;  // |value| of 100 and more (also infinities and NaNs)
  if (dg.exponent < 3) {
    const int v = real_to_int(value);
    units = v < 0 ? -v : v;
    if (units > 80) units = 80;
  }
  if (dg.sign == 0 || units == 0) {
    out.put('.');
    return out.length;
  }
  for (int i = 0; i < units; ++i) out.put(dg.sign < 0 ? '-' : '+');
  return out.length;
}

int real_render_date(std::span<char> out_buf, double serial, int form) {
  if (!real_is_finite(serial)) return 0;
  const RealDigits dg = real_to_digits(serial, 15);
  if (dg.sign <= 0 || dg.exponent > 5) return 0;
  const int32_t day_serial = real_to_long(serial, 0);
  if (day_serial < 1 || day_serial > kLastSerial) return 0;

  // Day 0 is 1 January 1900; every fourth year, 1900 included, is a leap year.
  int days = day_serial - 1;
  int year = 1900;
  while (days >= (year % 4 == 0 ? 366 : 365)) {
    days -= year % 4 == 0 ? 366 : 365;
    ++year;
  }
  int month = 0;
  while (true) {
    const int length = kMonthDays[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
    if (days < length) break;
    days -= length;
    ++month;
  }
  const int day = days + 1;
  const int shown_year = year < 2000 ? year - 1900 : year;
  const char* name = kMonthNames[month];
  char* buf = out_buf.data();
  const int room = static_cast<int>(out_buf.size());
  auto at_most = [room](int n) { return n < room ? n : room; };
  switch (form) {
    case 2:
      return fmt_print(buf, at_most(11), "%+02u-%p-%+02u", day, name, shown_year);
    case 3:
      return fmt_print(buf, at_most(6), "%+02u-%p", day, name);
    case 4:
      return fmt_print(buf, at_most(8), "%p-%+02u", name, shown_year);
    case 9:
      return fmt_print(buf, at_most(10), "%+02u/%+02u/%+02u", month + 1, day, shown_year);
    case 10:
      return fmt_print(buf, at_most(5), "%+02u/%+02u", month + 1, day);
    default:
      return 0;
  }
}

int real_render_time(std::span<char> out_buf, double value, int form) {
  if (!real_is_finite(value)) return 0;
  // Millionths of a day, each step truncating.
  int32_t m = real_to_long(real_fraction(value), 6) % 1000000;
  const int hours = m * 24 / 1000000;
  m = m * 24 % 1000000;
  const int minutes = m * 60 / 1000000;
  m = m * 60 % 1000000;
  const int seconds = m * 60 / 1000000;
  const int hours12 = hours > 12 ? hours - 12 : hours;
  const char* half = hours >= 12 ? "PM" : "AM";
  char* buf = out_buf.data();
  const int room = static_cast<int>(out_buf.size());
  auto at_most = [room](int n) { return n < room ? n : room; };
  switch (form) {
    case 7:
      return fmt_print(buf, at_most(11), "%+02u:%+02u:%+02u %p", hours12, minutes, seconds, half);
    case 8:
      return fmt_print(buf, at_most(8), "%+02u:%+02u %p", hours12, minutes, half);
    case 11:
      return fmt_print(buf, at_most(8), "%+02u:%+02u:%+02u", hours, minutes, seconds);
    case 12:
      return fmt_print(buf, at_most(5), "%+02u:%+02u", hours, minutes);
    default:
      return 0;
  }
}
