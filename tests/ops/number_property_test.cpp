// number_recognise against texts formatted from known values: random numbers
// printed the ways reports print them, in the three notations, must give
// back the value's plain form (and the format code its marks call for);
// random texts that are not numbers must not be taken as numbers. The seed
// is fixed, so every run sees the same texts.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ops/number_conversion.hpp"

namespace {

class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return range(0, 99) < percent; }
  std::string digits(int n, bool leading_zero_ok) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      s += static_cast<char>('0' + (i == 0 && !leading_zero_ok ? range(1, 9) : range(0, 9)));
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

char thousands_of(Notation n) {
  return n == Notation::European ? '.' : n == Notation::Metric ? ' ' : ',';
}
char decimal_of(Notation n) { return n == Notation::European ? ',' : '.'; }

std::string grouped(const std::string& digits, char separator) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

struct Sample {
  std::string text;
  std::string plain;  // the value's plain form
  int code;           // expected format code
};

// A value and one way a report prints it.
Sample make_number(Gen& g, Notation n) {
  // The value: integer digits ("" for a form like ".5"), decimals, exponent.
  std::string whole;
  const int shape = g.range(0, 9);
  if (shape == 0) {
    whole = "0";
  } else if (shape > 1) {
    whole = g.digits(g.range(1, 10), false);
  }
  std::string decimals = g.chance(60) || whole.empty() ? g.digits(g.range(1, 17), true) : "";
  const bool negative = g.chance(40);
  std::string exponent;
  if (g.chance(10)) {
    exponent = std::string(1, g.chance(50) ? 'E' : 'e') +
               (g.chance(50) ? std::string(1, g.chance(50) ? '+' : '-') : "") +
               g.digits(g.range(1, 3), true);
  }

  const bool group = whole.size() > 3 && g.chance(60);
  std::string body = group ? grouped(whole, thousands_of(n)) : whole;
  if (!decimals.empty()) body += decimal_of(n) + decimals;
  body += exponent;
  const int mark = exponent.empty() ? g.range(0, 5) : 0;  // 1 "$", 2 "%"
  if (mark == 2) body += "%";
  // The sign, written one way; a credit mark counts as extra characters.
  bool junk = false;
  if (negative) {
    switch (g.range(0, 3)) {
      case 0:
        body = "-" + body;
        break;
      case 1:
        body += "-";
        break;
      case 2:
        body = "(" + body + ")";
        break;
      default:
        body += g.chance(50) ? "CR" : "cr";
        junk = true;
        break;
    }
  } else if (g.chance(15)) {
    body = "+" + body;
  }
  if (mark == 1) body = "$" + body;
  const std::string text = std::string(static_cast<size_t>(g.range(0, 3)), ' ') + body +
                           std::string(static_cast<size_t>(g.range(0, 3)), ' ');

  Sample s;
  s.text = text;
  s.plain = (negative ? "-" : "") + whole + (decimals.empty() ? "" : "." + decimals) + exponent;
  int base = group ? kNumberThousands : kNumberFixed;
  if (mark == 1) base = kNumberCurrency;
  if (mark == 2) base = kNumberPercent;
  if (!exponent.empty()) base = kNumberScientific;
  s.code = junk ? kNumberText : base + std::min(static_cast<int>(decimals.size()), 15);
  return s;
}

// A text that is not a number in notation n (length 0 expected), or with
// `junk_only` a number with extra characters (code kNumberText expected).
std::string make_non_number(Gen& g, Notation n, bool& junk_only) {
  const char G = thousands_of(n);
  const char D = decimal_of(n);
  junk_only = false;
  switch (g.range(0, 7)) {
    case 0: {  // no digit at all
      static const std::string chars = "abcXYZ/-+()$%.,:# ";
      std::string s;
      const int len = g.range(1, 8);
      for (int i = 0; i < len; ++i)
        s += chars[static_cast<size_t>(g.range(0, static_cast<int>(chars.size()) - 1))];
      return s;
    }
    case 1:  // a short group after the last thousands separator
      return g.digits(g.range(1, 3), false) + G + g.digits(g.range(1, 2), true);
    case 2:  // nothing before the first thousands separator
      if (n == Notation::Metric) return g.digits(2, false) + "." + g.digits(2, true) + "." + "1";
      return std::string(1, G) + g.digits(3, true);
    case 3:  // two decimal points
      return g.digits(g.range(1, 3), false) + D + g.digits(g.range(1, 3), true) + D +
             g.digits(g.range(1, 3), true);
    case 4: {  // a letter among the digits (e would start an exponent)
      static const std::string letters = "abcdfghijklmnopqrstuvwxyzABXZ";
      return g.digits(g.range(1, 4), false) +
             letters[static_cast<size_t>(g.range(0, static_cast<int>(letters.size()) - 1))] +
             g.digits(g.range(1, 4), true);
    }
    case 5: {  // the other notation's grouped number with one or two decimals
      if (n == Notation::Metric) return g.digits(2, false) + "/" + g.digits(2, true);
      const Notation other = n == Notation::US ? Notation::European : Notation::US;
      return grouped(g.digits(g.range(4, 9), false), thousands_of(other)) + decimal_of(other) +
             g.digits(g.range(1, 2), true);
    }
    case 6:  // a date or a range
      return g.digits(2, false) + (g.chance(50) ? "/" : "-") + g.digits(2, true) + "/" +
             g.digits(2, true);
    default: {  // a number with a unit, a label or leading zeros
      junk_only = true;
      const std::string number = g.digits(g.range(1, 5), false);
      switch (g.range(0, 2)) {
        case 0:
          return number + " kg";
        case 1:
          return "No " + number;
        default:
          return "00" + number;
      }
    }
  }
}

std::string shown(const std::string& s) { return "«" + s + "»"; }

TEST(NumberRecogniseProperty, FormattedValuesComeBackAsTheirPlainForm) {
  Gen g(20261220);
  int failures = 0;
  for (const Notation n : {Notation::US, Notation::European, Notation::Metric}) {
    for (int i = 0; i < 4000 && failures < 20; ++i) {
      const Sample s = make_number(g, n);
      char out[64];
      const Recognised r = number_recognise(s.text, out, sizeof out, n);
      const std::string got(out, static_cast<size_t>(r.length));
      if (got != s.plain || r.format_code != s.code) {
        ++failures;
        ADD_FAILURE() << notation_letter(n) << " " << shown(s.text) << ": got " << shown(got)
                      << " code " << std::hex << int(r.format_code) << ", expected "
                      << shown(s.plain) << " code " << s.code;
      }
    }
  }
}

TEST(NumberRecogniseProperty, TextsThatAreNotNumbersAreNotTakenAsNumbers) {
  Gen g(4711);
  int failures = 0;
  for (const Notation n : {Notation::US, Notation::European, Notation::Metric}) {
    for (int i = 0; i < 4000 && failures < 20; ++i) {
      bool junk_only = false;
      const std::string text = make_non_number(g, n, junk_only);
      char out[64];
      const Recognised r = number_recognise(text, out, sizeof out, n);
      const bool taken = junk_only ? r.format_code != kNumberText : r.length != 0;
      if (taken) {
        ++failures;
        ADD_FAILURE() << notation_letter(n) << " " << shown(text) << " taken as "
                      << shown(std::string(out, static_cast<size_t>(r.length))) << " code "
                      << std::hex << int(r.format_code);
      }
    }
  }
}

// Texts the random runs found: a zero that is the whole mantissa, followed
// by a mark, a sign, a credit mark or an exponent, was skipped as a leading
// zero, so "0%" or "0-" was no number at all.
TEST(NumberRecogniseProperty, ZeroBeforeAMarkIsANumber) {
  struct Row {
    const char* text;
    const char* plain;
    int code;
  };
  const Row rows[] = {{"0%", "0", 0xB0},   {"0-", "-0", 0x80},   {"(0)", "-0", 0x80},
                      {"0CR", "-0", 0xF5}, {"0E5", "0E5", 0x90}, {" 0 ", "0", 0x80},
                      {"$0", "0", 0xA0},   {"0 kg", "0", 0xF5},  {"007", "7", 0xF5},
                      {"0x12", "12", 0xF5}};
  for (const Row& row : rows) {
    char out[64];
    const Recognised r = number_recognise(row.text, out, sizeof out, Notation::US);
    EXPECT_EQ(std::string(out, static_cast<size_t>(r.length)), row.plain) << row.text;
    EXPECT_EQ(r.format_code, row.code) << row.text;
  }
}

}  // namespace
