// The vmem store: page layout, placement, slots, compaction, frames, and
// every code it raises.

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/storage/storage_fixture.hpp"

namespace {

class VmemTest : public StoreTest {
 protected:
  VmPtr alloc(int length) {
    VmPtr p = 0;
    EXPECT_EQ(raised([&] { p = vm_alloc(length); }), 0);
    return p;
  }
  // Records of kVmMaxRecord bytes fill one page each; returns their VmPtrs.
  std::vector<VmPtr> one_per_page(int pages) {
    std::vector<VmPtr> out;
    for (int i = 0; i < pages; ++i)
      out.push_back(store(std::string(kVmMaxRecord, char('a' + i % 26))));
    return out;
  }
};

TEST_F(VmemTest, CreationWritesPageZeroAndTheDirectory) {
  EXPECT_EQ(vm_pages_in_use(), 2);
  // Page 0: the 12-byte creation record in slot 1, 2008 free bytes.
  EXPECT_EQ(trailer(0, 2040), 1);
  EXPECT_EQ(trailer(0, 2038), 1);
  EXPECT_EQ(trailer(0, 2044), 14);
  EXPECT_EQ(trailer(0, 2046), 2008);
  EXPECT_EQ(bytes_of(1), std::string("\0\0\0\0\0\0\x01\x02\0\0\0\x08", 12));
  // Page 1: the directory record of group 0, 2018 bytes: 1007 entries,
  // group 0; pages not yet in use count as empty.
  raised([&] {
    const uint8_t* dir = vm_page_bytes(1);
    EXPECT_EQ(le16(dir, 0), 2018);
    EXPECT_EQ(le16(dir, 2), kVmGroupPages);
    EXPECT_EQ(le16(dir, 4), 0);
    EXPECT_EQ(le16(dir, 2 + 2 * (2 + 2)), 2024);
    EXPECT_EQ(le16(dir, 2 + 2 * (2 + kVmGroupPages - 1)), 2024);
  });
  EXPECT_EQ(dir_free(0), 2008);
  EXPECT_EQ(dir_free(1), 0);
  EXPECT_EQ(raised([&] { (void)vm_directory_entry(2); }), kErrVmBadPage);  // not in use
  // The directory's own record is no caller's.
  EXPECT_EQ(raised([&] { (void)vm_ptr(513, nullptr); }), kErrVmBadPointer);
  EXPECT_EQ(raised([&] { vm_free(513); }), kErrVmBadPointer);
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, FootprintsAndPlacementOfFirstRecords) {
  // The first record goes to page 0, slot 2; every record costs its
  // footprint (even, at least 6, plus the 2-byte header) and a slot entry.
  struct Case {
    int length;
    VmPtr expect;
    int page0_free_after;
  };
  const Case cases[] = {
      {0, 2, 2008 - 8},  {1, 3, 2000 - 8},  {4, 4, 1992 - 8},       {5, 5, 1984 - 10},
      {6, 6, 1974 - 10}, {7, 7, 1964 - 12}, {1000, 8, 1952 - 1004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    VmPtr p = alloc(c.length);
    EXPECT_EQ(p, c.expect);
    EXPECT_EQ(trailer(0, 2046), c.page0_free_after);
    EXPECT_EQ(dir_free(0), c.page0_free_after);
    EXPECT_EQ(raised([&] { EXPECT_EQ(vm_length(p), c.length); }), 0);
  }
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, LargestCallerRecordLeavesEightBytesOfAnEmptyPage) {
  // 2012 bytes: footprint 2014 plus the slot entry; page 0 (2008 free) has
  // no room, so it opens page 2.
  VmPtr p = store(std::string(kVmMaxRecord, 'x'));
  EXPECT_EQ(p, 2u * 512 + 1);
  EXPECT_EQ(trailer(2, 2046), 8);
  EXPECT_EQ(dir_free(2), 8);
  EXPECT_EQ(vm_pages_in_use(), 3);
  // vm_store clamps longer texts to 2012; vm_alloc takes up to 2018.
  VmPtr longer = store(std::string(3000, 'y'));
  EXPECT_EQ(raised([&] { EXPECT_EQ(vm_length(longer), kVmMaxRecord); }), 0);
  VmPtr largest = alloc(5000);
  EXPECT_EQ(raised([&] { EXPECT_EQ(vm_length(largest), kVmMaxData); }), 0);
  EXPECT_EQ(trailer(largest >> 9, 2046), 2);
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, PageOneNeverReceivesRecords) {
  std::vector<VmPtr> all;
  for (int i = 0; i < 600; ++i) all.push_back(store(std::string(i % 97, 'r')));
  for (VmPtr p : all) EXPECT_NE(p >> 9, 1u);
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, FreedSlotsAreReusedMostRecentFirst) {
  // d keeps the highest slot in use, so b's and c's slots stay on the list.
  VmPtr a = alloc(10), b = alloc(10), c = alloc(10), d = alloc(10);
  ASSERT_EQ(a, 2u);
  ASSERT_EQ(b, 3u);
  ASSERT_EQ(c, 4u);
  ASSERT_EQ(d, 5u);
  raised([&] {
    vm_free(b);
    vm_free(c);
  });
  EXPECT_EQ(trailer(0, 2042), 4);  // the list starts at the slot freed last
  EXPECT_EQ(alloc(3), 4u);
  EXPECT_EQ(alloc(3), 3u);
  EXPECT_EQ(alloc(3), 6u);      // list empty: a new slot
  raised([&] { vm_free(0); });  // 0 does nothing
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, CompactionKeepsEveryVmPtrAndItsBytes) {
  // Page 0 is filled first so that page 2 takes the rest: one record of
  // 400 bytes and twenty of 60, of which every other one is freed (the last
  // stays, so the slot count stays too). The holes then hold more than the
  // room left at the top.
  (void)alloc(2000);
  std::map<VmPtr, std::string> kept;
  std::vector<int> freed_slots;
  VmPtr first = store(std::string(400, 'A'));
  ASSERT_EQ(first >> 9, 2u);
  kept[first] = std::string(400, 'A');
  std::vector<VmPtr> twenty;
  for (int i = 0; i < 20; ++i) {
    std::string text(60, char('a' + i));
    twenty.push_back(store(text));
    ASSERT_EQ(twenty.back() >> 9, 2u);
    kept[twenty.back()] = text;
  }
  for (int i = 0; i < 20; i += 2) {
    raised([&] { vm_free(twenty[i]); });
    kept.erase(twenty[i]);
    freed_slots.push_back(static_cast<int>(twenty[i] & 511));
  }
  const int free_before = trailer(2, 2046);
  const int room_at_top = 2024 - 2 * trailer(2, 2040) - trailer(2, 2044);
  ASSERT_EQ(free_before, 960);
  ASSERT_EQ(room_at_top, 340);
  // 900 bytes (footprint 902) fit only once the holes are joined; the slot
  // freed last is reused, so no slot entry is added.
  std::string big(900, 'Z');
  VmPtr p = store(big);
  ASSERT_EQ(p >> 9, 2u);
  EXPECT_EQ(static_cast<int>(p & 511), freed_slots.back());
  EXPECT_EQ(trailer(2, 2046), free_before - 902);
  EXPECT_EQ(trailer(2, 2044), 2024 - 2 * trailer(2, 2040) - trailer(2, 2046));
  for (const auto& [ptr, text] : kept) EXPECT_EQ(bytes_of(ptr), text) << ptr;
  EXPECT_EQ(bytes_of(p), big);
  // The free-slot list was rebuilt: highest free slot first.
  freed_slots.pop_back();
  EXPECT_EQ(trailer(2, 2042), *std::max_element(freed_slots.begin(), freed_slots.end()));
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, AllFramesPinnedRaises101) {
  std::vector<VmPtr> pages = one_per_page(kVmFrames + 1);
  std::vector<int> marks;
  for (int i = 0; i < kVmFrames; ++i) raised([&] { marks.push_back(vm_pin(pages[i])); });
  EXPECT_EQ(raised([&] { (void)vm_ptr(pages[kVmFrames], nullptr); }), kErrVmAllPinned);
  EXPECT_EQ(raised([&] { (void)vm_alloc(kVmMaxRecord); }), kErrVmAllPinned);
  EXPECT_EQ(vm_check(), "");
  raised([&] { vm_unpin(pages[0], marks[0]); });
  EXPECT_EQ(bytes_of(pages[kVmFrames]), std::string(kVmMaxRecord, char('a' + kVmFrames)));
  for (int i = 1; i < kVmFrames; ++i) raised([&] { vm_unpin(pages[i], marks[i]); });
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, PinsNestAndKeepPointersValid) {
  std::vector<VmPtr> pages = one_per_page(kVmFrames * 2);
  const uint8_t* first = nullptr;
  int outer = 0, inner = 0;
  raised([&] {
    first = vm_ptr(pages[0], nullptr);
    outer = vm_pin(pages[0]);
    inner = vm_pin(pages[0]);
  });
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 127);
  raised([&] {
    vm_unpin(pages[0], inner);  // still pinned by the outer pin
    for (std::size_t i = 1; i < pages.size(); ++i) (void)vm_ptr(pages[i], nullptr);
  });
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 4), "aaaa");
  raised([&] { vm_unpin(pages[0], outer); });
  // Unpinned, the frame is reused by later pages: the old pointer sees
  // other bytes.
  raised([&] {
    for (std::size_t i = 1; i < pages.size(); ++i) (void)vm_ptr(pages[i], nullptr);
  });
  EXPECT_NE(std::string(reinterpret_cast<const char*>(first), 4), "aaaa");
  EXPECT_EQ(bytes_of(pages[0]).substr(0, 4), "aaaa");
  EXPECT_EQ(raised([&] { EXPECT_EQ(vm_pin(0), 0); }), 0);
}

TEST_F(VmemTest, BadPointersRaise102And109) {
  VmPtr p = store("hello");
  VmPtr q = store("world");
  raised([&] { vm_free(p); });
  const struct {
    const char* label;
    VmPtr ptr;
    int code;
  } cases[] = {
      {"freed record", p, kErrVmBadPointer},
      {"slot 0", 1u * 512 + 0, kErrVmBadPointer},
      {"slot beyond the page's slots", 0u * 512 + 200, kErrVmBadPointer},
      {"directory page, slot 2", 1u * 512 + 2, kErrVmBadPointer},
      {"page beyond the highest in use", 5u * 512 + 1, kErrVmBadPage},
      {"page beyond the file", 2000u * 512 + 1, kErrVmBadPage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(raised([&] { (void)vm_ptr(c.ptr, nullptr); }), c.code);
    EXPECT_EQ(raised([&] { (void)vm_length(c.ptr); }), c.code);
    EXPECT_EQ(raised([&] { vm_free(c.ptr); }), c.code);
    EXPECT_EQ(raised([&] { (void)vm_copy(c.ptr); }), c.code);
  }
  EXPECT_EQ(bytes_of(q), "world");
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, FullStoreRaises108WithoutChange) {
  // Pages 2..1006 each take one 2012-byte record; page 0 has no room for one.
  std::vector<VmPtr> all = one_per_page(kVmGroupPages - 2);
  ASSERT_EQ(vm_pages_in_use(), kVmGroupPages);
  EXPECT_EQ(raised([&] { (void)vm_alloc(kVmMaxRecord); }), kErrVmemFull);
  EXPECT_EQ(vm_pages_in_use(), kVmGroupPages);
  EXPECT_EQ(vm_check(), "");
  // Smaller records still fit where there is room.
  VmPtr small = store("ok");
  EXPECT_EQ(bytes_of(small), "ok");
  raised([&] { vm_free(all[500]); });
  VmPtr again = store(std::string(kVmMaxRecord, '!'));
  EXPECT_EQ(again, all[500]);
  EXPECT_EQ(bytes_of(all[1000]), std::string(kVmMaxRecord, char('a' + 1000 % 26)));
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, CopyAndStoreFromInsideTheStore) {
  std::vector<VmPtr> pages = one_per_page(kVmFrames + 2);
  // vm_copy must survive the allocation evicting the source's page.
  for (VmPtr src : pages) {
    VmPtr copy = 0;
    ASSERT_EQ(raised([&] { copy = vm_copy(src); }), 0);
    EXPECT_EQ(bytes_of(copy), bytes_of(src));
    EXPECT_NE(copy >> 9, src >> 9);
  }
  EXPECT_EQ(raised([&] { EXPECT_EQ(vm_copy(0), 0u); }), 0);
  // vm_store of bytes that live in a frame: the frame is held while the new
  // record is placed, so the copy is faithful.
  for (VmPtr src : pages) {
    VmPtr copy = 0;
    ASSERT_EQ(raised([&] {
                int n = 0;
                const uint8_t* b = vm_ptr(src, &n);
                copy = vm_store(b, n);
              }),
              0);
    EXPECT_EQ(bytes_of(copy), bytes_of(src));
  }
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, APinnedPageZeroIsNotCompactedUnderItsPointers) {
  // Page 0 nearly full (40 bytes at the top) with records a0..a11 of 160
  // bytes, every other one then freed.
  std::vector<VmPtr> a;
  for (int i = 0; i < 12; ++i) a.push_back(store(std::string(160, char('A' + i))));
  ASSERT_EQ(a[11] >> 9, 0u);
  for (int i = 1; i < 12; i += 2) raised([&] { vm_free(a[i]); });
  // The bytes of a page-0 record as the source of a new record that fits
  // only after page 0 is compacted: the copy is still faithful.
  VmPtr copy = 0;
  ASSERT_EQ(raised([&] {
              int n = 0;
              const uint8_t* b = vm_ptr(a[8], &n);
              copy = vm_store(b, n);
            }),
            0);
  ASSERT_EQ(copy >> 9, 0u);
  EXPECT_EQ(bytes_of(copy), std::string(160, 'I'));
  // A hole before a6, then a6 pinned: a record that page 0 could take only
  // by compacting (moving a6) goes elsewhere, and the pointer keeps its
  // bytes.
  raised([&] { vm_free(a[2]); });
  int mark = 0;
  const uint8_t* pinned = nullptr;
  raised([&] {
    pinned = vm_ptr(a[6], nullptr);
    mark = vm_pin(a[6]);
  });
  VmPtr other = store(std::string(900, 'x'));
  EXPECT_NE(other >> 9, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pinned), 160), std::string(160, 'G'));
  raised([&] { vm_unpin(a[6], mark); });
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, WritesThroughPointersPersistAcrossEviction) {
  std::vector<VmPtr> pages = one_per_page(3 * kVmFrames);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    raised([&] {
      uint8_t* b = vm_ptr(pages[i], nullptr);
      b[0] = static_cast<uint8_t>('0' + i % 10);
      vm_dirty(pages[i]);
    });
  }
  for (std::size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(bytes_of(pages[i])[0], static_cast<char>('0' + i % 10)) << i;
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, PageWithLessRoomThanItsDirectoryEntryRaises105) {
  // Page 0 is filled; page 2 takes one record and keeps 10 free bytes; seven
  // more pages push it out of its frame. Then its directory entry is made to
  // claim an empty page.
  (void)alloc(2000);
  VmPtr p = store(std::string(2010, 'p'));
  ASSERT_EQ(p >> 9, 2u);
  one_per_page(kVmFrames + 1);
  raised([&] {
    uint8_t* dir = vm_page_bytes(1);
    put16(dir, 2 + 2 * (2 + 2), 2024);
    vm_dirty_page(1);
  });
  EXPECT_EQ(vm_check().substr(0, 9), "V7 page 2");
  EXPECT_EQ(raised([&] { (void)vm_alloc(1500); }), kErrVmNoRoom);
  // The slot taken stays in use without bytes, the entry holds the page's
  // true free bytes again, and the record before it is untouched.
  const VmPtr stuck = 2u * 512 + 2;
  EXPECT_EQ(raised([&] { EXPECT_EQ(vm_length(stuck), 0); }), 0);
  EXPECT_EQ(vm_check(), "");
  raised([&] { vm_free(stuck); });
  EXPECT_EQ(bytes_of(p), std::string(2010, 'p'));
  EXPECT_EQ(vm_check(), "");
}

TEST_F(VmemTest, CompactionOfAPageWithAWrongFreeCountRaises107) {
  (void)alloc(2000);
  VmPtr a = store(std::string(900, 'a'));
  VmPtr b = store(std::string(900, 'b'));
  ASSERT_EQ(a >> 9, 2u);
  ASSERT_EQ(b >> 9, 2u);
  raised([&] { vm_free(a); });
  raised([&] {
    uint8_t* pg = vm_page_bytes(2);
    put16(pg, 2046, le16(pg, 2046) + 2);  // two bytes too many
    vm_dirty_page(2);
  });
  EXPECT_EQ(vm_check_page(2).substr(0, 2), "V5");
  EXPECT_EQ(raised([&] {
              (void)vm_ptr(b, nullptr);
              (void)vm_alloc(1000);
            }),
            kErrVmCompaction);
}

TEST_F(VmemTest, CheckNamesTheFirstBrokenRule) {
  // Each row damages one thing in page 2 (records "aaaa", "bbbbbb", a freed
  // one, "cc") and names the rule the check must report.
  struct Case {
    const char* label;
    int offset;
    int value;
    const char* rule;
  };
  const Case cases[] = {
      {"slot count too high", 2040, 1000, "V1"},
      {"top past the slot directory", 2044, 2030, "V1"},
      {"top not on a record boundary", 2044, 22, "V2"},
      {"slot naming the middle of a record", 2024 - 2 * 1, 4, "V3"},
      {"two slots naming one record", 2024 - 2 * 2, 0, "V3"},
      {"free list through a used slot", 2042, 1, "V4"},
      {"free slot left off the list", 2042, 0, "V4"},
      {"highest slot free", 2040, 3, "V4"},
      {"free bytes", 2046, 100, "V5"},
      {"record count", 2038, 9, "V6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    vm_exit();
    int opened = 0;
    ASSERT_EQ(raised([&] { opened = vm_open(kVmFrames, path().c_str()); }), 0);
    ASSERT_EQ(opened, 1);
    raised([&] {
      (void)vm_alloc(2000);  // fill page 0 so the rest go to page 2
    });
    VmPtr a = store("aaaa"), b = store("bbbbbb"), f = store("ffff"), cc = store("cc");
    ASSERT_EQ(a, 2u * 512 + 1);
    ASSERT_EQ(cc >> 9, 2u);
    (void)b;
    raised([&] { vm_free(f); });
    ASSERT_EQ(vm_check(), "");
    raised([&] {
      uint8_t* pg = vm_page_bytes(2);
      put16(pg, c.offset, c.value);
      vm_dirty_page(2);
    });
    EXPECT_EQ(vm_check_page(2).substr(0, 2), c.rule) << vm_check_page(2);
  }
}

TEST(VmemOpen, UncreatableFileGivesZero) {
  bf_set_buffer_budget(16);
  ASSERT_GT(bf_init(), 0);
  int opened = -1;
  EXPECT_EQ(raised([&] { opened = vm_open(kVmFrames, "/nonexistent-dir/vmem.tmp"); }), 0);
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(vm_is_open());
  bf_release();
  bf_set_buffer_budget(kBfDefaultBuffers);
}

TEST(VmemOpen, NearHeapRefusalRaises4AndLeavesNothingBehind) {
  ScratchDir dir;
  bf_set_buffer_budget(16);
  ASSERT_GT(bf_init(), 0);
  const long before = mem_blocks_in_use();
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    mem_fail_after(n);
    int opened = 0;
    const int rc = raised([&] { opened = vm_open(kVmFrames, dir.file("vmem.tmp").c_str()); });
    mem_fail_after(-1);
    if (rc == 0) {
      EXPECT_EQ(opened, 1);
      EXPECT_EQ(vm_check(), "");
      vm_exit();
      EXPECT_GE(n, kVmFrames + 2);  // the table and seven frames
      break;
    }
    EXPECT_EQ(rc, kErrMemoryFull);
    EXPECT_FALSE(vm_is_open());
    EXPECT_EQ(mem_blocks_in_use(), before);
    EXPECT_FALSE(dir.exists("vmem.tmp"));
  }
  EXPECT_EQ(mem_blocks_in_use(), before);
  EXPECT_FALSE(dir.exists("vmem.tmp"));
  bf_release();
  bf_set_buffer_budget(kBfDefaultBuffers);
}

}  // namespace
