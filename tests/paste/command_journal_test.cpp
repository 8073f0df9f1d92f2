// The journal lines of Num, Txt, Out and the width command, written while a
// macro is being recorded, and Out's behaviour while one executes. A fake
// macro link gives the mode and collects the lines; the answers to the
// commands' questions come from a key script fed where a macro's keys would
// come from.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/output_dialog.hpp"
#include "ops/convert_commands.hpp"
#include "paste/column_width.hpp"
#include "paste/paste_display.hpp"
#include "paste/paste_transfer.hpp"
#include "tests/paste/paste_fixture.hpp"
#include "tests/ui/scripted_macro.hpp"
#include "ui/journal.hpp"

namespace {

using namespace scripted_macro;

class CommandJournal : public PasteTest {
 protected:
  void SetUp() override {
    PasteTest::SetUp();
    scripted_macro_install();
    // One column of three cells, pasted to A1:A3; journal coordinates then
    // count from the reference cell B2.
    ASSERT_EQ(open_bytes("x    1.234\r\ny    22\r\nz    5.678"), 0);
    app().report.pick = ReportPick{5, 0, 9, 2, 0};
    ASSERT_EQ(run_protected([] { paste_from_report(app().paste); }), 0);
    ASSERT_EQ(app().paste.pick.last_row, 2);
    app().journal.set_paste(1, 1);
    journal().clear();
  }
  void TearDown() override {
    script().clear();
    app().paste.width_mode = false;
    macro_link_install(MacroLink{});
    PasteTest::TearDown();
  }

  template <class Fn>
  static void run(Fn&& fn) {
    ASSERT_EQ(run_protected(std::forward<Fn>(fn)), 0);
    EXPECT_TRUE(script().empty()) << "keys left over: the command asked less than expected";
  }

  static std::string file_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(CommandJournal, NumRecordsTheNotationUsedAlsoAfterAuto) {
  // 1.234 reads in US and European notation with different decimals, so
  // Auto asks; the answer is what the journal line records.
  type("ae");
  term_take_output();
  run([] { number_command(app().paste); });
  // The progress figure reached the terminal while the cells were
  // converted (the line is cleared afterwards).
  EXPECT_NE(term_take_output().find("100% converted"), std::string::npos);
  EXPECT_EQ(journal(), std::vector<std::string>{"Num\tE -1 -1 -1 1"});
  EXPECT_EQ(cell(0, 0), " 1234");
  type("u");
  run([] { number_command(app().paste); });
  EXPECT_EQ(journal().back(), "Num\tU -1 -1 -1 1");
}

TEST_F(CommandJournal, TxtRecordsThePickAndNoLineWhenAnsweredNo) {
  type("n");
  run([] { text_command(app().paste); });
  EXPECT_TRUE(journal().empty());
  type("y");
  run([] { text_command(app().paste); });
  EXPECT_EQ(journal(), std::vector<std::string>{"Txt\t-1 -1 -1 1"});
  EXPECT_EQ(cell(0, 1), "\"22\"");
}

TEST_F(CommandJournal, OutRecordsTheRegionFileAndOptions) {
  const std::string csv = path("o.csv");
  const std::string fxl = path("o.fxl");
  const std::string flat = path("o.prn");
  type(csv + "\r;\r");
  run([] { output_region(app().paste, ReportFormat::Csv); });
  type(fxl + "\r\r");
  run([] { output_region(app().paste, ReportFormat::Fixed); });
  type(flat + "\r");
  run([] { output_region(app().paste, ReportFormat::Flat); });
  const std::string wks = path("o.wk1");
  const std::string dbf = path("o.dbf");
  type(wks + "\r");
  run([] { output_region(app().paste, ReportFormat::Wks); });
  // dBASE: the version, then (the file existing) the mode.
  type(dbf + "\r3");
  run([] { output_region(app().paste, ReportFormat::Dbf); });
  type(dbf + "\r3a");
  run([] { output_region(app().paste, ReportFormat::Dbf); });
  const std::string dif = path("o.dif");
  const std::string sylk = path("o.slk");
  type(dif + "\r");
  run([] { output_region(app().paste, ReportFormat::Dif); });
  type(sylk + "\r");
  run([] { output_region(app().paste, ReportFormat::Sylk); });
  const int width = grid_column(app().grid, 0).width;
  EXPECT_EQ(journal(), (std::vector<std::string>{
                           "Csv\t-1 -1 -1 1 " + csv + " ;",
                           "Fxl\t-1 -1 -1 1 " + fxl + " " + std::to_string(width),
                           "Flt\t-1 -1 -1 1 " + flat,
                           "Wks\t-1 -1 -1 1 " + wks,
                           "Dbf\t-1 -1 -1 1 " + dbf + " 3 C",
                           "Dbf\t-1 -1 -1 1 " + dbf + " 3 A",
                           "Dif\t-1 -1 -1 1 " + dif,
                           "Slk\t-1 -1 -1 1 " + sylk,
                       }));
  // Esc at the delimiter question: no file, no journal line.
  journal().clear();
  type(path("none.csv") + "\r\x1b");
  run([] { output_region(app().paste, ReportFormat::Csv); });
  EXPECT_TRUE(journal().empty());
  EXPECT_EQ(file_text(path("none.csv")), "");
}

TEST_F(CommandJournal, AnExistingFileIsReplacedWithoutAQuestionWhileAMacroExecutes) {
  const std::string csv = write_file("old.csv", "keep");
  link_mode() = kMacroExecuting;
  // A replace question would take the delimiter answer's Enter as "no".
  type(csv + "\r\r");
  run([] { output_region(app().paste, ReportFormat::Csv); });
  EXPECT_EQ(file_text(csv), "1.234\r\n22\r\n5.678\r\n");
}

TEST_F(CommandJournal, WidthCommandRecordsEachAnswer) {
  WindowItem* ruler = window_item(WindowId::TopLine);
  Window* top = window_get(WindowId::TopLine);
  // A fresh select on the ruler, as the dispatcher delivers it.
  auto select_ruler = [&] {
    ruler->last_select = 0;
    paste_width_select(app().paste, 1, top, ruler);
  };
  // 7 sets and ends; 2 and Right widens and asks again; 3 and Left narrows
  // and asks again; an empty answer ends.
  type("7\r");
  run(select_ruler);
  type("2");
  key(kKeyRight);
  type("3");
  key(kKeyLeft);
  type("\r");
  run(select_ruler);
  EXPECT_EQ(journal(), (std::vector<std::string>{"Cwidth\t-1 -1 7 ", "Cwidth\t-1 -1 2 R",
                                                 "Cwidth\t-1 -1 3 L"}));
  EXPECT_EQ(grid_column(app().grid, 0).width, 6);
  // 0 fits the column to its longest cell.
  journal().clear();
  type("0\r");
  run(select_ruler);
  EXPECT_EQ(journal(), std::vector<std::string>{"Cwidth\t-1 -1 0 "});
  EXPECT_EQ(grid_column(app().grid, 0).width, 5);
}

}  // namespace
