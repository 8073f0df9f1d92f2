#pragma once
// The scanner (the counterpart of fmt_print, with the same format grammar)
// and the conversions between texts, integers and reals.
//
// Format grammar: "%" [flag fill] [width] ["." precision] [modifier] conv,
// where flag is "-" or "+" followed by exactly one fill character, width and
// precision are digits or "n" (taken from the next argument), and the
// modifier is "a" (raw bytes), "h" (base 16), "o" (base 8) or "u".
// Conversions and their targets (one ScanArg each):
//   %i %s   int16_t*            parse_int of the field in the base
//   %c      uint8_t*            as %i, the low 8 bits
//   %l      int32_t*            parse_long of the field in the base
//   %a...   as above            the field's bytes packed, first byte highest
//   %p      char buffer         the field, at most the precision, then a NUL
//                               (cut to fit the buffer with its NUL)
//   %b      ScanText            the field without NUL, its length stored;
//                               counts as two values
//   %x      none                the field is skipped
//   %n      int                 a width or precision value
//   a modifier alone            int16_t*; the next character is format text
// Any other conversion character must stand at the input position.
//
// Without a width a field is the run of characters 33..126 after skipping
// all others; with a width w it is the next min(w, rest of line) characters.
// A blank in the format matches exactly one blank; a line feed in the format
// drops the rest of the input line and goes on with the next one.
//
// Reals are IEEE doubles built and taken apart with 64-bit integer arithmetic
// only; their decimal digits come from real_to_digits (support/real_render.hpp).

#include <cstdint>
#include <span>
#include <string_view>

// The target of %b: the characters go to `buffer` (cut to its size), their
// number to *length.
struct ScanText {
  std::span<char> buffer;
  int16_t* length;
};

struct ScanArg {
  enum class Kind : uint8_t { Value, Word, Byte, Long, Chars, Text };
  Kind kind;
  int value = 0;              // Value
  void* target = nullptr;     // Word: int16_t*, Byte: uint8_t*, Long: int32_t*
  std::span<char> buffer;     // Chars, Text
  int16_t* length = nullptr;  // Text

  ScanArg(int v) : kind(Kind::Value), value(v) {}
  ScanArg(int16_t* p) : kind(Kind::Word), target(p) {}
  ScanArg(uint8_t* p) : kind(Kind::Byte), target(p) {}
  ScanArg(int32_t* p) : kind(Kind::Long), target(p) {}
  ScanArg(std::span<char> b) : kind(Kind::Chars), buffer(b) {}
  template <std::size_t N>
  ScanArg(char (&b)[N]) : kind(Kind::Chars), buffer(b, N) {}
  ScanArg(ScanText t) : kind(Kind::Text), buffer(t.buffer), length(t.length) {}
};

// Supplies the input a line at a time: places up to `size` characters in
// `buffer` and answers their number, 0 when the input is exhausted.
using ScanReader = int (*)(void* context, char* buffer, int size);

// Size of the scanner's line buffer.
inline constexpr int kScanLineSize = 512;

// Scans the input of `reader` with `format`, storing through `args` in the
// order the format consumes them. Answers the number of values stored, or -1
// when the input is empty (or, after a line feed in the format, ends before
// any value was stored). An empty format answers 0. Scanning stops at the
// first literal that does not match or numeric field that is not wholly a
// number; the count then tells how far it got.
// Requires: each argument is of the kind its conversion needs.
int fmt_scan_engine(ScanReader reader, void* context, std::string_view format,
                    std::span<const ScanArg> args);

// Scans `text` (split into lines after each line feed).
int fmt_vscan(std::string_view text, std::string_view format, std::span<const ScanArg> args);

template <class... Args>
int fmt_scan(std::string_view text, std::string_view format, Args&&... args) {
  const ScanArg list[sizeof...(Args) + 1] = {ScanArg(args)..., ScanArg(0)};
  return fmt_vscan(text, format, std::span<const ScanArg>(list, sizeof...(Args)));
}

// Reads a decimal real from the front of `text`: characters outside 33..126
// are skipped, then an optional "-" ("+" is not accepted), digits with at
// most one ".", and an optional exponent "e"/"E" followed by a signed decimal.
// The value read is multiplied by 10^extra_exponent. A NUL ends the number.
// Magnitudes beyond the largest double give infinity, below the smallest
// normal double zero. Answers the characters consumed (skipped ones and the
// exponent included); 0 and +0.0 in `out` when no number starts there.
// The conversion truncates: the result may be one unit in the last place
// below the correctly rounded double.
int real_from_text(std::string_view text, double& out, int extra_exponent);

// The 16-bit value as a real (exact).
double real_from_int(int16_t value);

// The real truncated toward zero, wrapping in 16 bits. Uses the value rounded
// to 15 significant digits. Meant for magnitudes below 10^15.
int16_t real_to_int(double value);

// value * 10^scale truncated toward zero, wrapping in 32 bits. Uses the value
// rounded to 15 significant digits. Meant for results of up to 15 digits.
int32_t real_to_long(double value, int scale);

// The fractional part of |value|, to 15 significant digits of |value|
// (0 when the integer part has 15 or more digits). Never negative.
double real_fraction(double value);
