// The help viewer in one process, where the screen's attributes and the
// mouse can be seen: the Help menu's labels and help texts under the
// mouse, and Esc putting back every cell of the screen, attributes
// included, and the screen cursor.

#include <gtest/gtest.h>

#include <vector>

#include "core/error_trap.hpp"
#include "core/settings.hpp"
#include "formats/input_dialog.hpp"
#include "help/help_file.hpp"
#include "storage/buffered_file.hpp"
#include "tests/harness/harness.hpp"
#include "tests/ui/ui_fixture.hpp"

namespace {

struct Screen {
  std::vector<VideoCell> cells;
  int cursor_column = 0, cursor_row = 0;
};

Screen snapshot() {
  Screen s;
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c) s.cells.push_back(video_cell(c, r));
  cursor_get(&s.cursor_column, &s.cursor_row, nullptr);
  return s;
}

// Where two screens first differ, "" when they do not.
std::string first_difference(const Screen& a, const Screen& b) {
  for (size_t k = 0; k < a.cells.size(); ++k) {
    if (a.cells[k].ch != b.cells[k].ch || a.cells[k].attr != b.cells[k].attr)
      return "column " + std::to_string(k % kScreenColumns) + " row " +
             std::to_string(k / kScreenColumns);
  }
  if (a.cursor_column != b.cursor_column || a.cursor_row != b.cursor_row) return "the cursor";
  return "";
}

constexpr int kEscKey = 27;

class HelpScreen : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The program's own table, every command behind its key.
    menus_install(app_menu_table());
    kept_help_path_ = help_path;
    const std::string binary = TRAWLEX_BINARY;
    help_path = binary.substr(0, binary.rfind('/') + 1) + "trawlx.hlp";
  }
  void TearDown() override {
    help_path = kept_help_path_;
    UiTest::TearDown();
  }
  // One turn of the main loop.
  void step() {
    dispatch(&select_, &window_, &item_);
    item_->handler(select_, window_, item_);
  }
  // A click at a cell: the press, then the release.
  void click(int column, int row) {
    mouse(column, row, 0);
    step();
    mouse(column, row, 0, true);
    step();
  }
  // The key's item, as the key translation presses it.
  static void press(int code) {
    EXPECT_EQ(run_protected([code] { EXPECT_EQ(item_for_key(code), 1) << code; }), 0);
  }

  std::string kept_help_path_;
  int select_ = 0;
  Window* window_ = nullptr;
  WindowItem* item_ = nullptr;
};

TEST_F(HelpScreen, HelpKeysShowTheLinkedTagsAndTitles) {
  ScratchDir dir;
  HelpBook book;
  for (uint16_t id = 1; id <= 7; ++id) {
    HelpTopic t;
    t.id = id;
    t.tag = "T" + std::to_string(id);
    t.title = "Title of topic " + std::to_string(id);
    t.text = "topic " + std::to_string(id);
    book.topics.push_back(t);
  }
  book.topics[0].links = {7, kHelpLinkContext, 500};
  dir.write("t.hlp", hlp_encode(book));
  help_path = dir.file("t.hlp");
  draw_all();
  press(kKeyF10);
  // The Help menu lies on rows 4 to 18: F1 leads to topic 7, F2 (99) to
  // the topic help came from, F3 to a topic the file lacks.
  EXPECT_EQ(cells(4, 0, 8), "T7 \xB3T1 \xB3");
  EXPECT_EQ(cells(5, 0, 8),
            "1  \xB3"
            "2  \xB3");
  EXPECT_EQ(cells(7, 0, 8), "   \xB3   \xB3");
  mouse(1, 5, 35);
  step();
  EXPECT_EQ(cells(0, 8, 21), "Title of topic 7     ");
  mouse(5, 5, 35);
  step();
  EXPECT_EQ(cells(0, 8, 21), "Title of topic 1     ");
  mouse(1, 8, 35);
  step();
  EXPECT_EQ(cells(0, 8, 21), std::string(21, ' '));
  mouse(5, 17, 35);
  step();
  EXPECT_EQ(cells(0, 8, 29), "Prv: Go to previous Help Page");
}

// Every cell and the screen cursor as they were, from the Report Area with
// a pick and from the Cut menu over the Paste Area.
TEST_F(HelpScreen, EscPutsBackEveryCell) {
  const std::string report = std::string(TRAWLEX_SOURCE_DIR) + "/examples/sales.prn";
  const int file = bf_open(report.c_str(), 0);
  ASSERT_GE(file, 0);
  ASSERT_EQ(run_protected(
                [&] { open_report(app().report, report, file, ReportFormat::Flat, -1, 0, ','); }),
            0);
  draw_all();
  press(kKeyF2);  // Col, then a click on the column at position 3
  click(8 + 3, 2 + 5);
  ASSERT_GE(app().report.pick.left, 0);
  const Screen in_report = snapshot();
  press(kKeyF10);
  press(kKeyF9);  // a link
  EXPECT_NE(first_difference(snapshot(), in_report), "");
  press(kEscKey);
  EXPECT_EQ(first_difference(snapshot(), in_report), "");

  press(kKeyF1);  // Pst: the Paste Area
  click(12 + 20, 3 + 4);
  press(kKeyF7);  // Cut
  const Screen in_cut = snapshot();
  press(kKeyF10);
  press(kKeyF2);
  press(kEscKey);
  EXPECT_EQ(first_difference(snapshot(), in_cut), "");
}

}  // namespace
