// The scanner and the conversions between texts, integers and reals.
//
// real_from_text assembles the double in one 64-bit unsigned accumulator A:
// the decimal digits are gathered as an integer, then A is scaled by powers
// of ten with scaled integer steps (x 5 and a doubling for 10, / 5 x 4 and
// three halvings for 1/10) while a binary exponent n tracks the powers of two,
// so that |value| = A x 2^(n - 64) throughout. "Top word" is the most
// significant 16 bits of A.

#include "support/scan.hpp"

#include <cassert>
#include <cstring>
#include <type_traits>

#include "support/format.hpp"
#include "support/options.hpp"
#include "support/real_render.hpp"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 33 && u <= 126;
}
bool is_one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }
uint16_t top_word(uint64_t a) { return static_cast<uint16_t>(a >> 48); }

// Hands on the arguments in order; a missing one or one of the wrong kind is
// a fault of the calling code.
class ScanCursor {
 public:
  explicit ScanCursor(std::span<const ScanArg> args) : args_(args) {}

  const ScanArg* take(ScanArg::Kind kind) {
    const ScanArg* a = next_ < args_.size() ? &args_[next_++] : nullptr;
    assert(a != nullptr && a->kind == kind && "scan argument missing or of the wrong kind");
    return a != nullptr && a->kind == kind ? a : nullptr;
  }

 private:
  std::span<const ScanArg> args_;
  size_t next_ = 0;
};

// Reads digits or "n" at format[i]; answers the value, or -1 when absent.
int field_number(std::string_view format, size_t& i, ScanCursor& arg, bool& ok) {
  if (i < format.size() && format[i] == 'n') {
    ++i;
    const ScanArg* a = arg.take(ScanArg::Kind::Value);
    if (a == nullptr) ok = false;
    return a != nullptr ? static_cast<int16_t>(a->value) : 0;
  }
  if (i >= format.size() || !is_digit(format[i])) return -1;
  int v = 0;
  for (; i < format.size() && is_digit(format[i]); ++i) {
    v = v * 10 + (format[i] - '0');
    if (v > 32767) v = 32767;
  }
  return v;
}

struct TextReader {
  std::string_view rest;
};

// Copies the next line (up to `size` characters, its line feed included).
int text_reader(void* context, char* buffer, int size) {
  auto* r = static_cast<TextReader*>(context);
  int n = 0;
  while (n < size && static_cast<size_t>(n) < r->rest.size()) {
    buffer[n] = r->rest[static_cast<size_t>(n)];
    if (buffer[n++] == '\n') break;
  }
  r->rest.remove_prefix(static_cast<size_t>(n));
  return n;
}

// The value of an exponent from the characters parse_int took for it, held
// within +-100000 so that an absurdly long exponent cannot wrap round.
int32_t exponent_value(std::string_view consumed) {
  bool negative = false;
  int32_t v = 0;
  for (char c : consumed) {
    if (c == '-') {
      negative = true;
    } else if (is_digit(c)) {
      v = v * 10 + (c - '0');
      if (v > 100000) v = 100000;
    }
  }
  return negative ? -v : v;
}

// Digits d1 .. dk (those beyond the 15th are 0) read as an integer, wrapping
// in the width of Int, negated for negative values.
template <class Int>
Int leading_digits(const RealDigits& dg, int k) {
  if (k <= 0) return 0;
  const int shown = k < 15 ? k : 15;
  Int v = 0;
  if constexpr (sizeof(Int) == 2) {
    parse_int(std::string_view(dg.digits, static_cast<size_t>(shown)), v, 10);
  } else {
    parse_long(std::string_view(dg.digits, static_cast<size_t>(shown)), v, 10);
  }
  using Unsigned = std::make_unsigned_t<Int>;
  auto u = static_cast<Unsigned>(v);
  // Past 64 further factors of ten the wrapped value is 0 in any case.
  for (int i = shown; i < k && i < shown + 64; ++i) u = static_cast<Unsigned>(u * 10u);
  if (dg.sign < 0) u = static_cast<Unsigned>(0u - u);
  return static_cast<Int>(u);
}

}  // namespace

int fmt_scan_engine(ScanReader reader, void* context, std::string_view format,
                    std::span<const ScanArg> args) {
  if (format.empty()) return 0;
  char line[kScanLineSize];
  auto read_line = [&] {
    const int n = reader(context, line, kScanLineSize);
    return n < kScanLineSize ? n : kScanLineSize;
  };
  int line_len = read_line();
  if (line_len <= 0) return -1;
  int pos = 0;
  int count = 0;
  ScanCursor arg(args);
  const size_t end = format.size();
  size_t i = 0;
  while (i < end) {
    const char c = format[i];
    if (c == '\n') {
      if (++i == end) return count;
      line_len = read_line();
      pos = 0;
      if (line_len <= 0) return count == 0 ? -1 : count;
      continue;
    }
    if (c != '%') {
      if (pos >= line_len || line[pos] != c) return count;
      ++pos;
      ++i;
      continue;
    }
    ++i;  // the '%'

    bool trim_trailing = false;
    char fill = ' ';
    if (i < end && (format[i] == '-' || format[i] == '+')) {
      trim_trailing = format[i] == '-';
      if (++i == end) return count;
      fill = format[i++];
    }
    bool ok = true;
    const int width = field_number(format, i, arg, ok);
    int precision = 0;
    if (i < end && format[i] == '.') {
      ++i;
      precision = field_number(format, i, arg, ok);
    }
    if (!ok) return count;
    char modifier = 0;
    if (i < end && is_one_of(format[i], "ahou")) modifier = format[i++];
    char conversion;
    if (modifier != 0) {
      // A modifier before anything but c s i l x p b is itself a 16-bit
      // conversion; the character after it is read again as format text.
      conversion = i < end && is_one_of(format[i], "csilxpb") ? format[i++] : 'i';
    } else {
      if (i == end) return count;
      conversion = format[i++];
    }
    const int base = modifier == 'h' ? 16 : (modifier == 'o' ? 8 : 10);

    // The field.
    const int remembered = pos;
    int start;
    int length;
    if (width <= 0) {
      while (pos < line_len && !is_printable(line[pos])) ++pos;
      start = pos;
      while (pos < line_len && is_printable(line[pos])) ++pos;
      length = pos - start;
    } else {
      start = pos;
      length = width < line_len - pos ? width : line_len - pos;
      if (length > 0 && line[start + length - 1] == '\n') --length;
      pos = start + length;
    }
    if (trim_trailing) {
      while (length > 0 && line[start + length - 1] == fill) --length;
    } else {
      while (length > 0 && line[start] == fill) {
        ++start;
        --length;
      }
    }
    const std::string_view field(line + start, static_cast<size_t>(length));
    const int limit = precision > 0 && precision < length ? precision : length;

    switch (conversion) {
      case 'x':
        break;
      case 'p': {
        const ScanArg* a = arg.take(ScanArg::Kind::Chars);
        if (a == nullptr || a->buffer.empty()) return count;
        const int n = limit < static_cast<int>(a->buffer.size())
                          ? limit
                          : static_cast<int>(a->buffer.size()) - 1;
        std::memcpy(a->buffer.data(), field.data(), static_cast<size_t>(n));
        a->buffer[static_cast<size_t>(n)] = '\0';
        count += 1;
        break;
      }
      case 'b': {
        const ScanArg* a = arg.take(ScanArg::Kind::Text);
        if (a == nullptr || a->length == nullptr) return count;
        const int n =
            limit < static_cast<int>(a->buffer.size()) ? limit : static_cast<int>(a->buffer.size());
        std::memcpy(a->buffer.data(), field.data(), static_cast<size_t>(n));
        *a->length = static_cast<int16_t>(n);
        count += 2;
        break;
      }
      case 'i':
      case 's':
      case 'c':
      case 'l': {
        const ScanArg::Kind kind = conversion == 'l'   ? ScanArg::Kind::Long
                                   : conversion == 'c' ? ScanArg::Kind::Byte
                                                       : ScanArg::Kind::Word;
        const ScanArg* a = arg.take(kind);
        if (a == nullptr || a->target == nullptr) return count;
        int32_t value = 0;
        if (modifier == 'a') {
          // Raw bytes, first one highest; each byte is sign-extended.
          for (char ch : field) {
            const auto byte = static_cast<int32_t>(static_cast<signed char>(ch));
            if (kind == ScanArg::Kind::Long) {
              value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8) | byte;
            } else {
              value = static_cast<int16_t>(((value & 0xFF) << 8) | byte);
            }
          }
        } else if (kind == ScanArg::Kind::Long) {
          if (parse_long(field, value, base) != length) return count;
        } else {
          int16_t word = 0;
          if (parse_int(field, word, base) != length) return count;
          value = word;
        }
        if (kind == ScanArg::Kind::Long) {
          *static_cast<int32_t*>(a->target) = value;
        } else if (kind == ScanArg::Kind::Byte) {
          *static_cast<uint8_t*>(a->target) = static_cast<uint8_t>(value & 0xFF);
        } else {
          *static_cast<int16_t*>(a->target) = static_cast<int16_t>(value);
        }
        count += 1;
        break;
      }
      default:  // any other character must stand at the remembered position
        pos = remembered;
        if (pos >= line_len || line[pos] != conversion) return count;
        ++pos;
        break;
    }
  }
  return count;
}

int fmt_vscan(std::string_view text, std::string_view format, std::span<const ScanArg> args) {
  TextReader reader{text};
  return fmt_scan_engine(text_reader, &reader, format, args);
}

int real_from_text(std::string_view text, double& out, int extra_exponent) {
  const size_t n = text.size();
  size_t at = 0;
  while (at < n && !is_printable(text[at])) ++at;
  bool negative = false;
  if (at < n && text[at] == '-') {
    negative = true;
    ++at;
  }
  uint64_t a = 0;
  int32_t d = extra_exponent;  // decimal exponent
  int f = 0;                   // 0, or 1 + the digits after the point
  int bin = 64;                // binary exponent
  for (; at < n; ++at) {
    const char c = text[at];
    if (is_digit(c)) {
      if (top_word(a) <= 0x1998) {
        a = a * 10 + static_cast<uint64_t>(c - '0');
      } else {
        ++d;  // beyond 19 digits: dropped, but it still counts
      }
      if (f != 0) ++f;
      continue;
    }
    if (c == '.' && f == 0) {
      f = 1;
      continue;
    }
    if (c == 'e' || c == 'E') {
      ++at;
      int16_t ignored = 0;
      const std::string_view rest = text.substr(at);
      const int used = parse_int(rest, ignored, 10);
      d += exponent_value(rest.substr(0, static_cast<size_t>(used)));
      at += static_cast<size_t>(used);
    }
    break;  // a NUL or any other character ends the number
  }
  const int consumed = static_cast<int>(at);

  if (f != 0) d -= f - 1;
  if (d > 350) d = 350;
  if (d < -350) a = 0;
  if (a == 0) {
    out = 0.0;
    return consumed;
  }
  while (top_word(a) == 0) {
    a <<= 16;
    bin -= 16;
  }
  for (int32_t k = 0; k < d; ++k) {  // x 10
    uint64_t lost = 0;
    while (top_word(a) > 0x3332) {
      lost = a % 2;
      a /= 2;
      ++bin;
    }
    a = a * 5 + 2 * lost;
    ++bin;
  }
  for (int32_t k = 0; k < -d; ++k) {  // / 10
    while (top_word(a) < 0x7FFF) {
      a *= 2;
      --bin;
    }
    const uint64_t r = a % 5;
    a = a / 5 * 4 + (r - r / 2);
    bin -= 3;
  }
  // Normalise: the leading 1 leaves A, the 52 bits after it are the fraction.
  uint64_t out_bit;
  do {
    out_bit = a >> 63;
    a <<= 1;
    if (out_bit == 0) --bin;
  } while (out_bit == 0);
  a /= 4096;
  bin += 1022;
  if (bin < 1) {
    a = 0;
  } else if (bin >= 2047) {
    a = uint64_t{0x7FF0} << 48;  // infinity (2047 with fraction bits would be a NaN)
  } else {
    a |= static_cast<uint64_t>(bin) << 52;
  }
  if (negative) a |= uint64_t{1} << 63;
  std::memcpy(&out, &a, sizeof out);
  return consumed;
}

double real_from_int(int16_t value) {
  char text[8];
  const int n = fmt_print(text, sizeof text, "%i", value);
  double out = 0;
  real_from_text(std::string_view(text, static_cast<size_t>(n)), out, 0);
  return out;
}

int16_t real_to_int(double value) {
  const RealDigits dg = real_to_digits(value, 15);
  return leading_digits<int16_t>(dg, dg.exponent);
}

int32_t real_to_long(double value, int scale) {
  const RealDigits dg = real_to_digits(value, 15);
  return leading_digits<int32_t>(dg, dg.exponent + scale);
}

double real_fraction(double value) {
  const RealDigits dg = real_to_digits(value, 15);
  const int e = dg.exponent;
  if (e >= 15) return 0;
  const int first = e > 0 ? e : 0;
  double out = 0;
  real_from_text(std::string_view(dg.digits + first, static_cast<size_t>(15 - first)), out, e - 15);
  return out;
}
