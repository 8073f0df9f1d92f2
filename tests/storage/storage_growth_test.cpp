// A store that grows past the 1007 pages of its first directory group:
// directory pages in every group, placement in the lowest page with room
// across groups, the page limit, a disk without room for the backing file,
// and a long run of the program's kinds of data to tens of thousands of
// pages against oracles.

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/storage_fixture.hpp"

namespace {

// The bytes of a record made from a seed, so that a model of thousands of
// records keeps only seeds and lengths.
std::string record_bytes(uint32_t seed, int length) {
  std::string s(static_cast<std::size_t>(length), '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

class GrowthTest : public StoreTest {
 protected:
  // A store that may take every page a VmPtr can name.
  void SetUp() override {
    bf_set_buffer_budget(buffers());
    ASSERT_GT(bf_init(), 0);
    reopen(kVmMaxPages);
  }

  void reopen(int page_limit) {
    vm_exit();
    int opened = 0;
    ASSERT_EQ(raised([&] { opened = vm_open(kVmFrames, path().c_str(), page_limit); }), 0);
    ASSERT_EQ(opened, 1);
  }

  // Records of kVmMaxRecord bytes fill one page each, until `pages` pages
  // are in use.
  std::vector<VmPtr> fill_to(int pages) {
    std::vector<VmPtr> out;
    while (vm_pages_in_use() < pages)
      out.push_back(store(record_bytes(static_cast<uint32_t>(out.size()), kVmMaxRecord)));
    return out;
  }
};

TEST_F(GrowthTest, EveryGroupHasItsDirectoryInItsSecondPage) {
  const std::vector<VmPtr> records = fill_to(3 * kVmGroupPages + 10);
  // The group's first page, then its directory, then records again.
  for (VmPtr p : records) ASSERT_NE(static_cast<int>(p >> 9) % kVmGroupPages, 1) << p;
  EXPECT_EQ(records[kVmGroupPages - 2] >> 9, static_cast<VmPtr>(kVmGroupPages));
  EXPECT_EQ(records[kVmGroupPages - 1] >> 9, static_cast<VmPtr>(kVmGroupPages + 2));
  EXPECT_EQ(static_cast<int>(records.size()), vm_pages_in_use() - 2 - 3);
  for (int g = 0; g < 4; ++g) {
    SCOPED_TRACE(g);
    const int dir = g * kVmGroupPages + 1;
    EXPECT_EQ(dir_free(dir), 0);
    raised([&] {
      const uint8_t* pg = vm_page_bytes(dir);
      EXPECT_EQ(le16(pg, 0), 2018);
      EXPECT_EQ(le16(pg, 2), kVmGroupPages);
      EXPECT_EQ(le16(pg, 4), g);
    });
    EXPECT_EQ(raised([&] { (void)vm_ptr(static_cast<VmPtr>(dir) * 512 + 1, nullptr); }),
              kErrVmBadPointer);
  }
  EXPECT_EQ(dir_free(3 * kVmGroupPages + 2), 8);
  EXPECT_EQ(vm_check(), "");
  for (std::size_t i = 0; i < records.size(); i += 97)
    ASSERT_EQ(bytes_of(records[i]), record_bytes(static_cast<uint32_t>(i), kVmMaxRecord)) << i;
}

TEST_F(GrowthTest, ANewRecordGoesToTheLowestPageWithRoomInAnyGroup) {
  const std::vector<VmPtr> records = fill_to(3 * kVmGroupPages + 10);
  const int pages = vm_pages_in_use();
  // Holes in groups 2, 0 and 1; reading other pages then takes them out of
  // the frames, which are looked at first.
  const std::vector<VmPtr> holes = {records[2500], records[300], records[1500]};
  for (VmPtr p : holes) ASSERT_EQ(raised([&] { vm_free(p); }), 0);
  for (int i = 0; i <= kVmFrames; ++i) (void)bytes_of(records[10 + i]);
  std::vector<VmPtr> sorted = holes;
  std::sort(sorted.begin(), sorted.end());
  for (VmPtr want : sorted) EXPECT_EQ(store(std::string(kVmMaxRecord, 'h')), want);
  EXPECT_EQ(vm_pages_in_use(), pages);
  // No hole left: the file grows.
  (void)store(std::string(kVmMaxRecord, 'n'));
  EXPECT_EQ(vm_pages_in_use(), pages + 1);
  EXPECT_EQ(vm_check(), "");
}

TEST_F(GrowthTest, PageLimitRaises108WithoutChange) {
  // A limit that would cut a group between its first page and its
  // directory keeps that page out too.
  const struct {
    int limit;
    int pages;  // in use when the store is full
  } cases[] = {
      {2, 2},
      {3, 3},
      {kVmGroupPages, kVmGroupPages},
      {kVmGroupPages + 1, kVmGroupPages},
      {kVmGroupPages + 2, kVmGroupPages + 2},
      {2 * kVmGroupPages + 1, 2 * kVmGroupPages},
      {2 * kVmGroupPages + 3, 2 * kVmGroupPages + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    reopen(c.limit);
    EXPECT_EQ(vm_page_limit(), c.limit);
    std::vector<VmPtr> records;
    int rc = 0;
    while (rc == 0) {
      VmPtr p = 0;
      rc = raised([&] { p = vm_store(std::string(kVmMaxRecord, 'x')); });
      if (rc == 0) records.push_back(p);
    }
    EXPECT_EQ(rc, kErrVmemFull);
    EXPECT_EQ(vm_pages_in_use(), c.pages);
    const int directories = (c.pages + kVmGroupPages - 2) / kVmGroupPages;
    EXPECT_EQ(static_cast<int>(records.size()), c.pages - 1 - directories);
    EXPECT_EQ(vm_check(), "");
    EXPECT_EQ(raised([&] { (void)vm_store(std::string(kVmMaxRecord, 'y')); }), kErrVmemFull);
    EXPECT_EQ(vm_pages_in_use(), c.pages);
    if (!records.empty()) {
      EXPECT_EQ(bytes_of(records.back()), std::string(kVmMaxRecord, 'x'));
    }
  }
}

// A file layer of few buffers, so that what the backing file needs of the
// disk is close to what it has written.
class SmallCacheGrowthTest : public GrowthTest {
 protected:
  int buffers() const override { return 16; }
};

// The disk has no room for the page that opens a group, then for its
// directory page but the first page: each refusal is "Virtual memory full",
// changes nothing, and the store goes on once there is room.
TEST_F(SmallCacheGrowthTest, ABackingFileTheDiskCannotHoldGivesVirtualMemoryFull) {
  VmPtr header = 0;
  const int ix = open_index(kIxNodeSize, &header, kIxFillRuns, kIxKeyTypeWide);
  std::vector<VmPtr> records;
  while (vm_pages_in_use() < 2 * kVmGroupPages) {
    const auto n = static_cast<int64_t>(records.size());
    ASSERT_EQ(ix_insert(ix, static_cast<uint64_t>(n) << 33, ix_wide_key(n, 0)), 1);
    records.push_back(store(record_bytes(static_cast<uint32_t>(n), 1500)));
  }
  // The next page opens group 2. The disk is given more room, half a block
  // at a time, until the store can take both pages. The checks read every
  // page through the file layer's few buffers, so that what was written has
  // reached the file, whose size then tells which page was refused.
  ASSERT_EQ(vm_pages_in_use(), 2 * kVmGroupPages);
  ASSERT_EQ(vm_check(), "");
  auto file_pages = [&] {
    struct stat st;
    return ::stat(path().c_str(), &st) == 0 ? static_cast<int>(st.st_size / kVmPageSize) : -1;
  };
  ASSERT_EQ(file_pages(), 2 * kVmGroupPages);
  std::vector<int> refused_at;  // pages in the file after each refusal
  for (int64_t room = 0;; room += kBfBlockSize / 2) {
    BfFaultPlan plan;
    plan.free_space = room;
    bf_set_faults(plan);
    VmPtr p = 0;
    const int rc = raised([&] { p = vm_store(std::string(1800, 'z')); });
    bf_set_faults({});
    if (rc == 0) {
      records.push_back(p);
      break;
    }
    ASSERT_EQ(rc, kErrVmemFull) << room;
    ASSERT_EQ(vm_pages_in_use(), 2 * kVmGroupPages) << room;
    ASSERT_EQ(vm_check(), "") << room;
    refused_at.push_back(file_pages());
  }
  // Refused first the group's first page, then its directory page only.
  ASSERT_GE(refused_at.size(), 2u);
  EXPECT_EQ(refused_at.front(), 2 * kVmGroupPages);
  EXPECT_EQ(refused_at.back(), 2 * kVmGroupPages + 1);
  EXPECT_EQ(vm_pages_in_use(), 2 * kVmGroupPages + 2);
  EXPECT_EQ(full_check(), "");
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    ASSERT_EQ(bytes_of(records[i]), record_bytes(static_cast<uint32_t>(i), 1500)) << i;
    uint64_t v = 0;
    ASSERT_EQ(ix_find(ix, &v, ix_wide_key(static_cast<int64_t>(i), 0)), 1);
    ASSERT_EQ(v, static_cast<uint64_t>(i) << 33);
  }
  EXPECT_EQ(bytes_of(records.back()), std::string(1800, 'z'));
}

// The report's line index appended page by page (wide keys, offsets past
// 4 GB), the grid's cells pasted column by column in batches of rows and
// rewritten, and loose records of every size made and freed, until the
// store holds tens of thousands of pages. Every answer is checked against a
// model; the checks run on the pages touched, the whole store every few
// thousand pages.
TEST_F(GrowthTest, ALongRunToTensOfThousandsOfPagesMatchesTheOracles) {
  constexpr int kTargetPages = 30000;
  std::mt19937 rng(17);
  VmPtr lines_header = 0, cells_header = 0;
  const int lines = open_index(kIxNodeSize, &lines_header, kIxFillRuns, kIxKeyTypeWide);
  const int cells = open_index(kIxNodeSize, &cells_header, kIxFillRuns);
  struct Loose {
    uint32_t seed;
    int length;
  };
  std::map<VmPtr, Loose> loose;
  std::map<int32_t, std::pair<VmPtr, uint32_t>> grid;  // key -> record, seed
  int64_t pages_indexed = 0;
  uint32_t next_seed = 1;
  auto line_offset = [](int64_t page, int line) {
    return (uint64_t{5} << 32) + static_cast<uint64_t>(page) * 4000 + line * 60;
  };
  auto check_record = [&](VmPtr p, uint32_t seed, int length) {
    ASSERT_EQ(bytes_of(p), record_bytes(seed, length)) << p;
  };
  auto new_loose = [&](int length) {
    const uint32_t seed = next_seed++;
    VmPtr p = 0;
    ASSERT_EQ(raised([&] { p = vm_store(record_bytes(seed, length)); }), 0);
    loose[p] = {seed, length};
    ASSERT_EQ(vm_check_page(static_cast<int>(p >> 9)), "");
  };
  int next_deep = 2000;
  int batch_row = 0;
  while (vm_pages_in_use() < kTargetPages) {
    // One report page of 66 lines (page numbers past 32767 soon), as the
    // page scanner indexes it: each line's key after the one before.
    for (int l = 0; l < 66; ++l)
      ASSERT_EQ(ix_insert(lines, line_offset(pages_indexed, l),
                          ix_wide_key(pages_indexed + 40000, static_cast<uint16_t>(l))),
                1);
    ++pages_indexed;
    // Loose records: mostly kept, some freed, of every size.
    const unsigned r = rng() % 10;
    if (r < 6) {
      new_loose(static_cast<int>(rng() % 3 == 0 ? 1000 + rng() % 1013 : rng() % 300));
    } else if (r < 8 && !loose.empty()) {
      auto it = loose.lower_bound(static_cast<VmPtr>(rng() % (vm_pages_in_use() * 512u)));
      if (it == loose.end()) it = loose.begin();
      check_record(it->first, it->second.seed, it->second.length);
      ASSERT_EQ(raised([&] { vm_free(it->first); }), 0);
      loose.erase(it);
    }
    // Every 20 report pages, a batch of 30 rows pasted into 12 columns, and
    // a few cells rewritten.
    if (pages_indexed % 20 == 0 && batch_row < 9999 - 30) {
      for (int col = 0; col < 12; ++col)
        for (int row = batch_row; row < batch_row + 30; ++row) {
          const uint32_t seed = next_seed++;
          const std::string text = record_bytes(seed, 11);
          VmPtr p = 0;
          ASSERT_EQ(raised([&] { p = vm_store(text); }), 0);
          const int32_t key = ix_key(static_cast<int16_t>(col), static_cast<int16_t>(row));
          ASSERT_EQ(ix_insert(cells, p, key), 1);
          grid[key] = {p, seed};
        }
      batch_row += 30;
      for (int n = 0; n < 5; ++n) {
        auto it = grid.lower_bound(static_cast<int32_t>(rng() % (12u << 16)));
        if (it == grid.end()) continue;
        const uint32_t seed = next_seed++;
        VmPtr p = 0;
        ASSERT_EQ(raised([&] { p = vm_store(record_bytes(seed, 11)); }), 0);
        ASSERT_EQ(ix_replace(cells, p, it->first), 1);
        ASSERT_EQ(raised([&] { vm_free(it->second.first); }), 0);
        it->second = {p, seed};
      }
    }
    ASSERT_EQ(ix_check_path(lines), "");
    ASSERT_EQ(ix_check_path(cells), "");
    if (vm_pages_in_use() >= next_deep) {
      ASSERT_EQ(vm_check(), "") << vm_pages_in_use();
      next_deep += 7000;
    }
  }
  ASSERT_EQ(full_check(), "");
  // Every line, cell and record, walked in order against the models.
  uint64_t v = 0;
  int64_t k = 0;
  ASSERT_EQ(ix_find(lines, &v, int64_t{0}), 0);
  for (int64_t page = 0; page < pages_indexed; ++page)
    for (int l = 0; l < 66; ++l) {
      ASSERT_EQ(ix_next(lines, &v, &k), 0);
      ASSERT_EQ(k, ix_wide_key(page + 40000, static_cast<uint16_t>(l)));
      ASSERT_EQ(v, line_offset(page, l));
    }
  EXPECT_EQ(ix_next(lines, &v, &k), -1);
  uint32_t cv = 0;
  int32_t ck = 0;
  ASSERT_EQ(ix_find(cells, &cv, INT32_MIN), 0);
  for (const auto& [key, cell] : grid) {
    ASSERT_EQ(ix_next(cells, &cv, &ck), 0);
    ASSERT_EQ(ck, key);
    ASSERT_EQ(cv, cell.first);
    check_record(cell.first, cell.second, 11);
  }
  for (const auto& [p, rec] : loose) check_record(p, rec.seed, rec.length);
  std::printf("  %d pages, %lld report pages indexed, %zu cells, %zu loose records\n",
              vm_pages_in_use(), static_cast<long long>(pages_indexed), grid.size(), loose.size());
  // Space freed anywhere is taken again before the file grows.
  const int pages = vm_pages_in_use();
  std::vector<VmPtr> gone;
  for (const auto& [p, rec] : loose)
    if (rec.length >= 1000 && gone.size() < 400) gone.push_back(p);
  for (VmPtr p : gone) {
    ASSERT_EQ(raised([&] { vm_free(p); }), 0);
    loose.erase(p);
  }
  for (std::size_t i = 0; i < gone.size(); ++i) new_loose(990);
  EXPECT_EQ(vm_pages_in_use(), pages);
  // Emptied, every page but the index roots and headers has all its room.
  ASSERT_EQ(raised([&] {
              for (const auto& [p, rec] : loose) vm_free(p);
              for (const auto& [key, cell] : grid) vm_free(cell.first);
              ix_clear(lines);
              ix_clear(cells);
            }),
            0);
  ASSERT_EQ(full_check(), "");
  const std::vector<int> kept = {
      static_cast<int>(lines_header >> 9), static_cast<int>(root_of(lines_header) >> 9),
      static_cast<int>(cells_header >> 9), static_cast<int>(root_of(cells_header) >> 9)};
  for (int p = 2; p < vm_pages_in_use(); ++p) {
    if (p % kVmGroupPages == 1 || std::count(kept.begin(), kept.end(), p)) continue;
    ASSERT_EQ(dir_free(p), 2024) << "page " << p;
  }
}

}  // namespace
