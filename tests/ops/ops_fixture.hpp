#pragma once
// The Paste Area in process (the program built by app_init, its scratch
// file and store in a private directory), with what the tests of the Cut
// and Fix commands put into the grid and check there.

#include <gtest/gtest.h>

#include <string>

#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "paste/grid.hpp"
#include "storage/vmem.hpp"
#include "tests/paste/paste_fixture.hpp"

class OpsTest : public PasteTest {
 protected:
  // Tests here fill the store to see "Virtual memory full": one directory
  // group of pages, about 2 MB.
  int page_limit() const override { return kVmGroupPages; }

  // Stores a cell; the test fails on a raise.
  static void put(int column, int row, const std::string& text) {
    ASSERT_EQ(run_protected([&] { grid_write_cell(grid(), column, row, text); }), 0);
  }

  // Recounts every column, as the commands do after they changed cells.
  static void recount() {
    ASSERT_EQ(run_protected([] { grid_recount(grid(), 0, kGridColumns - 1, false); }), 0);
  }

  static void expect_consistent() {
    const char* broken = grid_check(grid());
    EXPECT_EQ(broken, nullptr) << broken;
  }
};
