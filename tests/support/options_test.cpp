// The option parser with the program's own specification string, and the
// integer parsers.

#include "support/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Feeds argument lists to parse_options and checks three results: the targets that changed, the
// unmatched text it returns, and the arguments left in argv. OptionRun builds a fresh argv and a
// fresh set of targets for a case, parses in its constructor and keeps the outcome for the table
// test to compare as strings. A separate test covers entries that collect values into a list, and
// the last one checks the values and consumed lengths of parse_int and parse_long.
constexpr const char* kSpec =
    "tasmania,mono,bw,color,dos,bios,hdwr,h*,t*,nm,pl#,flt,wks,dif,csv?,slk,fxl#,dbf";

// The start-up targets, with their defaults, and a run of parse_options over
// an argument list. summary() names every target that left its default.
struct OptionRun {
  // The flags start at 0, but pl and csv start at -1 because 0 is a possible result: "-csv"
  // without a character stores 0, and summary() must still report it.
  int16_t tasmania = 0, mono = 0, bw = 0, color = 0, dos = 0, bios = 0, hdwr = 0;
  // Null means the option was not given; "-h" as the last argument stores an empty text instead. A
  // copy of an OptionRun would have h and t pointing into the strings of the original, so use the
  // object where it was built.
  const char* h = nullptr;
  const char* t = nullptr;
  int16_t nm = 0, pl = -1, flt = 0, wks = 0, dif = 0, csv = -1, slk = 0, fxl = 0, dbf = 0;

  std::string unmatched = "-";  // "-" when parsing ended normally
  std::vector<std::string> rest;
  // The argument texts, kept for as long as h and t point into them.
  std::vector<std::string> args;

  explicit OptionRun(std::vector<std::string> given) : args(std::move(given)) {
    // The program name takes the first place, as in a real argv. parse_options steps over it, so
    // it does not appear in rest.
    args.insert(args.begin(), "trawlex");
    std::vector<char*> argv;
    // Pointers are taken only after the insert above, which moves the strings. Changing args after
    // this point would leave them dangling.
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null is not counted in argc, which is taken from args and not from argv.
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    char** v = argv.data();
    // Targets must follow the order of the 18 entries in kSpec, with matching types: a text
    // pointer for *, a 16-bit integer for #, ? and plain flags. Entry order matters too, since the
    // first match wins: hdwr stands before h*, otherwise "-hdwr" would be read as h with the text
    // "dwr". The call moves argc and v on to what is left over.
    const char* u = parse_options(argc, v, kSpec, &tasmania, &mono, &bw, &color, &dos, &bios, &hdwr,
                                  &h, &t, &nm, &pl, &flt, &wks, &dif, &csv, &slk, &fxl, &dbf);
    if (u != nullptr) unmatched = u;
    for (int i = 0; i < argc; ++i) rest.emplace_back(v[i]);
    EXPECT_EQ(v[argc], nullptr) << "argv and argc must stay consistent";
  }

  std::string summary() const {
    std::string s;
    auto word = [&](const char* name, int16_t v, int16_t def) {
      if (v != def) s += std::string(s.empty() ? "" : " ") + name + "=" + std::to_string(v);
    };
    auto text = [&](const char* name, const char* v) {
      // Tests for null and not for emptiness, so an empty text still shows as h=''.
      if (v != nullptr) s += std::string(s.empty() ? "" : " ") + name + "='" + v + "'";
    };
    const struct {
      const char* name;
      int16_t value;
      int16_t fallback;
    } words[] = {{"tasmania", tasmania, 0},
                 {"mono", mono, 0},
                 {"bw", bw, 0},
                 {"color", color, 0},
                 {"dos", dos, 0},
                 {"bios", bios, 0},
                 {"hdwr", hdwr, 0},
                 {"nm", nm, 0},
                 {"pl", pl, -1},
                 {"flt", flt, 0},
                 {"wks", wks, 0},
                 {"dif", dif, 0},
                 {"csv", csv, -1},
                 {"slk", slk, 0},
                 {"fxl", fxl, 0},
                 {"dbf", dbf, 0}};
    // The order of the output is fixed here, texts first and then the words in table order,
    // whatever the order on the command line: "-csv;nm" gives "nm=1 csv=59".
    text("h", h);
    text("t", t);
    for (const auto& w : words) word(w.name, w.value, w.fallback);
    return s;
  }
};

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  // The brackets make an empty argument visible as "[]".
  for (const std::string& a : v) s += (s.empty() ? "" : " ") + ("[" + a + "]");
  return s;
}

TEST(ParseOptions, StartupSpecification) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* settings;
    const char* unmatched;
    const char* rest;
  } table[] = {
      {"glued number", {"-pl66", "report.txt"}, "pl=66", "-", "[report.txt]"},
      {"number must be glued", {"-pl", "66"}, "", "pl", "[-pl] [66]"},
      {"optional character", {"-csv;"}, "csv=59", "-", ""},
      {"optional character absent", {"-csv"}, "csv=0", "-", ""},
      {"text from the next argument", {"-h", "/x/help.hlp", "f"}, "h='/x/help.hlp'", "-", "[f]"},
      {"glued text", {"-hX:\\HELP\\"}, "h='X:\\HELP\\'", "-", ""},
      {"text as the last argument is empty", {"-h"}, "h=''", "-", ""},
      {"earlier entry wins", {"-hdwr"}, "hdwr=1", "-", ""},
      {"text entry takes the rest", {"-hfile"}, "h='file'", "-", ""},
      {"scratch prefix", {"-t/tmp/x", "r"}, "t='/tmp/x'", "-", "[r]"},
      {"tasmania before t", {"-tasmania"}, "tasmania=1", "-", ""},
      {"glued flags", {"-nmmono"}, "mono=1 nm=1", "-", ""},
      {"flag then garbage", {"-monoxyz", "r"}, "mono=1", "xyz", "[-monoxyz] [r]"},
      {"hexadecimal number", {"-fxl0x50"}, "fxl=80", "-", ""},
      {"octal number", {"-fxl017"}, "fxl=15", "-", ""},
      {"number then a glued flag", {"-pl66nm"}, "nm=1 pl=66", "-", ""},
      {"a lone minus ends the options", {"-", "-mono"}, "", "-", "[-] [-mono]"},
      {"double minus is consumed", {"--", "-mono"}, "", "-", "[-mono]"},
      {"plus option matches nothing", {"+mono"}, "", "+mono", "[+mono]"},
      {"unknown option", {"-bw", "-zap", "f"}, "bw=1", "zap", "[-zap] [f]"},
      {"first non-option ends the options",
       {"-dos", "report", "-mono"},
       "dos=1",
       "-",
       "[report] [-mono]"},
      {"no arguments", {}, "", "-", ""},
      {"empty argument ends the options", {"", "-mono"}, "", "-", "[] [-mono]"},
      {"several options",
       {"-color", "-wks", "-pl60", "-csv,", "f"},
       "color=1 pl=60 wks=1 csv=44",
       "-",
       "[f]"},
      {"character then more options", {"-csv;nm"}, "nm=1 csv=59", "-", ""},
  };
  for (const Case& c : table) {
    // Settings made before a mismatch stay: "-monoxyz" sets mono and then returns "xyz", while the
    // whole argument remains in argv. A character option stores the character code, 59 for a
    // semicolon.
    const OptionRun run(c.args);
    EXPECT_EQ(run.summary(), c.settings) << c.label;
    EXPECT_EQ(run.unmatched, c.unmatched) << c.label;
    EXPECT_EQ(joined(run.rest), c.rest) << c.label;
  }
}

TEST(ParseOptions, ListsFillFromTheEnd) {
  // Element 0 holds the number of free places and also the index of the next one to fill. 5 goes
  // to list[3], 6 to list[2] and 7 to list[1], with the count falling from 3 to 0, so 8 finds no
  // room.
  int16_t list[4] = {3, 0, 0, 0};
  int16_t flag = 0;
  std::vector<std::string> args = {"prog", "-n5", "-n6", "-x", "-n7", "-n8", "file"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  int argc = static_cast<int>(argv.size());
  char** v = argv.data();
  // The > marks n# as a list, and x follows it without a comma. The -x between the values shows
  // that the list carries on after another option.
  const char* u = parse_options(argc, v, "n#>x", OptionList{list}, &flag);
  ASSERT_NE(u, nullptr) << "the fourth value finds the list full";
  EXPECT_STREQ(u, "n8");
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[3], 5);
  EXPECT_EQ(list[2], 6);
  EXPECT_EQ(list[1], 7);
  // The argument that failed is not consumed, so "-n8" and "file" remain.
  EXPECT_EQ(argc, 2);
  EXPECT_STREQ(v[0], "-n8");
}

TEST(ParseInt, Cases) {
  struct Case {
    const char* label;
    std::string text;
    int base;
    int16_t value;
    // Counts the characters passed over, including leading blanks, the sign, the 0x prefix and a
    // trailing L: " -0x1F" is 1 + 1 + 2 + 2 = 6.
    int consumed;
  } table[] = {
      {"hex with blank, sign and prefix", " -0x1F", 16, -31, 6},
      {"trailing L", "12L", 10, 12, 3},
      {"9 counts in base 8", "19", 8, 17, 2},
      {"lone plus", "+", 10, 0, 1},
      {"empty", "", 10, 0, 0},
      {"letter ends a decimal number", "12a", 10, 12, 2},
      {"letters in base 36", "zz", 36, 35 * 36 + 35, 2},
      {"uppercase hex", "FF", 16, 255, 2},
      {"0x only in base 16", "0x1F", 10, 0, 1},
      {"0x needs two characters", "0", 16, 0, 1},
      {"wraps in 16 bits", "65537", 10, 1, 5},
      {"control characters skipped", "\t\n7", 10, 7, 3},
      {"L after no digits", "-L", 10, 0, 2},
      {"stops at a blank", "1 2", 10, 1, 1},
  };
  for (const Case& c : table) {
    // Starts at a value no row expects, which proves that 0 is stored even when there are no
    // digits to read.
    int16_t v = -999;
    EXPECT_EQ(parse_int(c.text, v, c.base), c.consumed) << c.label;
    EXPECT_EQ(v, c.value) << c.label;
  }
  int32_t l = 0;
  EXPECT_EQ(parse_long("-2147483648", l, 10), 11);
  EXPECT_EQ(l, INT32_MIN);
  // 4294967297 is 2^32 + 1, so 1 is left after the wrap.
  EXPECT_EQ(parse_long("4294967297", l, 10), 10);
  EXPECT_EQ(l, 1) << "wraps in 32 bits";
  EXPECT_EQ(parse_long("0x7fffffffl", l, 16), 11);
  EXPECT_EQ(l, 0x7fffffff);
}

}  // namespace
