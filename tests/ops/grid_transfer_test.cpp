// The transfer engine: its documented cases on small grids, and its faults
// (the store full, the scratch file out of room or missing, no memory)
// moved across a large transfer, each run either complete and right or
// failed with the grid exactly as it was.

#include "ops/grid_transfer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "storage/buffered_file.hpp"
#include "storage/near_heap.hpp"
#include "storage/vmem.hpp"
#include "tests/ops/ops_fixture.hpp"

namespace {

using Cells = std::map<std::pair<int, int>, std::string>;

class Transfer : public OpsTest {
 protected:
  void TearDown() override {
    bf_set_faults({});
    mem_fail_after(-1);
    OpsTest::TearDown();
  }

  // Every cell of the grid.
  static Cells snapshot() {
    Cells cells;
    EXPECT_EQ(run_protected([&] {
                for (int k = 0; k < kGridColumns; ++k) {
                  GridWalk walk;
                  std::vector<std::pair<int, VmPtr>> found;
                  for (bool more = grid_walk_start(grid(), walk, k, 0, kGridRows - 1); more;
                       more = grid_walk_next(grid(), walk)) {
                    found.emplace_back(walk.row, walk.record);
                  }
                  for (const auto& [row, record] : found) {
                    int length = 0;
                    const auto* bytes = reinterpret_cast<const char*>(vm_ptr(record, &length));
                    cells[{k, row}] = std::string(bytes, static_cast<size_t>(length));
                  }
                }
              }),
              0);
    return cells;
  }

  // Lays out rows of texts from (column, row); "" leaves a cell empty.
  static void lay(int column, int row, const std::vector<std::vector<std::string>>& rows) {
    for (size_t j = 0; j < rows.size(); ++j) {
      for (size_t i = 0; i < rows[j].size(); ++i) {
        if (!rows[j][i].empty())
          put(column + static_cast<int>(i), row + static_cast<int>(j), rows[j][i]);
      }
    }
    recount();
  }

  static int transfer(const CellBlock& source, int column, int row, int mode) {
    return grid_transfer(grid(), scratch_handle, source, column, row, mode);
  }
};

struct TransferCase {
  const char* label;
  std::vector<std::vector<std::string>> before;  // rows from A1
  CellBlock source;
  int column, row, mode;
  std::vector<std::vector<std::string>> after;
};

TEST_F(Transfer, DocumentedCases) {
  const TransferCase cases[] = {
      {"a 2 x 3 block moved one column right",
       {{"a", "b", "x"}, {"c", "d", "y"}, {"e", "f", "z"}},
       {0, 0, 1, 2},
       1,
       0,
       kTransferMove,
       {{"", "a", "b"}, {"", "c", "d"}, {"", "e", "f"}}},
      {"a copy onto itself one row down keeps the source's first row",
       {{"a", "b"}, {"c", "d"}, {"e", "f"}},
       {0, 0, 1, 2},
       0,
       1,
       kTransferCopy,
       {{"a", "b"}, {"a", "b"}, {"c", "d"}, {"e", "f"}}},
      {"a move up and left over itself",
       {{"", "", ""}, {"", "a", "b"}, {"", "c", "d"}},
       {1, 1, 2, 2},
       0,
       0,
       kTransferMove,
       {{"a", "b", ""}, {"c", "d", ""}, {"", "", ""}}},
      {"a square copied onto itself transposed turns in place",
       {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}},
       {0, 0, 2, 2},
       0,
       0,
       kTransferCopy | kTransferTranspose,
       {{"a", "d", "g"}, {"b", "e", "h"}, {"c", "f", "i"}}},
      {"a 3 x 1 row moved transposed into a column below it",
       {{"a", "b", "c"}},
       {0, 0, 2, 0},
       0,
       0,
       kTransferMove | kTransferTranspose,
       {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}}},
      {"empty source cells empty their targets",
       {{"a", "", "x"}, {"", "b", "y"}},
       {0, 0, 1, 1},
       1,
       0,
       kTransferCopy,
       {{"a", "a", ""}, {"", "", "b"}}},
      {"a target at the source without transposing changes nothing",
       {{"a", "b"}},
       {0, 0, 1, 0},
       0,
       0,
       kTransferMove,
       {{"a", "b"}}},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(grid_clear_all(grid()));
    lay(0, 0, c.before);
    ASSERT_EQ(transfer(c.source, c.column, c.row, c.mode), 1);
    recount();
    for (size_t j = 0; j < c.after.size(); ++j) {
      for (size_t i = 0; i < c.after[j].size(); ++i) {
        EXPECT_EQ(cell(static_cast<int>(i), static_cast<int>(j)), c.after[j][i])
            << "cell " << i << "," << j;
      }
    }
    expect_consistent();
  }
}

// 20 columns by 20 rows of 2000-character cells fill almost half the store; the
// rest is filled with cells far away, and those are emptied a few at a time
// until a copy of the block fits. Every copy that does not fit fails with
// "Virtual memory full" and changes nothing.
TEST_F(Transfer, StoreFullInTheMiddleOfALargeCopyChangesNothing) {
  const std::string big(2000, 'x');
  for (int k = 0; k < 20; ++k) {
    for (int r = 0; r < 20; ++r) put(k, r, std::to_string(k) + "," + std::to_string(r) + big);
  }
  int filler = 0;
  while (run_protected([&] { grid_write_cell(grid(), 600, filler, big); }) == 0) ++filler;
  recount();
  const Cells before = snapshot();
  const CellBlock block{0, 0, 19, 19};
  int failures = 0;
  for (int freed = 0; freed < filler; freed += 25) {
    for (int r = freed; r < freed + 25 && r < filler; ++r) put(600, r, "");
    const Cells now = snapshot();
    const int rc = transfer(block, 100, 2000, kTransferCopy);
    if (rc == 1) break;
    ++failures;
    ASSERT_EQ(rc, kErrVmemFull);
    EXPECT_TRUE(snapshot() == now) << "after " << freed << " freed";
    EXPECT_EQ(vm_check(), "");
  }
  EXPECT_GT(failures, 3) << "the store filled up at several points of the copy";
  recount();
  expect_consistent();
  for (int k = 0; k < 20; ++k) {
    for (int r = 0; r < 20; ++r) {
      ASSERT_TRUE(cell(100 + k, 2000 + r) == before.at({k, r})) << "cell " << k << "," << r;
    }
  }
}

// A move needs no new records but new index nodes where its target keys
// are new; with the store full it fails at the first node it needs and
// changes nothing, then succeeds when a page is free.
TEST_F(Transfer, StoreFullWhenAMoveNeedsIndexNodesChangesNothing) {
  for (int k = 0; k < 20; ++k) {
    for (int r = 0; r < 200; ++r) put(k, r, std::to_string(k * 1000 + r));
  }
  const std::string big(2000, 'x');
  int filler = 0;
  while (run_protected([&] { grid_write_cell(grid(), 650, filler, big); }) == 0) ++filler;
  recount();
  const Cells before = snapshot();
  const CellBlock block{0, 0, 19, 199};
  EXPECT_EQ(transfer(block, 300, 5000, kTransferMove | kTransferTranspose), kErrVmemFull);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(vm_check(), "");
  int rc = 0;
  for (int r = 0; r < filler && rc != 1; ++r) {
    put(650, r, "");
    rc = transfer(block, 300, 5000, kTransferMove | kTransferTranspose);
  }
  ASSERT_EQ(rc, 1);
  recount();
  expect_consistent();
  for (int k = 0; k < 20; ++k) {
    for (int r = 0; r < 200; ++r) {
      ASSERT_EQ(cell(300 + r, 5000 + k), before.at({k, r}));
      ASSERT_EQ(cell(k, r), "");
    }
  }
}

// The scratch file may grow by a little more each time: the transfer fails
// while parking the source, then while logging its changes, and at last
// succeeds; every failure is "Disk I/O error" with the grid as it was.
TEST_F(Transfer, ScratchFileOutOfRoomChangesNothing) {
  for (int k = 0; k < 40; ++k) {
    for (int r = 0; r < 75; ++r) put(k, r, std::to_string(k) + ":" + std::to_string(r));
  }
  recount();
  const Cells before = snapshot();
  const CellBlock block{0, 0, 39, 74};  // 3000 cells: 24000 bytes parked
  int rc = 0;
  int failures = 0;
  for (int64_t room = 0; rc != 1; room += 6000) {
    ASSERT_LT(room, 400000) << "the transfer never fitted";
    bf_set_faults({.free_space = room});
    rc = transfer(block, 10, 10, kTransferMove | kTransferTranspose);
    bf_set_faults({});
    if (rc == 1) break;
    ++failures;
    EXPECT_TRUE(rc == kErrWorkFileIo || rc == kErrVmemFull || rc == kErrDiskFull) << rc;
    ASSERT_EQ(snapshot(), before) << "with room for " << room << " bytes";
  }
  EXPECT_GT(failures, 5);
  recount();
  expect_consistent();
  for (int k = 0; k < 40; ++k) {
    for (int r = 0; r < 75; ++r) ASSERT_EQ(cell(10 + r, 10 + k), before.at({k, r}));
  }
}

TEST_F(Transfer, WithoutScratchFileOrMemoryNothingChanges) {
  lay(0, 0, {{"a", "b"}, {"c", "d"}});
  const Cells before = snapshot();
  EXPECT_EQ(grid_transfer(grid(), -1, {0, 0, 1, 1}, 5, 5, kTransferMove), kErrWorkFileIo);
  EXPECT_EQ(snapshot(), before);
  const long blocks = mem_blocks_in_use();
  mem_fail_after(0);
  EXPECT_EQ(transfer({0, 0, 1, 1}, 5, 5, kTransferMove), kErrMemoryFull);
  mem_fail_after(-1);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(mem_blocks_in_use(), blocks);
}

}  // namespace
