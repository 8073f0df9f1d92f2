// The directory search's wildcard rules on the names the system gives.

#include <gtest/gtest.h>

#include <string>

#include "screen/platform.hpp"

namespace {

TEST(Wildcard, DosRulesOnSystemNames) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"SALES.PRN", "*.prn", true},
      {"sales.prn", "S?LES.*", true},
      {"README", "*.*", true},  // "X.*" also names "X"
      {"README", "READ?", false},
      {"a.b.c", "*.c", true},
      // "?" is one character, however many bytes it takes
      {"Relatório.prn", "Relat?rio.prn", true},
      {"Relatório.prn", "Relat??rio.prn", false},
      {"Março €.csv", "Mar?o ?.csv", true},
      {"Иван.txt", "????.txt", true},
      {"Иван.txt", "*?.txt", true},
      {"Jos\xe9.prn", "Jos?.prn", true},  // a Latin-1 name is one byte a letter
      // letters without case are the ASCII ones
      {"éTÉ.prn", "ét?.PRN", true},
      {"ÉTÉ.prn", "étÉ.prn", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace
