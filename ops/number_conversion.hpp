#pragma once
// Number recognition: the rules that decide whether a cell's text is a
// number in one of the three notations, and what plain number it stands for.
//
// Pasted cells keep what the report printed: blanks, thousands separators,
// currency signs, trailing minus signs, credit marks (CR), percent signs and
// parentheses for negatives. number_recognise strips all of that and yields a
// plain number text ("-", digits, "." as decimal point, the exponent as it
// stood) and a spreadsheet format code. The conversion commands (Num) and
// every file writer use it; the writers always in US notation.
//
// Everything here is pure: no grid, no screen, no allocation.

#include <cstdint>
#include <string_view>

// Decimal and thousands separators of a number text.
enum class Notation : uint8_t {
  None = 0,      // the user cancelled a choice
  US = 1,        // 1,234.56
  European = 2,  // 1.234,56
  Metric = 3,    // 1 234.56
};

// The notation's letter in journal lines: "U", "E" or "M" ("" for None).
const char* notation_letter(Notation notation);

// Format codes (one byte, stored by the worksheet writer). The low nibble of
// every code but kNumberText is the number of decimals, at most 15.
enum : uint8_t {
  kNumberText = 0xF5,        // not a number, or a number with extra characters
  kNumberFixed = 0x80,       // plain number
  kNumberScientific = 0x90,  // the mantissa was followed by an exponent
  kNumberCurrency = 0xA0,    // a "$" was found
  kNumberPercent = 0xB0,     // a trailing "%" was found
  kNumberThousands = 0xC0,   // thousands separators were present
};

// Result of number_groups.
struct NumberGroups {
  int chars = 0;     // characters of the mantissa, from its first non-blank; 0 = not valid
  int decimals = 0;  // digits after the decimal point
};

// Checks that `text` (after leading blank-like bytes) is a correctly grouped
// mantissa in `notation`, up to an "e"/"E" or the end. Sets `format_code` to
// kNumberThousands when a thousands separator is met while it is still
// kNumberText (even when the text turns out not to be valid).
NumberGroups number_groups(std::string_view text, Notation notation, uint8_t& format_code);

// Result of number_recognise.
struct Recognised {
  int length = 0;  // length of the number text in the output; 0 = not a number
  uint8_t format_code = kNumberText;
};

// Recognises `text` as a number in `notation`. On success writes the plain
// number text to out[0 .. length) (thousands separators removed, "." as the
// decimal point, cut at `out_size`) and gives its format code. A number with
// extra characters around it (leading zeros, units, the R of a credit mark)
// still yields its text but with kNumberText.
// Requires: notation is US, European or Metric.
Recognised number_recognise(std::string_view text, char* out, int out_size, Notation notation);

// Keeps only the digits of `text` and its decimal point ("," in European
// notation, "." otherwise; only when it occurs exactly once), writing "." for
// it and dropping a final one. Returns the length written to out (at most
// out_size), 0 when the text has no digit.
int digits_only(std::string_view text, char* out, int out_size, Notation notation);

// The vote of one cell for a notation, gathered by NotationVote.
// Cells valid in exactly one notation vote for it; cells valid in several
// notations vote for nothing but must agree on the number of decimals;
// cells valid in none are ignored.
class NotationVote {
 public:
  // Counts one non-empty cell. Returns false once the cells are
  // inconsistent (this one or an earlier one); further calls change nothing.
  bool add(std::string_view text);
  bool consistent() const { return consistent_; }
  // The agreed notation, US when no cell voted. Meaningful only while
  // consistent().
  Notation result() const { return vote_ == Notation::None ? Notation::US : vote_; }

 private:
  Notation vote_ = Notation::None;
  bool consistent_ = true;
};
