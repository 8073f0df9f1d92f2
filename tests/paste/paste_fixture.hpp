#pragma once
// The Paste Area in process: a Report Area fixture (captured terminal, real
// store) with an empty grid and the Paste Area's commands installed.

#include <gtest/gtest.h>

#include <string>

#include "paste/grid.hpp"
#include "area/pick.hpp"
#include "tests/report/report_fixture.hpp"

class PasteTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    ASSERT_TRUE(grid_clear_all());
    paste_pick = PastePick{};
  }
  void TearDown() override {
    grid_reset_for_test();
    ReportTest::TearDown();
  }

  static std::string cell(int column, int row) {
    std::string text;
    EXPECT_EQ(run_protected([&] { text = std::string(grid_read_cell(column, row).view()); }), 0);
    return text;
  }
};
