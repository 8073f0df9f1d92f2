#pragma once
// The program built by app_init in process, as start-up builds it, with the
// scratch file and the store in a private directory: for the Cut and Fix
// commands, which work through the scratch file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "paste/grid.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"

class OpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/trawlex-ops-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    term_capture(true);
    cursor_reset_for_test();
    AppConfig config;
    config.scratch_path = dir_ + "/trwl.tmp";
    config.vmem_path = dir_ + "/vmem.tmp";
    config.mouse = true;
    ASSERT_EQ(app_init(config), AppStart::Ok);
  }

  void TearDown() override {
    app_reset();
    term_capture(false);
    std::filesystem::remove_all(dir_);
  }

  static Grid& grid() { return app().grid; }

  static std::string cell(int column, int row) {
    std::string text;
    EXPECT_EQ(
        run_protected([&] { text = std::string(grid_read_cell(grid(), column, row).view()); }), 0);
    return text;
  }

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

  std::string dir_;
};
