// Keyed indexes of 64-bit keys and values (key type 4), and the splits of
// indexes created with kIxFillRuns: how full their nodes end for the orders
// in which the program fills them.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/storage_fixture.hpp"

namespace {

// Nodes of one level read left to right: their entry counts and capacity.
struct Level {
  std::vector<int> counts;
  int capacity = 0;
  // Entries over capacity, the last (still filling) node left out.
  double fill() const {
    if (counts.size() < 2) return 1.0;
    long entries = 0;
    for (std::size_t i = 0; i + 1 < counts.size(); ++i) entries += counts[i];
    return static_cast<double>(entries) / (static_cast<double>(counts.size() - 1) * capacity);
  }
};

// A node's kind, capacity, count and links, whatever its key type.
Node node_header(VmPtr node) {
  Node n;
  run_protected([&] {
    const uint8_t* p = vm_ptr(node, nullptr);
    n.kind = le16(p, 2);
    n.capacity = le16(p, 4);
    n.count = le16(p, 12);
    n.prev = le32(p, 14);
    n.next = le32(p, 18);
    n.values.push_back(le32(p, 25));  // first child, for internal nodes
  });
  return n;
}

// Every level of the tree under `header`, root first.
std::vector<Level> levels(VmPtr header) {
  std::vector<Level> out;
  VmPtr first = root_of(header);
  for (;;) {
    Level level;
    Node n = node_header(first);
    level.capacity = n.capacity;
    const bool leaf = n.kind == 127;
    const VmPtr below = n.values[0];
    for (VmPtr at = first; at != 0; at = n.next) {
      n = node_header(at);
      level.counts.push_back(n.count);
    }
    out.push_back(level);
    if (leaf) break;
    first = below;
  }
  return out;
}

class WideIndexTest : public StoreTest {
 protected:
  int wide(int flags = 0, VmPtr* header = nullptr) {
    return open_index(kIxNodeSize, header, flags, kIxKeyTypeWide);
  }
};

TEST_F(WideIndexTest, WideKeysComposeByPageThenLine) {
  const struct {
    int64_t page;
    uint16_t line;
    int64_t key;
  } cases[] = {
      {0, 0, 0},
      {0, 32767, 32767},
      {1, 0, 65536},
      {32767, 65, 32767LL * 65536 + 65},
      {32768, 0, 32768LL * 65536},                  // past the 16-bit page numbers
      {8589934592LL, 3, 8589934592LL * 65536 + 3},  // a page number past 32 bits
      {(1LL << 47) - 1, 65535, INT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(ix_wide_key(c.page, c.line), c.key);
    EXPECT_EQ(ix_wide_key_high(c.key), c.page);
    EXPECT_EQ(ix_wide_key_low(c.key), c.line);
  }
  EXPECT_LT(ix_wide_key(5, 65535), ix_wide_key(6, 0));
}

TEST_F(WideIndexTest, KeysAndValuesKeepAllSixtyFourBits) {
  VmPtr header = 0;
  const int ix = wide(0, &header);
  ASSERT_EQ(ix_key_type(ix), kIxKeyTypeWide);
  EXPECT_EQ(read_node(root_of(header)).capacity, 123);  // 16 bytes an entry
  // Keys that agree in their low 32 bits, values beyond 4 GB, a negative key.
  const std::map<int64_t, uint64_t> entries = {
      {-5, 1},
      {0, 0xFFFFFFFFull},
      {1LL << 32, 1ull << 32},
      {(1LL << 32) + 1, (5ull << 32) + 7},
      {(7LL << 40), UINT64_MAX},
      {INT64_MAX - 1, 42},
  };
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    ASSERT_EQ(ix_insert(ix, it->second, it->first), 1) << it->first;
  EXPECT_EQ(ix_insert(ix, uint64_t{9}, int64_t{1} << 32), 0);  // present
  EXPECT_EQ(ix_insert(ix, uint64_t{9}, kIxSentinelKeyWide), 0);
  for (const auto& [key, value] : entries) {
    uint64_t v = 0;
    ASSERT_EQ(ix_find(ix, &v, key), 1) << key;
    EXPECT_EQ(v, value) << key;
  }
  // Walked in order, both ways.
  uint64_t v = 0;
  int64_t k = 0;
  ASSERT_EQ(ix_find(ix, &v, INT64_MIN), 0);
  for (const auto& [key, value] : entries) {
    ASSERT_EQ(ix_next(ix, &v, &k), 0);
    EXPECT_EQ(k, key);
    EXPECT_EQ(v, value);
  }
  EXPECT_EQ(ix_next(ix, &v, &k), -1);
  ix_last(ix);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    ASSERT_EQ(ix_prev(ix, &v, &k), 0);
    EXPECT_EQ(k, it->first);
  }
  EXPECT_EQ(ix_replace(ix, uint64_t{3}, int64_t{1} << 32), 1);
  EXPECT_EQ(ix_delete(ix, &v, int64_t{1} << 32), 1);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(ix_find(ix, &v, int64_t{1} << 32), 0);
  EXPECT_EQ(v, (5ull << 32) + 7);  // the next key's value
  EXPECT_EQ(ix_count(ix), static_cast<int32_t>(entries.size()) - 1);
  EXPECT_EQ(ix_check(ix), "");
}

TEST_F(WideIndexTest, EachIndexAnswersOnlyToTheFormsOfItsWidth) {
  const int narrow = open_index();
  const int wide_ix = wide();
  uint32_t v32 = 0;
  int32_t k32 = 0;
  uint64_t v64 = 0;
  int64_t k64 = 0;
  EXPECT_EQ(raised([&] { (void)ix_find(narrow, &v64, int64_t{1}); }), kErrIxWidth);
  EXPECT_EQ(raised([&] { (void)ix_insert(narrow, uint64_t{1}, int64_t{1}); }), kErrIxWidth);
  EXPECT_EQ(raised([&] { (void)ix_next(narrow, &v64, &k64); }), kErrIxWidth);
  EXPECT_EQ(raised([&] { (void)ix_find(wide_ix, &v32, 1); }), kErrIxWidth);
  EXPECT_EQ(raised([&] { (void)ix_insert(wide_ix, 1u, 1); }), kErrIxWidth);
  EXPECT_EQ(raised([&] { (void)ix_insert_here(wide_ix, 1u, 1); }), kErrIxWidth);
  EXPECT_EQ(raised([&] { (void)ix_replace(wide_ix, 1u, 1); }), kErrIxWidth);
  EXPECT_EQ(raised([&] { (void)ix_delete(wide_ix, &v32, 1); }), kErrIxWidth);
  EXPECT_EQ(raised([&] { (void)ix_prev(wide_ix, &v32, &k32); }), kErrIxWidth);
  EXPECT_EQ(ix_count(wide_ix), 0);
  EXPECT_EQ(ix_check(wide_ix), "");
  VmPtr none = 1;
  EXPECT_EQ(raised([&] { none = ix_create(kIxNodeSize, 0, 5); }), 0);
  EXPECT_EQ(none, 0u);
}

// How full the leaves end when keys arrive in the orders the program uses,
// with the flag and without. Appending (the report's line index): the old
// splits leave leaves half full, runs fill them. A grid filled row by row
// (key column, row; each column grows at the front of the next one's keys)
// and pasted in batches of rows, column after column.
struct FillCase {
  const char* label;
  int key_type;
  int flags;
  int order;  // 0 appended, 1 grid row by row, 2 grid in batches of rows
  double least_leaf_fill;
  double most_leaf_fill;
  double least_inner_fill;
};

class IndexFillTest : public StoreTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(IndexFillTest, LeavesAndInnerNodesFillAsTheOrderAllows) {
  const FillCase& c = GetParam();
  VmPtr header = 0;
  const int ix = open_index(kIxNodeSize, &header, c.flags, c.key_type);
  auto put = [&](int64_t key) {
    const int rc = c.key_type == kIxKeyTypeWide
                       ? ix_insert(ix, static_cast<uint64_t>(key) << 20, key)
                       : ix_insert(ix, static_cast<uint32_t>(key), static_cast<int32_t>(key));
    ASSERT_EQ(rc, 1) << key;
  };
  constexpr int kColumns = 20, kRows = 3000, kBatch = 700;
  constexpr int64_t kKeys = 60000;
  if (c.order == 0) {
    for (int64_t k = 0; k < kKeys; ++k) put(ix_key(static_cast<int16_t>(k / 66), k % 66));
  } else if (c.order == 1) {
    for (int r = 0; r < kRows; ++r)
      for (int col = 0; col < kColumns; ++col) put(ix_key(col, r));
  } else {
    for (int first = 0; first < kRows; first += kBatch)
      for (int col = 0; col < kColumns; ++col)
        for (int r = first; r < std::min(first + kBatch, kRows); ++r) put(ix_key(col, r));
  }
  ASSERT_EQ(ix_check(ix), "");
  const std::vector<Level> tree = levels(header);
  const Level& leaves = tree.back();
  std::printf("  %-40s %zu leaves, %.1f%% full; %zu levels\n", c.label, leaves.counts.size(),
              100 * leaves.fill(), tree.size());
  EXPECT_GE(leaves.fill(), c.least_leaf_fill);
  EXPECT_LE(leaves.fill(), c.most_leaf_fill);
  for (std::size_t l = 0; l + 1 < tree.size(); ++l) EXPECT_GE(tree[l].fill(), c.least_inner_fill);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, IndexFillTest,
    ::testing::Values(
        FillCase{"appended, halves", kIxKeyType, 0, 0, 0.49, 0.52, 0.49},
        FillCase{"appended, runs", kIxKeyType, kIxFillRuns, 0, 1.0, 1.0, 0.99},
        FillCase{"appended wide, halves", kIxKeyTypeWide, 0, 0, 0.49, 0.52, 0.49},
        FillCase{"appended wide, runs", kIxKeyTypeWide, kIxFillRuns, 0, 1.0, 1.0, 0.99},
        FillCase{"grid row by row, halves", kIxKeyType, 0, 1, 0.49, 0.75, 0.45},
        FillCase{"grid row by row, runs", kIxKeyType, kIxFillRuns, 1, 0.93, 1.0, 0.45},
        FillCase{"grid in batches, halves", kIxKeyType, 0, 2, 0.49, 0.75, 0.45},
        FillCase{"grid in batches, runs", kIxKeyType, kIxFillRuns, 2, 0.93, 1.0, 0.45}),
    [](const auto& info) {
      std::string name = info.param.label;
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      return name;
    });

class FillRunsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ix_ = open_index(kIxNodeSize, &header_, kIxFillRuns);
  }
  int insert(int32_t key) { return ix_insert(ix_, static_cast<uint32_t>(key), key); }
  Node root() { return read_node(root_of(header_)); }
  int ix_ = -1;
  VmPtr header_ = 0;
};

TEST_F(FillRunsTest, The246thIncreasingKeyLeavesTheFullLeafWholeAndStartsANewOne) {
  for (int32_t k = 1; k <= 245; ++k) ASSERT_EQ(insert(k), 1);
  ASSERT_EQ(root().count, 246);  // 245 keys and the sentinel: full
  ASSERT_EQ(insert(246), 1);
  Node r = root();
  ASSERT_EQ(r.kind, 0);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.keys[0], 246);  // the left node's last key
  Node left = read_node(r.values[0]);
  Node right = read_node(r.values[1]);
  EXPECT_EQ(left.count, 246);  // every key so far
  EXPECT_EQ(right.count, 1);   // the sentinel alone
  EXPECT_EQ(right.keys.front(), kIxSentinelKey);
  EXPECT_EQ(left.next, r.values[1]);
  EXPECT_EQ(right.prev, r.values[0]);
  EXPECT_EQ(ix_check(ix_), "");
  // The run goes on in the right leaf until that is full in its turn.
  for (int32_t k = 247; k <= 491; ++k) ASSERT_EQ(insert(k), 1);
  ASSERT_EQ(insert(492), 1);
  r = root();
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(read_node(r.values[1]).count, 246);
  EXPECT_EQ(read_node(r.values[2]).count, 1);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(FillRunsTest, AKeyThatExtendsNoRunSplitsInHalf) {
  // Keys 4, 8 .. 980 fill the leaf. 102 follows neither its predecessor 100
  // (it is not 101) nor the key inserted last.
  for (int32_t k = 4; k <= 980; k += 4) ASSERT_EQ(insert(k), 1);
  ASSERT_EQ(insert(102), 1);
  Node r = root();
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(read_node(r.values[0]).count, 125);
  EXPECT_EQ(read_node(r.values[1]).count, 122);
  EXPECT_EQ(r.keys[0], 496);
  // 101 follows its predecessor 100 but goes into a leaf with room.
  ASSERT_EQ(insert(101), 1);
  EXPECT_EQ(read_node(root().values[0]).count, 126);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(FillRunsTest, ARunInFrontOfTheNextLeafFillsTheLeafBehindIt) {
  // Two leaves from a split in half: 1..124 and 1000..1122.
  for (int32_t k = 1; k <= 124; ++k) ASSERT_EQ(insert(k), 1);
  for (int32_t k = 1000; k <= 1120; ++k) ASSERT_EQ(insert(k), 1);
  ASSERT_EQ(insert(-1), 1);
  uint32_t v = 0;
  ASSERT_EQ(ix_delete(ix_, &v, -1), 1);
  for (int32_t k = 1121; k <= 1122; ++k) ASSERT_EQ(insert(k), 1);
  ASSERT_EQ(read_node(root().values[0]).count, 124);
  ASSERT_EQ(read_node(root().values[1]).count, 124);
  // 125, 126 ... descend to the first entry of the right leaf; they extend
  // the left leaf's run, so they go to its end, the separator rising with
  // them, until it is full.
  for (int32_t k = 125; k <= 246; ++k) {
    ASSERT_EQ(insert(k), 1);
    ASSERT_EQ(root().keys[0], k);
  }
  EXPECT_EQ(read_node(root().values[0]).count, 246);
  EXPECT_EQ(read_node(root().values[1]).keys.front(), 1000);
  // With the left leaf full the run goes on at the front of the right one
  // while that has room (122 entries). When that is full too, the run's
  // next key splits it before the old keys, and the run fills the new left
  // part of it.
  for (int32_t k = 247; k <= 368; ++k) ASSERT_EQ(insert(k), 1);
  ASSERT_EQ(root().count, 2);
  ASSERT_EQ(read_node(root().values[1]).count, 246);
  ASSERT_EQ(insert(369), 1);
  Node r = root();
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(read_node(r.values[1]).count, 123);  // 247..369
  EXPECT_EQ(read_node(r.values[2]).keys.front(), 1000);
  for (int32_t k = 370; k <= 492; ++k) ASSERT_EQ(insert(k), 1);
  EXPECT_EQ(read_node(root().values[1]).count, 246);
  EXPECT_EQ(read_node(root().values[2]).count, 124);
  EXPECT_EQ(ix_check(ix_), "");
  // ix_insert_here after the left leaf's last key takes the same way.
  ASSERT_EQ(ix_delete(ix_, &v, 492), 1);
  ASSERT_EQ(ix_find(ix_, &v, 491), 1);
  EXPECT_EQ(ix_insert_here(ix_, 1u, 492), 1);
  EXPECT_EQ(root().keys[1], 492);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(FillRunsTest, DeletingEveryKeyOfRunLeavesKeepsTheTreeSound) {
  // Runs in front of other keys make leaves of one key; deleting it
  // empties the leaf, which must give its separator to the leaf before.
  for (int32_t k = 0; k < 3000; k += 2) ASSERT_EQ(insert(k * 1000), 1);
  std::vector<int32_t> keys;
  for (int32_t k = 0; k < 3000; k += 2) keys.push_back(k * 1000);
  for (int32_t col = 0; col < 60; ++col)
    for (int32_t r = 1; r < 200; ++r) {
      ASSERT_EQ(insert(col * 50000 + r), 1);
      keys.push_back(col * 50000 + r);
    }
  ASSERT_EQ(ix_check(ix_), "");
  std::mt19937 rng(5);
  std::shuffle(keys.begin(), keys.end(), rng);
  uint32_t v = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(ix_delete(ix_, &v, keys[i]), 1) << keys[i];
    if (i % 97 == 0) {
      ASSERT_EQ(ix_check(ix_), "") << i;
    }
  }
  EXPECT_EQ(ix_count(ix_), 0);
  EXPECT_EQ(ix_check(ix_), "");
}

}  // namespace
