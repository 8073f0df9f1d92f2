// Slots given back: freeing a page's highest slot lowers its slot count past
// every free slot at the end, so a page that once held many small records
// takes a 2012-byte record or an index node again once they are freed, and
// repeated paste / clear cycles near the store's capacity keep fitting.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/storage/storage_fixture.hpp"

namespace {

constexpr int kEmptyPageFree = 2024;

class SlotsTest : public StoreTest {
 protected:
  // Pastes a grid of `columns` x `rows` cells of 11 bytes in row order: each
  // cell a record, its VmPtr in the index under the key (column, row), as
  // the Paste Area keeps them. Returns the code raised, 0 when all fitted.
  int fill_grid(int handle, int columns, int rows) {
    return raised([&] {
      char text[24];
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
          std::snprintf(text, sizeof text, "%5d.%05d", c, r);
          const VmPtr cell = vm_store(text, 11);
          const int rc =
              ix_insert(handle, cell, ix_key(static_cast<int16_t>(c), static_cast<int16_t>(r)));
          if (rc != 1) {
            vm_free(cell);
            ASSERT_LT(rc, 0) << "key (" << c << ", " << r << ") already present";
            raise_error(rc);
          }
        }
      }
    });
  }

  // Frees every cell record, then the index's nodes, as clearing the whole
  // grid does.
  int clear_grid(int handle) {
    return raised([&] {
      uint32_t v = 0;
      int32_t k = 0;
      std::vector<VmPtr> cells;
      (void)ix_find(handle, &v, INT32_MIN);
      while (ix_next(handle, &v, &k) == 0) cells.push_back(v);
      for (VmPtr cell : cells) vm_free(cell);
      ix_clear(handle);
    });
  }

  // The pages other than page 0 that hold the index's header or root.
  std::set<int> index_pages(VmPtr header) {
    std::set<int> pages{static_cast<int>(header >> 9), static_cast<int>(root_of(header) >> 9)};
    pages.erase(0);
    return pages;
  }
};

TEST_F(SlotsTest, AStoreEmptiedOfSmallRecordsTakesLargeOnesAgain) {
  // Records of 2 bytes cost 8 bytes of a page each (6 of footprint, 2 of
  // slot entry): 251 fit in page 0 beside its creation record, 253 in each
  // of pages 2..1006.
  std::vector<VmPtr> small;
  const int rc = raised([&] {
    for (;;) small.push_back(vm_store("ab"));
  });
  ASSERT_EQ(rc, kErrVmemFull);
  ASSERT_EQ(small.size(), 251u + 253u * (kVmGroupPages - 2));
  ASSERT_EQ(trailer(2, 2040), 253);
  for (VmPtr p : small) ASSERT_EQ(raised([&] { vm_free(p); }), 0) << p;
  ASSERT_EQ(vm_check(), "");
  // Every page is as it was created: without its 253 slot entries it has
  // all its bytes again (with them it would keep only 1518, too few for a
  // 2000-byte index node or a 2012-byte record).
  EXPECT_EQ(trailer(0, 2040), 1);
  EXPECT_EQ(dir_free(0), 2008);
  EXPECT_EQ(trailer(2, 2040), 0);
  EXPECT_EQ(trailer(2, 2042), 0);
  for (int p = 2; p < kVmGroupPages; ++p) ASSERT_EQ(dir_free(p), kEmptyPageFree) << p;
  // An index with its 2000-byte root, then a 2012-byte record in every
  // page the index left empty.
  VmPtr header = 0;
  ASSERT_GE(open_index(kIxNodeSize, &header), 0);
  std::vector<VmPtr> large;
  const int full = raised([&] {
    for (;;) large.push_back(vm_store(std::string(kVmMaxRecord, 'L')));
  });
  EXPECT_EQ(full, kErrVmemFull);
  EXPECT_EQ(large.size(), kVmGroupPages - 2 - index_pages(header).size());
  EXPECT_EQ(full_check(), "");
}

// Eight records of 10 bytes in slots 1..8 of page 2; then a list of steps,
// each freeing the record of slot k (k > 0) or allocating a new record (0).
// A model predicts the slot count (the highest slot in use), the free-slot
// list (most recently freed first, slots given back taken off) and the slot
// each new record takes.
TEST_F(SlotsTest, GivingBackSlotsKeepsTheFreeSlotListInOrder) {
  struct Case {
    const char* label;
    std::vector<int> steps;
  };
  const Case cases[] = {
      {"upwards: the last free gives back all", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"downwards: each free gives back one", {8, 7, 6, 5, 4, 3, 2, 1}},
      {"highest first, then the rest upwards", {8, 1, 2, 3, 4, 5, 6, 7}},
      {"evens up, odds down", {2, 4, 6, 8, 7, 5, 3, 1}},
      {"a run below the top joins it", {4, 5, 6, 8, 7, 0, 0, 0}},
      {"listed slots above and below the cut", {1, 3, 6, 5, 8, 7, 0, 0}},
      {"refilled and freed again", {3, 8, 0, 0, 7, 6, 0, 0, 0, 2, 1, 4, 5, 9, 6}},
      {"all but slot 1, then new slots", {8, 7, 6, 5, 4, 3, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    vm_exit();
    int opened = 0;
    ASSERT_EQ(raised([&] { opened = vm_open(kVmFrames, path().c_str()); }), 0);
    ASSERT_EQ(opened, 1);
    raised([&] { (void)vm_alloc(2000); });  // page 0 full: the rest go to page 2
    std::map<int, VmPtr> live;              // slot -> record
    std::deque<int> free_list;
    for (int s = 1; s <= 8; ++s) {
      VmPtr p = 0;
      ASSERT_EQ(raised([&] { p = vm_alloc(10); }), 0);
      ASSERT_EQ(p, 2u * 512 + s);
      live[s] = p;
    }
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const int k = c.steps[i];
      const int slots_before = live.empty() ? 0 : live.rbegin()->first;
      if (k > 0) {
        ASSERT_TRUE(live.count(k)) << "slot " << k << " not in use";
        ASSERT_EQ(raised([&] { vm_free(live[k]); }), 0);
        live.erase(k);
        free_list.push_front(k);
      } else {
        const int expect = free_list.empty() ? slots_before + 1 : free_list.front();
        if (!free_list.empty()) free_list.pop_front();
        VmPtr p = 0;
        ASSERT_EQ(raised([&] { p = vm_alloc(10); }), 0);
        EXPECT_EQ(p, 2u * 512 + expect);
        live[expect] = p;
      }
      const int slots = live.empty() ? 0 : live.rbegin()->first;
      std::erase_if(free_list, [&](int s) { return s > slots; });
      EXPECT_EQ(trailer(2, 2040), slots);
      EXPECT_EQ(trailer(2, 2042), free_list.empty() ? 0 : free_list.front());
      EXPECT_EQ(trailer(2, 2046), kEmptyPageFree - 2 * slots - 12 * static_cast<int>(live.size()));
      ASSERT_EQ(vm_check(), "");
    }
    // The list holds exactly the model's slots, in its order.
    std::vector<int> listed;
    raised([&] {
      const uint8_t* pg = vm_page_bytes(2);
      for (int s = le16(pg, 2042); s != 0 && listed.size() < 512;
           s = le16(pg, 2024 - 2 * s) - 0xF000)
        listed.push_back(s);
    });
    EXPECT_EQ(listed, std::vector<int>(free_list.begin(), free_list.end()));
  }
}

TEST_F(SlotsTest, GivingBackStopsAtASlotInUseWithoutBytes) {
  // Page 2: r1 (600 bytes) in slot 1, r2 and r3 (10 bytes) in slots 2 and 3.
  // r2 is freed; a directory entry claiming an empty page sends a record of
  // 1500 bytes there, which takes slot 2 and raises -105, leaving slot 2 in
  // use without bytes.
  raised([&] { (void)vm_alloc(2000); });
  VmPtr r1 = 0, r2 = 0, r3 = 0;
  ASSERT_EQ(raised([&] {
              r1 = vm_alloc(600);
              r2 = vm_alloc(10);
              r3 = vm_alloc(10);
              vm_free(r2);
            }),
            0);
  ASSERT_EQ(r3, 2u * 512 + 3);
  // Pages of one record each push page 2 out of its frame.
  for (int i = 0; i <= kVmFrames; ++i)
    ASSERT_EQ(raised([&] { (void)vm_store(std::string(kVmMaxRecord, 'x')); }), 0);
  raised([&] {
    put16(vm_page_bytes(1), 2 + 2 * (2 + 2), 2024);
    vm_dirty_page(1);
  });
  ASSERT_EQ(raised([&] { (void)vm_alloc(1500); }), kErrVmNoRoom);
  const VmPtr stuck = r2;
  ASSERT_EQ(raised([&] { EXPECT_EQ(vm_length(stuck), 0); }), 0);
  ASSERT_EQ(vm_check(), "");
  // Freeing r3 gives back slot 3 only.
  raised([&] { vm_free(r3); });
  EXPECT_EQ(trailer(2, 2040), 2);
  EXPECT_EQ(trailer(2, 2042), 0);
  EXPECT_EQ(trailer(2, 2046), kEmptyPageFree - 2 * 2 - 602);
  EXPECT_EQ(vm_check(), "");
  EXPECT_EQ(raised([&] { (void)vm_length(r3); }), kErrVmBadPointer);
  // The stuck slot, then r1: the page is empty again.
  raised([&] { vm_free(stuck); });
  EXPECT_EQ(trailer(2, 2040), 1);
  raised([&] { vm_free(r1); });
  EXPECT_EQ(trailer(2, 2040), 0);
  EXPECT_EQ(dir_free(2), kEmptyPageFree);
  EXPECT_EQ(vm_check(), "");
}

TEST_F(SlotsTest, PasteAndClearCyclesNearCapacityKeepFitting) {
  // 20 x 3,100 cells of 11 bytes fill about 986 of the 1007 pages. With the
  // slot tables of the cleared pages kept at their length, leaves and
  // records no longer fitted the pages they had used, and the tenth fill
  // ran out of pages.
  constexpr int kColumns = 20;
  constexpr int kRows = 3100;
  constexpr int kCycles = 15;
  VmPtr header = 0;
  const int h = open_index(kIxNodeSize, &header);
  ASSERT_GE(h, 0);
  int pages_after_first = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_EQ(fill_grid(h, kColumns, kRows), 0);
    ASSERT_EQ(ix_count(h), kColumns * kRows);
    if (cycle == 0) pages_after_first = vm_pages_in_use();
    EXPECT_EQ(vm_pages_in_use(), pages_after_first);
    ASSERT_EQ(clear_grid(h), 0);
    ASSERT_EQ(full_check(), "");
    // Everything but the index's header and root is gone: every other page
    // has all its bytes again.
    const std::set<int> kept = index_pages(header);
    for (int p = 2; p < vm_pages_in_use(); ++p) {
      if (kept.count(p)) continue;
      ASSERT_EQ(dir_free(p), kEmptyPageFree) << "page " << p;
    }
  }
}

}  // namespace
