#pragma once
// A window layer on a captured terminal: video memory is real, keys and
// mouse reports are injected as the terminal would send them. The program
// is built by app_init as start-up builds it; its menu table is replaced by
// a copy with no command behind any key (each key only flashes), so that a
// test gives just the key it exercises a command of its own (set_command).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/menu_table.hpp"
#include "screen/input_hooks.hpp"
#include "screen/keyboard.hpp"
#include "screen/mouse.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"
#include "support/charset.hpp"
#include "ui/menus.hpp"
#include "ui/window.hpp"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/trawlex-ui-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    term_capture(true);
    cursor_reset_for_test();
    AppConfig config;
    config.vmem_path = dir_ + "/vmem.tmp";
    config.mouse = true;
    ASSERT_EQ(app_init(config), AppStart::Ok);
    menus() = app_menu_table();
    for (MenuKeys& keys : menus()) {
      for (KeyRow& row : keys) row.run = nullptr;
    }
    menus_install(menus());
    later().clear();
    macro_answer() = nullptr;
    input_hooks().macro_executing = feed_hook;
  }
  void TearDown() override {
    app_reset();
    term_capture(false);
    std::filesystem::remove_all(dir_);
  }

  // Puts `run` behind the key `id` of the installed table.
  static void set_command(ItemId id, MenuAction run) {
    for (MenuKeys& keys : menus()) {
      for (KeyRow& row : keys) {
        if (row.id == id) row.run = run;
      }
    }
  }

  // Keys for waits that first discard what was typed ahead (wait_key and
  // so alerts and report_error): each chunk reaches the terminal only when
  // a key is next asked for, one chunk per asking, so the discarding before
  // each wait does not swallow it.
  static void type_later(std::string chunk) { later().push_back(std::move(chunk)); }
  // What InputHooks::macro_executing answers besides feeding (a test's fake
  // macro); null for "no macro".
  static int (*&macro_answer())() {
    static int (*answer)() = nullptr;
    return answer;
  }

  // The characters of a row (PC character set), or a part of it.
  static std::string row(int r) { return video_row_text(r); }
  static std::string cells(int r, int column, int count) {
    return video_row_text(r).substr(column, count);
  }
  static int attr_at(int column, int r) { return video_cell(column, r).attr; }
  // What a part of a row shows, as UTF-8.
  static std::string glyphs(int r, int column, int count) {
    std::string out;
    for (int c = column; c < column + count && c < kScreenColumns; ++c) {
      char buf[4];
      out.append(buf, static_cast<size_t>(utf8_encode(video_cell(c, r).ch, buf)));
    }
    return out;
  }

  static void type(std::string_view bytes) {
    input_inject(bytes.data(), static_cast<int>(bytes.size()));
  }
  // A mouse report (SGR form, 1-based on the wire): b 35 a bare move,
  // 0 left press, 2 right press; `release` for the release of a button.
  static void mouse(int column, int r, int b, bool release = false) {
    type(mouse_report(column, r, b, release));
  }
  static std::string mouse_report(int column, int r, int b, bool release = false) {
    return ("\x1b[<" + std::to_string(b) + ";" + std::to_string(column + 1) + ";" +
            std::to_string(r + 1) + (release ? "m" : "M"));
  }

 private:
  static MenuTable& menus() {
    static MenuTable table;
    return table;
  }
  static std::deque<std::string>& later() {
    static std::deque<std::string> chunks;
    return chunks;
  }
  static int feed_hook() {
    if (!later().empty()) {
      type(later().front());
      later().pop_front();
    }
    return macro_answer() != nullptr ? macro_answer()() : 0;
  }

  std::string dir_;
};
