/*
 * Exercises the paste grid directly, without the rest of the program: storing and deleting cells,
 * column widths and positions, the used extent, and column names. Cell writes run inside run(),
 * and the results are compared with values worked out by hand or, in the last test, with a
 * std::map that receives the same edits. Column records are kept apart from cell texts, so tests
 * set widths and row counts with grid_set_column and then call grid_layout or grid_recount before
 * they look at positions. Columns and rows count from 0, and each column is followed by a
 * one-position separator.
 */
#include "paste/grid.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "core/error_trap.hpp"
#include "storage/buffered_file.hpp"
#include "storage/vmem.hpp"
#include "support/charset.hpp"

namespace {

// One vmem store for the suite; every test starts from an empty grid.
class GridModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char dir[] = "/tmp/trawlex-grid-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    ASSERT_GT(bf_init(), 0);
    ASSERT_EQ(vm_open(kVmFrames, (dir_ + "/vmem.tmp").c_str()), 1);
  }
  // Takes things down in the reverse order of the setup: the grid, then the vmem store, then the
  // file layer. rmdir comes last because it removes only an empty directory, so vmem.tmp has to be
  // gone by then.
  static void TearDownTestSuite() {
    grid_close(grid_);
    vm_exit();
    bf_release();
    rmdir(dir_.c_str());
  }
  void SetUp() override { ASSERT_TRUE(grid_clear_all(grid_)); }

  // Runs grid code under a trap, as commands do; fails the test on a raise.
  template <class Fn>
  void run(Fn&& fn) {
    // A failing ASSERT here returns from run() only; the test body goes on with the statements
    // after the call.
    ASSERT_EQ(run_protected(std::forward<Fn>(fn)), 0);
  }

  // Has no trap of its own, so it is called from within run(). The text is copied into a string,
  // which lets callers join or compare it after further grid calls.
  static std::string cell(int column, int row) {
    return std::string(grid_read_cell(grid_, column, row).view());
  }
  static inline std::string dir_;
  static inline Grid grid_;
  // grid_check returns null for a consistent grid and otherwise a text naming what is broken. The
  // text is streamed only on failure, when the pointer is not null.
  static void check() {
    const char* broken = grid_check(grid_);
    EXPECT_EQ(broken, nullptr) << broken;
  }
};

// The codes of a text in the run's character table.
std::string codes(std::u32string_view text) {
  // Each code point becomes one byte, so a stored length counts characters of these texts, not
  // UTF-8 bytes.
  std::string out;
  for (char32_t ch : text) out += static_cast<char>(char_table().code_for(ch));
  return out;
}

TEST_F(GridModel, WritesStripTrailingBlanksControlsAndBoxDrawing) {
  struct Case {
    const char* label;
    std::string text;
    std::string stored;
  } const cases[] = {
      {"trailing blanks", "abc   ", "abc"},
      {"leading blanks stay", "  12.50", "  12.50"},
      {"trailing DEL", "abc\x7f", "abc"},
      {"trailing no-break space and box drawing", codes(U"abc\u00a0\u2502\u2500\u2591"), "abc"},
      {"trailing control bytes", "abc\r\n\t", "abc"},
      {"a trailing letter stays", codes(U"Jos\u00e9"), codes(U"Jos\u00e9")},
      {"a trailing sign stays", codes(U"12,50 \u20ac"), codes(U"12,50 \u20ac")},
      {"a Cyrillic name stays", codes(U"\u0418\u0432\u0430\u043d\u043e\u0432"),
       codes(U"\u0418\u0432\u0430\u043d\u043e\u0432")},
      {"box drawing inside stays", codes(U"a\u2502z"), codes(U"a\u2502z")},
      {"2012 bytes", std::string(2012, 'x'), std::string(2012, 'x')},
      {"2013 bytes are cut", std::string(2012, 'x') + "y", std::string(2012, 'x')},
      {"cut after stripping", std::string(3000, 'q') + "   ", std::string(2012, 'q')},
  };
  run([&] {
    for (const Case& c : cases) {
      // The return value is the length stored after stripping and cutting, not the length passed
      // in: "abc   " gives 3. All cases reuse one cell, so each write must also replace the text
      // before it.
      EXPECT_EQ(grid_write_cell(grid_, 0, 0, c.text), static_cast<int>(c.stored.size())) << c.label;
      EXPECT_EQ(cell(0, 0), c.stored) << c.label;
    }
  });
}

TEST_F(GridModel, BlankTextDeletesOnWriteButNotOnAdd) {
  run([&] {
    grid_write_cell(grid_, 1, 3, "keep");
    EXPECT_EQ(grid_add_cell(grid_, 1, 3, "   "), 0);
    EXPECT_EQ(cell(1, 3), "keep") << "add of blanks leaves the cell";
    EXPECT_EQ(grid_add_cell(grid_, 1, 3, "new"), 3);
    EXPECT_EQ(cell(1, 3), "new") << "add replaces a taken key";
    EXPECT_EQ(grid_write_cell(grid_, 1, 3, "  \t "), 0);
    EXPECT_TRUE(grid_read_cell(grid_, 1, 3).empty()) << "write of blanks deletes";
    EXPECT_EQ(grid_write_cell(grid_, 1, 3, ""), 0) << "deleting an empty cell is harmless";
  });
}

TEST_F(GridModel, ReadingDownAColumnSkipsGapsAndResumesAnywhere) {
  run([&] {
    grid_write_cell(grid_, 2, 0, "r0");
    grid_write_cell(grid_, 2, 1, "r1");
    grid_write_cell(grid_, 2, 5, "r5");
    grid_write_cell(grid_, 3, 0, "next column");
    std::string seen;
    for (int r = 0; r < 8; ++r) seen += cell(2, r) + "|";
    // Rows 2 to 4, 6 and 7 add only their bar. The cell in column 3 must not show up in the rows
    // after r5.
    EXPECT_EQ(seen, "r0|r1||||r5|||");
    // (2,2) after (2,1) is empty while the next cell is further down;
    // (2,3) and a jump back still read right.
    EXPECT_EQ(cell(2, 1), "r1");
    EXPECT_EQ(cell(2, 2), "");
    EXPECT_EQ(cell(2, 3), "");
    EXPECT_EQ(cell(2, 0), "r0");
    EXPECT_EQ(cell(3, 0), "next column");
    // A write between two reads of the continuation is seen.
    EXPECT_EQ(cell(2, 1), "r1");
    grid_write_cell(grid_, 2, 2, "new r2");
    EXPECT_EQ(cell(2, 2), "new r2");
    EXPECT_EQ(cell(2, 3), "");
  });
}

TEST_F(GridModel, RecountShrinksTheExtentAndMovesColumnsLeft) {
  run([&] {
    grid_write_cell(grid_, 0, 0, "a");
    grid_write_cell(grid_, 1, 4, "b");
    grid_write_cell(grid_, 2, 2, "c");
    grid_set_column(grid_, 1, 0, 15, 5);
    grid_set_column(grid_, 2, 0, 12, 3);
    EXPECT_EQ(grid_recount(grid_, 0, 2, false), 0) << "no width changed";
    EXPECT_EQ(grid_extent(grid_).columns, 3);
    EXPECT_EQ(grid_extent(grid_).rows, 5);
    // A start is the sum of the widths and separators to the left: 9 + 1 for column 0 and 15 + 1
    // for column 1 make 26. The extent's width leaves out the separator after the last column,
    // hence 26 + 12.
    EXPECT_EQ(grid_column(grid_, 2).start, 10 + 16);
    EXPECT_EQ(grid_extent(grid_).width, 26 + 12);

    grid_clear_block(grid_, 1, 0, 2, 9998, true);
    EXPECT_EQ(grid_recount(grid_, 1, 2, false), 1) << "emptied columns went back to width 9";
    EXPECT_EQ(grid_column(grid_, 1).rows, 0);
    EXPECT_EQ(grid_column(grid_, 1).width, 9);
    EXPECT_EQ(grid_column(grid_, 2).start, 20);
    EXPECT_EQ(grid_extent(grid_).columns, 1);
    EXPECT_EQ(grid_extent(grid_).rows, 1);
    EXPECT_EQ(grid_extent(grid_).width, 9);
    check();
  });
}

TEST_F(GridModel, ExtentCountsEmptyColumnsBeforeTheLastUsedOne) {
  run([&] {
    grid_write_cell(grid_, 2, 6, "x");
    grid_set_column(grid_, 2, 0, 14, 7);
    grid_recount(grid_, 0, 2, false);
    EXPECT_EQ(grid_extent(grid_).columns, 3);
    // Columns 0 and 1 hold nothing but still take 10 positions each, so column 2 starts at 20. Its
    // cell in row 6 makes the extent 7 rows high.
    EXPECT_EQ(grid_extent(grid_).width, 20 + 14);
    EXPECT_EQ(grid_extent(grid_).rows, 7);
    check();
  });
}

TEST_F(GridModel, ColumnAtCountsTheSeparatorAndStopsAfterZZ) {
  run([&] {
    grid_write_cell(grid_, 0, 0, "x");
    grid_set_column(grid_, 0, 0, 4, 1);
    grid_layout(grid_);  // A: 0..3, separator 4; B: 5..13, separator 14
  });
  // Built after grid_layout because the last two cases take ZZ's end from the grid. Position end()
  // + 1 is ZZ's own separator and still belongs to it.
  struct Case {
    int32_t x;
    int column;
  } const cases[] = {
      {-1, -1},
      {0, 0},
      {3, 0},
      {4, 0},
      {5, 1},
      {14, 1},
      {15, 2},
      {grid_column(grid_, 701).end() + 1, 701},
      {grid_column(grid_, 701).end() + 2, 1},  // beyond ZZ: the extent's column count
  };
  for (const Case& c : cases) EXPECT_EQ(grid_column_at(grid_, c.x), c.column) << "x = " << c.x;
}

TEST_F(GridModel, PositionsOfSevenHundredWideColumnsGoBeyond16Bits) {
  run([&] {
    grid_write_cell(grid_, kGridColumns - 1, 0, "last");
    for (int k = 0; k < kGridColumns; ++k)
      grid_set_column(grid_, k, 0, kColumnWidthMax, k == 701 ? 1 : 0);
    grid_layout(grid_);
  });
  EXPECT_EQ(grid_column(grid_, 701).start, 701 * 2001);
  EXPECT_EQ(grid_extent(grid_).width, 702 * 2001 - 1);
  EXPECT_EQ(grid_column_at(grid_, 701 * 2001 + 1999), 701);
  // Column 19 starts at 19 * 2001 = 38019 and its last text position is 40018, so 40000 falls
  // inside it. The value is also beyond the signed 16-bit range.
  EXPECT_EQ(grid_column_at(grid_, 40000), 19);
  check();
}

TEST_F(GridModel, FitWidthsTakesTheLongestCell) {
  run([&] {
    grid_write_cell(grid_, 0, 0, "abc");
    grid_write_cell(grid_, 0, 7, "  abcdefgh");
    grid_write_cell(grid_, 2, 1, std::string(2012, 'w'));
    grid_set_column(grid_, 1, 0, 30, 0);
    EXPECT_EQ(grid_fit_widths(grid_, 0, 3, true), 1);
    // The leading blanks of "  abcdefgh" count: 2 + 8 = 10. The cell lies in row 7, which gives
    // the column 8 rows.
    EXPECT_EQ(grid_column(grid_, 0).width, 10);
    EXPECT_EQ(grid_column(grid_, 0).rows, 8);
    EXPECT_EQ(grid_column(grid_, 1).width, 9) << "empty column";
    EXPECT_EQ(grid_column(grid_, 2).width, 2000) << "widths stop at 2000";
    EXPECT_EQ(grid_column(grid_, 3).width, 9) << "past the last cell of the index";
    grid_layout(grid_);
    check();
  });
}

TEST_F(GridModel, ClearAllResetsEveryColumn) {
  run([&] {
    for (int k = 0; k < 5; ++k) grid_write_cell(grid_, k, k, "x");
    grid_set_column(grid_, 4, 0, 40, 5);
    grid_recount(grid_, 0, 4, false);
  });
  ASSERT_TRUE(grid_clear_all(grid_));
  EXPECT_EQ(grid_extent(grid_).columns, 0);
  EXPECT_EQ(grid_extent(grid_).width, 0);
  for (int k : {0, 4, 701}) {
    EXPECT_EQ(grid_column(grid_, k).start, 10 * k);
    EXPECT_EQ(grid_column(grid_, k).width, 9);
  }
  EXPECT_TRUE(grid_read_cell(grid_, 4, 4).empty());
  check();
}

TEST_F(GridModel, ColumnNames) {
  struct Case {
    int column;
    const char* name;
  } const cases[] = {{0, " A"},  {25, " Z"}, {26, "AA"}, {27, "AB"},
                     {51, "AZ"}, {52, "BA"}, {701, "ZZ"}};
  for (const Case& c : cases) {
    char name[2];
    grid_column_name(c.column, name);
    // The name is exactly two characters with no terminating NUL, so the length is passed. Single
    // letters have a blank in front; 701 is 26 * 26 + 25, which gives ZZ.
    EXPECT_EQ(std::string(name, 2), c.name) << c.column;
  }
}

// Random writes, adds, block clears and recounts against a map of what the
// grid should hold; reads go down columns (the continued scan) and the check
// function must pass after every recount.
TEST_F(GridModel, RandomEditsMatchAnOracle) {
  // The fixed seed makes a failure repeat at the same step with the same standard library.
  std::mt19937 rng(20240611);
  std::map<std::pair<int, int>, std::string> oracle;
  constexpr int kColumns = 12;
  constexpr int kRows = 400;  // enough cells to split and merge index nodes
  auto random_text = [&] {
    static const char kChars[] = "abc 0123456789,.\x7f\xe9";
    std::string t(std::uniform_int_distribution<int>(0, 12)(rng), ' ');
    // sizeof counts the terminating NUL, so the last usable index is sizeof - 2. Blanks and DEL
    // among the characters make texts that need stripping common, and length 0 gives empty ones.
    for (char& c : t) c = kChars[std::uniform_int_distribution<int>(0, sizeof kChars - 2)(rng)];
    return t;
  };
  // Uses the program's own stripping rule, so this test checks storage and lookup; the rule itself
  // is pinned by the literal cases of the first test.
  auto stripped = [](const std::string& t) { return t.substr(0, cell_stripped_length(t)); };

  run([&] {
    for (int step = 0; step < 6000; ++step) {
      // Out of 100: 55 writes, 30 adds, 5 block clears, 7 column reads and 3 recounts.
      const int op = std::uniform_int_distribution<int>(0, 99)(rng);
      const int k = std::uniform_int_distribution<int>(0, kColumns - 1)(rng);
      const int r = std::uniform_int_distribution<int>(0, kRows - 1)(rng);
      if (op < 55) {
        const std::string t = random_text();
        grid_write_cell(grid_, k, r, t);
        if (stripped(t).empty())
          oracle.erase({k, r});
        else
          oracle[{k, r}] = stripped(t);
      } else if (op < 85) {
        const std::string t = random_text();
        grid_add_cell(grid_, k, r, t);
        // An add of blanks leaves the old cell, so the oracle changes only for texts that keep
        // something.
        if (!stripped(t).empty()) oracle[{k, r}] = stripped(t);
      } else if (op < 90) {
        // Blocks span up to 3 columns and 61 rows and are clamped to the area in use: from column
        // 11 the block stays in column 11.
        const int k2 = std::min(k + std::uniform_int_distribution<int>(0, 2)(rng), kColumns - 1);
        const int r2 = std::min(r + std::uniform_int_distribution<int>(0, 60)(rng), kRows - 1);
        grid_clear_block(grid_, k, r, k2, r2, true);
        for (auto it = oracle.begin(); it != oracle.end();) {
          const auto [ck, cr] = it->first;
          // erase returns the iterator after the removed entry, so the loop must not advance a
          // second time.
          it = (ck >= k && ck <= k2 && cr >= r && cr <= r2) ? oracle.erase(it) : std::next(it);
        }
      } else if (op < 97) {
        const int column = std::uniform_int_distribution<int>(0, kColumns - 1)(rng);
        std::string seen, expected;
        for (int row = 0; row < kRows; ++row) {
          seen += cell(column, row) + "\n";
          auto it = oracle.find({column, row});
          expected += (it == oracle.end() ? "" : it->second) + "\n";
        }
        // A mismatch leaves the lambda at once, so the step reported is the first column read that
        // differs.
        ASSERT_EQ(seen, expected) << "column " << column << " at step " << step;
      } else {
        grid_recount(grid_, 0, kColumns - 1, false);
        const char* broken = grid_check(grid_);
        ASSERT_EQ(broken, nullptr) << broken << " at step " << step;
      }
    }
  });
  // Finally every cell, read in a scattered order.
  run([&] {
    for (int k = kColumns - 1; k >= 0; --k) {
      // Going in threes means that no read asks for the row right after the previous one.
      for (int r = 0; r < kRows; r += 3) {
        auto it = oracle.find({k, r});
        ASSERT_EQ(cell(k, r), it == oracle.end() ? "" : it->second) << k << "," << r;
      }
    }
  });
}

}  // namespace
