#pragma once
// Tables of formatter cases for the tests of the conversions: each row a
// label, a format, its arguments and the text it must give.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/format.hpp"

struct FmtCase {
  const char* label;
  const char* format;
  std::vector<FmtArg> args;
  std::string expected;
};

inline std::string fmt_render(const char* format, const std::vector<FmtArg>& args) {
  char buf[512];
  const int n = fmt_vprint(buf, sizeof buf, format, args);
  return std::string(buf, static_cast<size_t>(n));
}

inline void check_fmt_table(const std::vector<FmtCase>& table) {
  for (const FmtCase& c : table) {
    EXPECT_EQ(fmt_render(c.format, c.args), c.expected)
        << c.label << " (format \"" << c.format << "\")";
  }
}
