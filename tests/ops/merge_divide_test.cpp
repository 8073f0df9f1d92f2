// Merge's slots and its limit, and Divide's parts and widths, on small
// grids.

#include "ops/merge_divide.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.hpp"
#include "tests/ops/ops_fixture.hpp"

namespace {

class MergeDivide : public OpsTest {
 protected:
  // Runs the merge under run_protected and expects its code to be 0, so an error raised inside
  // shows as a test failure. The merge itself fills closed.
  static MergeResult merge(int first, int last, bool* closed) {
    MergeResult result = MergeResult::Done;
    EXPECT_EQ(run_protected([&] {
                result = grid_merge_columns(grid(), scratch_handle, first, last, closed);
              }),
              0);
    return result;
  }
};

TEST_F(MergeDivide, EachColumnKeepsASlotAsWideAsItsLongestCell) {
  // Longest cells of 3 and 4 characters: slots of 3 and 4, width 7.
  put(0, 0, "ab");
  put(1, 0, "cdef");
  put(0, 1, "abc");
  put(1, 1, "d");
  put(1, 2, "xy");
  put(2, 0, "z");
  recount();
  bool closed = false;
  ASSERT_EQ(merge(0, 1, &closed), MergeResult::Done);
  EXPECT_TRUE(closed) << "column C moved left into B";
  // Only the first slot is padded: "ab" gets one blank to reach 3 characters, "abc" needs none,
  // and "d" gets no blanks after it. An empty first cell still takes its 3 blanks, which keeps
  // "xy" in line with the second slot.
  EXPECT_EQ(cell(0, 0), "ab cdef");
  EXPECT_EQ(cell(0, 1), "abcd");
  EXPECT_EQ(cell(0, 2), "   xy");
  EXPECT_EQ(cell(1, 0), "z");
  EXPECT_EQ(grid_column(grid(), 0).width, 7);
  expect_consistent();
  // The last two used columns: the second is emptied, nothing moves.
  ASSERT_EQ(merge(0, 1, &closed), MergeResult::Done);
  EXPECT_FALSE(closed);
  // The first slot is now 7 wide, the length of "ab cdef", so "z" follows without a blank.
  EXPECT_EQ(cell(0, 0), "ab cdefz");
  EXPECT_EQ(grid_extent(grid()).columns, 1);
  expect_consistent();
}

TEST_F(MergeDivide, SlotsOfMoreThan2000CharactersAreRefused) {
  // 1000 + 1001 is one over the limit and must leave both cells alone; 1000 + 1000 meets it
  // exactly and is merged.
  for (const int second : {1001, 1000}) {
    ASSERT_TRUE(grid_clear_all(grid()));
    put(0, 0, std::string(1000, 'a'));
    put(1, 0, std::string(second, 'b'));
    recount();
    bool closed = false;
    const MergeResult result = merge(0, 1, &closed);
    if (second == 1001) {
      EXPECT_EQ(result, MergeResult::TooWide);
      EXPECT_EQ(cell(0, 0).size(), 1000u) << "nothing changed";
      EXPECT_EQ(cell(1, 0).size(), 1001u);
    } else {
      EXPECT_EQ(result, MergeResult::Done);
      EXPECT_EQ(cell(0, 0).size(), 2000u);
      EXPECT_EQ(grid_column(grid(), 0).width, 2000);
    }
    expect_consistent();
  }
}

TEST_F(MergeDivide, DivideSplitsEveryUsedRowAtTheOffset) {
  put(0, 0, "abcdefgh");
  put(0, 2, "ab");
  put(1, 0, "next");
  recount();
  // Starts at a value the test does not expect, so Done can come only from the call.
  GridChange change = GridChange::TooMany;
  ASSERT_EQ(run_protected([&] { change = grid_divide_column(grid(), scratch_handle, 0, 4, 0); }),
            0);
  ASSERT_EQ(change, GridChange::Done);
  EXPECT_EQ(cell(0, 0), "abcd");
  EXPECT_EQ(cell(1, 0), "efgh");
  EXPECT_EQ(cell(0, 2), "ab");
  // "ab" ends before offset 4, so nothing is left for the new column.
  EXPECT_EQ(cell(1, 2), "");
  EXPECT_EQ(cell(2, 0), "next");
  EXPECT_EQ(grid_column(grid(), 0).width, 4);
  EXPECT_EQ(grid_column(grid(), 1).width, 5);
  expect_consistent();
  // At the column's separator the new column gets nothing: width 9.
  ASSERT_EQ(run_protected([&] { change = grid_divide_column(grid(), scratch_handle, 0, 4, 0); }),
            0);
  // The first split left the column 4 wide, so offset 4 now lies at its end and no text falls
  // beyond it.
  EXPECT_EQ(grid_column(grid(), 1).rows, 0);
  EXPECT_EQ(grid_column(grid(), 1).width, 9);
  expect_consistent();
}

}  // namespace
