#pragma once
// The Paste Area in process: the Report Area fixture (the program built by
// app_init, with an empty grid) and its Paste Area.

#include <gtest/gtest.h>

#include <string>

#include "area/pick.hpp"
#include "paste/grid.hpp"
#include "paste/paste_area.hpp"
#include "tests/report/report_fixture.hpp"

class PasteTest : public ReportTest {
 protected:
  static Grid& grid() { return app().grid; }
  static PasteArea& paste_area() { return app().paste; }

  static std::string cell(int column, int row) {
    std::string text;
    EXPECT_EQ(
        run_protected([&] { text = std::string(grid_read_cell(grid(), column, row).view()); }), 0);
    return text;
  }
};
