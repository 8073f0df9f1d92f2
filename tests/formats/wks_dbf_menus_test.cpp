// Worksheets and tables through the program's menus: a region written with
// the Out menu's Wks and Dbf keys is read back with the In menu's, and the
// -wks and -dbf options show the same page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.hpp"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(WksDbfMenus, WrittenFromThePasteAreaAndReadBack) {
  ScratchDir dir;
  // Five columns: a text, a whole number, a number with decimals, a date and
  // a logical.
  dir.write("small.prn",
            "alpha        3     1.25  03/15/94  y\r\n"
            "beta        12    10.50  12/31/99  n\r\n");
  struct Case {
    const char* out_keys;  // in the Out menu
    const char* file;
    const char* in_key;  // in the In menu
    const char* option;
    const char* status;
    // Report rows 2..: the last byte of the menu column's border, then the
    // row as the Report Area shows it.
    std::vector<std::string> rows;
  } cases[] = {
      {"<F3>out.wks<Enter>",
       "out.wks",
       "<F3>",
       "-wks",
       "out.wks (wks:0:cp850), Page 1",
       {"\x8c"
        "alpha           3   1.25 03/15/94  y",
        "\x8c"
        "beta           12  10.50 12/31/99  n"}},
      {"<F4>out.dbf<Enter>3",
       "out.dbf",
       "<F4>",
       "-dbf",
       "out.dbf (dbf:0:cp850), Page 1",
       {"\x8c"
        "FIELD001     FIELD0 FIELD00 FIELD004 F",
        "\x8c"
        "alpha        3      1.25    03/15/94 Y",
        "\x82"
        "beta         12     10.50   12/31/99 N"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TrawlexRun write;
    write.cwd = dir.path();
    write.keys = std::string("<F3><F1>small.prn<Enter><Enter><Esc><F8><F1><F3>") + c.out_keys;
    const TrawlexResult written = run_trawlex(write);
    EXPECT_THAT(written.stderr_text, Not(HasSubstr("trawlex:"))) << "no alert while writing";

    TrawlexRun menu;
    menu.cwd = dir.path();
    menu.keys = std::string("<F3>") + c.in_key + c.file + "<Enter><Enter>";
    const TrawlexResult by_menu = run_trawlex(menu);
    EXPECT_THAT(by_menu.line(0), HasSubstr(c.status));
    for (size_t k = 0; k < c.rows.size(); ++k) {
      EXPECT_THAT(by_menu.line(2 + static_cast<int>(k)), EndsWith(c.rows[k])) << "row " << 2 + k;
    }

    TrawlexRun option;
    option.cwd = dir.path();
    option.args = {c.option, c.file};
    const TrawlexResult by_option = run_trawlex(option);
    EXPECT_THAT(by_option.line(0), HasSubstr(c.status));
    for (size_t k = 0; k < c.rows.size(); ++k) {
      EXPECT_THAT(by_option.line(2 + static_cast<int>(k)), EndsWith(c.rows[k].substr(1)))
          << "row " << 2 + k;
    }
  }
}

// Worksheets and tables hold code page 850: a character it lacks is saved as
// "?" and the user is told how many were, once the file is written.
TEST(WksDbfMenus, CharactersThePageLacksAreTold) {
  ScratchDir dir;
  dir.write("names.prn", "\xd0\x96\xd1\x83\xd1\x80     3\r\nCaf\xc3\xa9    4\r\n");  // Жур, Café
  struct Case {
    const char* out_keys;
    const char* file;
    std::string saved;  // the bytes of the first text cell
  } cases[] = {
      {"<F3>n.wks<Enter>", "n.wks", "'???"},
      {"<F4>n.dbf<Enter>3", "n.dbf", " ???  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TrawlexRun write;
    write.cwd = dir.path();
    write.keys =
        std::string("<F3><F1>names.prn<Enter><Enter><Esc><F8><F1><F3>") + c.out_keys + "<Enter>";
    const TrawlexResult r = run_trawlex(write);
    EXPECT_THAT(r.stderr_text, HasSubstr("trawlex: 3 characters written as ? (not in cp850)"));
    const std::string bytes = dir.read(c.file);
    EXPECT_THAT(bytes, HasSubstr(c.saved));
    EXPECT_THAT(bytes, HasSubstr("Caf\x82")) << "é is in the page";
  }
}

}  // namespace
