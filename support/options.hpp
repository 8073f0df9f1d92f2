#pragma once
// The command-line option parser and the integer parsers.
//
// parse_options reads options described by a specification string: entries
// separated by "," (or ">" for list entries, below); each entry is an option
// name, optionally followed by one value marker:
//   (none) flag                  stores 1
//   "*"    text                  stores a pointer into the argument vector
//   "#"    number                stores a 16-bit integer (glued: "-pl66";
//                                "0x" prefix = hexadecimal, "0" = octal)
//   "?"    optional character    stores the character code, 0 when none
// Options start with "-" (dropped) or "+" (kept as part of the name); several
// options may be glued into one argument ("-nmmono"); "--" ends the options.
// Entries are tried in the order of the specification; the first match wins.
//
// An entry that ends with ">" instead of "," appends to a list: an array of
// 16-bit words whose word 0 is the number of free places; each value taken
// decrements word 0 and is stored at index (new word 0) + 1, so the list fills
// from its end towards its start. A full list makes the option unmatched.
//
// Targets are written only when their option is given: callers set defaults.

#include <cstdint>
#include <span>
#include <string_view>

// A list target for an entry ending with ">". Word 0 of `words` is the number
// of free places.
struct OptionList {
  std::span<int16_t> words;
};

// Where one entry's value goes, in the order of the entries.
//   int16_t*     flag, number or character entries
//   const char** text entries
//   OptionList   entries ending with ">" (flag, number or character values)
struct OptionTarget {
  enum class Kind : uint8_t { Word, Text, List };
  Kind kind;
  int16_t* word = nullptr;
  const char** text = nullptr;
  std::span<int16_t> list;

  OptionTarget(int16_t* w) : kind(Kind::Word), word(w) {}
  OptionTarget(const char** t) : kind(Kind::Text), text(t) {}
  OptionTarget(OptionList l) : kind(Kind::List), list(l.words) {}
};

// Parses the options of (argc, argv). On entry argv[0] is the program name and
// argc includes it. On return argv points at the first argument not consumed
// and argc counts the arguments from there to the end (0 when none is left).
// Answers nullptr when the options ended normally, or the text of the first
// option that matched no entry (a pointer into its argument, after the dropped
// "-"); that argument is not consumed. Targets written before the stop keep
// their values.
// Requires: one target per entry, of the kind the entry's marker needs.
const char* parse_options(int& argc, char**& argv, std::string_view specification,
                          std::span<const OptionTarget> targets);

template <class... Targets>
const char* parse_options(int& argc, char**& argv, std::string_view specification,
                          Targets... targets) {
  const OptionTarget list[] = {OptionTarget(targets)...};
  return parse_options(argc, argv, specification, std::span<const OptionTarget>(list));
}

// Reads an integer from the front of `text` in `base` (2 to 36): characters
// outside 33..126 are skipped, then an optional "-" or "+", then (base 16
// only) an optional "0x"/"0X", then digits: "0"-"9" count 0-9 in every base,
// letters count 10-35 and end the number when not below the base. The value
// wraps in 16 bits (parse_int) or 32 bits (parse_long) and is stored also when
// no digit was found (0). A following "l" or "L" is consumed too.
// Answers the number of characters consumed, skipped ones included.
int parse_int(std::string_view text, int16_t& value, int base);
int parse_long(std::string_view text, int32_t& value, int base);
