// Keyed indexes: look-up and cursor rules, splits, merges and
// redistribution, the trapped operations and the codes they give.

#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "tests/storage/storage_fixture.hpp"

namespace {

class IndexTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ix_ = open_index(kIxNodeSize, &header_);
  }

  int insert(int32_t key, uint32_t value) { return ix_insert(ix_, value, key); }
  int find(int32_t key, uint32_t* value = nullptr) {
    uint32_t v = 0;
    int rc = ix_find(ix_, &v, key);
    if (value) *value = v;
    return rc;
  }
  int erase(int32_t key) {
    uint32_t v = 0;
    return ix_delete(ix_, &v, key);
  }
  // The keys delivered by ix_next until the end.
  std::vector<int32_t> keys_forward() {
    std::vector<int32_t> out;
    uint32_t v = 0;
    int32_t k = 0;
    while (ix_next(ix_, &v, &k) == 0) out.push_back(k);
    return out;
  }
  // The entry ix_next / ix_prev delivers: its key, or INT_MIN at the end.
  int32_t next_key() {
    uint32_t v = 0;
    int32_t k = 0;
    return ix_next(ix_, &v, &k) == 0 ? k : INT_MIN;
  }
  int32_t prev_key() {
    uint32_t v = 0;
    int32_t k = 0;
    return ix_prev(ix_, &v, &k) == 0 ? k : INT_MIN;
  }
  Node root() { return read_node(root_of(header_)); }

  int ix_ = -1;
  VmPtr header_ = 0;
};

TEST_F(IndexTest, NewIndexIsEmpty) {
  uint32_t v = 99;
  EXPECT_EQ(find(12345, &v), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(next_key(), INT_MIN);
  ix_last(ix_);
  EXPECT_EQ(prev_key(), INT_MIN);
  int32_t k = 0;
  EXPECT_EQ(ix_next(ix_, &v, &k), -1);
  EXPECT_EQ(v, 0u);
  Node r = root();
  EXPECT_EQ(r.kind, 127);
  EXPECT_EQ(r.capacity, 246);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.keys[0], kIxSentinelKey);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(IndexTest, StepsBeforeAnyLookUpHaveNoCursor) {
  uint32_t v = 0;
  int32_t k = 0;
  EXPECT_EQ(ix_next(ix_, &v, &k), kErrIxNoCursor);
  EXPECT_EQ(ix_prev(ix_, &v, &k), kErrIxNoCursor);
}

TEST_F(IndexTest, FindPlacesTheCursorForSteps) {
  for (int32_t k : {10, 20, 30, 40}) ASSERT_EQ(insert(k, k * 100), 1);
  struct Case {
    const char* label;
    int32_t find;
    int found;
    uint32_t data;
    int32_t next;
    int32_t prev;
  };
  const Case cases[] = {
      // An existing key: the cursor has delivered it.
      {"existing, next", 20, 1, 2000, 30, 10},
      // An absent key: the cursor stands before the first greater key, so
      // ix_next and ix_prev both deliver it.
      {"absent, next", 25, 0, 3000, 30, 30},
      {"below every key", 5, 0, 1000, 10, 10},
      // Above every key: the cursor stands on the sentinel.
      {"above every key", 50, 0, 0, INT_MIN, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    uint32_t v = 7;
    EXPECT_EQ(find(c.find, &v), c.found);
    EXPECT_EQ(v, c.data);
    EXPECT_EQ(next_key(), c.next);
    EXPECT_EQ(find(c.find), c.found);
    EXPECT_EQ(prev_key(), c.prev);
  }
}

TEST_F(IndexTest, CursorStaysAtTheEnds) {
  for (int32_t k : {1, 2, 3}) ASSERT_EQ(insert(k, k), 1);
  ix_last(ix_);
  EXPECT_EQ(prev_key(), 3);
  EXPECT_EQ(next_key(), INT_MIN);
  EXPECT_EQ(next_key(), INT_MIN);
  EXPECT_EQ(next_key(), INT_MIN);
  EXPECT_EQ(prev_key(), 3);  // never the sentinel, never beyond it
  ASSERT_EQ(find(1), 1);
  EXPECT_EQ(prev_key(), INT_MIN);
  EXPECT_EQ(prev_key(), INT_MIN);
  EXPECT_EQ(next_key(), 1);
  EXPECT_EQ(next_key(), 2);
}

TEST_F(IndexTest, InsertReplaceAndDeleteResults) {
  ASSERT_EQ(insert(7, 70), 1);
  EXPECT_EQ(insert(7, 71), 0);  // present: unchanged
  uint32_t v = 0;
  EXPECT_EQ(find(7, &v), 1);
  EXPECT_EQ(v, 70u);
  EXPECT_EQ(ix_replace(ix_, 72, 8), 0);  // absent: nothing changes
  EXPECT_EQ(find(8), 0);
  EXPECT_EQ(ix_replace(ix_, 72, 7), 1);
  EXPECT_EQ(find(7, &v), 1);
  EXPECT_EQ(v, 72u);
  EXPECT_EQ(ix_delete(ix_, &v, 8), 0);
  EXPECT_EQ(ix_delete(ix_, &v, 7), 1);
  EXPECT_EQ(v, 72u);
  // After deleting the only key, the index behaves like a new one.
  EXPECT_EQ(find(7, &v), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(next_key(), INT_MIN);
  ix_last(ix_);
  EXPECT_EQ(prev_key(), INT_MIN);
  EXPECT_EQ(ix_count(ix_), 0);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(IndexTest, SentinelKeyIsNeverARealKey) {
  EXPECT_EQ(insert(kIxSentinelKey, 5), 0);
  EXPECT_EQ(ix_insert_here(ix_, 5, kIxSentinelKey), 0);
  EXPECT_EQ(find(kIxSentinelKey), 0);
  EXPECT_EQ(ix_replace(ix_, 5, kIxSentinelKey), 0);
  EXPECT_EQ(erase(kIxSentinelKey), 0);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(IndexTest, SignedKeysOrderNegativeFirst) {
  const int32_t keys[] = {0, -1, 5, INT_MIN, 1, -70000, ix_key(-1, 3), ix_key(2, -1)};
  for (int32_t k : keys) ASSERT_EQ(insert(k, 1), 1);
  ASSERT_EQ(find(INT_MIN), 1);
  std::vector<int32_t> walk{INT_MIN};
  for (int32_t k = next_key(); k != INT_MIN; k = next_key()) walk.push_back(k);
  EXPECT_EQ(walk,
            (std::vector<int32_t>{INT_MIN, -70000, ix_key(-1, 3), -1, 0, 1, 5, ix_key(2, -1)}));
  // Two-word keys order by the high word, then the low word as unsigned.
  EXPECT_LT(ix_key(3, 100), ix_key(3, 101));
  EXPECT_LT(ix_key(3, 32767), ix_key(3, -32768));
  EXPECT_LT(ix_key(3, -1), ix_key(4, 0));
  EXPECT_EQ(ix_key_high(ix_key(701, 9998)), 701);
  EXPECT_EQ(ix_key_low(ix_key(701, 9998)), 9998);
}

TEST_F(IndexTest, The246thIncreasingKeySplitsIntoALeftOf124AndARightOf122) {
  for (int32_t k = 1; k <= 245; ++k) ASSERT_EQ(insert(k, k), 1);
  Node leaf = root();
  ASSERT_EQ(leaf.kind, 127);
  ASSERT_EQ(leaf.count, 246);  // 245 keys and the sentinel: full
  ASSERT_EQ(insert(246, 246), 1);
  Node r = root();
  ASSERT_EQ(r.kind, 0);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.keys[0], 124);  // the left node's last key
  EXPECT_EQ(r.keys[1], kIxSentinelKey);
  Node left = read_node(r.values[0]);
  Node right = read_node(r.values[1]);
  EXPECT_EQ(left.count, 124);
  EXPECT_EQ(right.count, 122 + 1);  // 122 after the split, then the new key
  EXPECT_EQ(left.keys.back(), 124);
  EXPECT_EQ(right.keys.front(), 125);
  EXPECT_EQ(right.keys[right.count - 2], 246);
  EXPECT_EQ(left.next, r.values[1]);
  EXPECT_EQ(right.prev, r.values[0]);
  EXPECT_EQ(left.prev, 0u);
  EXPECT_EQ(right.next, 0u);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(IndexTest, InsertHereFollowsARunOfIncreasingKeys) {
  // The run LineIndex makes: each key after the look-up or insertion of the
  // one before it.
  ASSERT_EQ(insert(0, 0), 1);
  for (int32_t k = 1; k < 3000; ++k) ASSERT_EQ(ix_insert_here(ix_, k * 10, k), 1) << k;
  EXPECT_EQ(ix_count(ix_), 3000);
  EXPECT_EQ(ix_check(ix_), "");
  uint32_t v = 0;
  for (int32_t k = 0; k < 3000; k += 7) {
    ASSERT_EQ(find(k, &v), 1);
    EXPECT_EQ(v, static_cast<uint32_t>(k * 10));
  }
  // A key already present gets the new value and is not counted again.
  ASSERT_EQ(find(100), 1);
  EXPECT_EQ(ix_insert_here(ix_, 5, 100), 1);
  EXPECT_EQ(find(100, &v), 1);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(ix_count(ix_), 3000);
}

TEST_F(IndexTest, InsertHereAfterTheLastKeyOfALeafGoesToTheLeafThatOwnsTheKey) {
  // Two leaves from the split of a full one: 1..124 and 1000..1122 (keys
  // 125..999 absent).
  for (int32_t k = 1; k <= 124; ++k) ASSERT_EQ(insert(k, k), 1);
  for (int32_t k = 1000; k <= 1122; ++k) ASSERT_EQ(insert(k, k), 1);
  Node r = root();
  ASSERT_EQ(r.kind, 0);
  const int32_t boundary = r.keys[0];
  ASSERT_EQ(boundary, 124);
  // Look up the last key of the left leaf, then insert keys just above it:
  // they belong to the right leaf (which ends higher), and a
  // descent-free insertion into the left leaf would break the order.
  ASSERT_EQ(find(boundary), 1);
  EXPECT_EQ(ix_insert_here(ix_, 1, boundary + 1), 1);
  EXPECT_EQ(ix_insert_here(ix_, 1, boundary + 2), 1);
  EXPECT_EQ(ix_check(ix_), "");
  EXPECT_EQ(find(boundary + 1), 1);
  EXPECT_EQ(find(boundary + 2), 1);
  EXPECT_EQ(root().keys[0], boundary);  // the left leaf still ends there
  // A key below the remembered leaf's range also finds its place.
  ASSERT_EQ(find(1100), 1);
  EXPECT_EQ(ix_insert_here(ix_, 1, -5), 1);
  EXPECT_EQ(ix_check(ix_), "");
  ASSERT_EQ(find(-5), 1);
  EXPECT_EQ(prev_key(), INT_MIN);
}

class IndexRebalanceTest : public IndexTest {
 protected:
  // Two leaves under one root: 1..124 (left) and 125..249 (right, 126
  // entries with the sentinel), from increasing inserts.
  void SetUp() override {
    IndexTest::SetUp();
    for (int32_t k = 1; k <= 249; ++k) ASSERT_EQ(insert(k, k), 1);
    Node r = root();
    ASSERT_EQ(r.count, 2);
    ASSERT_EQ(read_node(r.values[0]).count, 124);
    ASSERT_EQ(read_node(r.values[1]).count, 126);
  }
};

TEST_F(IndexRebalanceTest, DeletingTheLastKeyOfALeafMovesTheSeparator) {
  ASSERT_EQ(erase(124), 1);
  EXPECT_EQ(root().keys[0], 123);
  EXPECT_EQ(ix_check(ix_), "");
  // A look-up between the leaf's new last key and the old separator lands
  // on the next leaf's first key.
  uint32_t v = 0;
  EXPECT_EQ(find(124, &v), 0);
  EXPECT_EQ(v, 125u);
  EXPECT_EQ(prev_key(), 125);
}

TEST_F(IndexRebalanceTest, UnderfullLeafIsEvenedOutWhenBothHoldTooMuchToMerge) {
  // 124 + 126 >= 246: the first deletion brings the left leaf to 123 (not
  // below 123); the second to 122, which evens the two out at 124 each.
  ASSERT_EQ(erase(10), 1);
  EXPECT_EQ(read_node(root().values[0]).count, 123);
  ASSERT_EQ(erase(11), 1);
  Node r = root();
  ASSERT_EQ(r.count, 2);
  Node left = read_node(r.values[0]), right = read_node(r.values[1]);
  EXPECT_EQ(left.count, 124);
  EXPECT_EQ(right.count, 124);
  EXPECT_EQ(r.keys[0], left.keys.back());
  EXPECT_EQ(ix_check(ix_), "");
  // The cursor stands before the key that followed the deleted one.
  EXPECT_EQ(next_key(), 12);
}

TEST_F(IndexRebalanceTest, UnderfullLeafMergesWhenTheTwoFitInOne) {
  // Shrink the right leaf first (it stays at 123, not below), then the left
  // one until the two together hold fewer than 246 entries.
  for (int32_t k = 200; k < 203; ++k) ASSERT_EQ(erase(k), 1);
  ASSERT_EQ(read_node(root().values[1]).count, 123);
  int32_t k = 1;
  while (root().kind == 0) {
    ASSERT_EQ(erase(k), 1) << k;
    ASSERT_EQ(ix_check(ix_), "") << k;
    ++k;
  }
  // The root became the merged leaf.
  Node r = root();
  EXPECT_EQ(r.kind, 127);
  EXPECT_EQ(r.prev, 0u);
  EXPECT_EQ(r.next, 0u);
  EXPECT_EQ(k, 3);  // the second deletion brought 122 + 123 < 246
  EXPECT_EQ(r.count, 249 - 3 - (k - 1) + 1);
  EXPECT_EQ(ix_count(ix_), 249 - 3 - (k - 1));
  EXPECT_EQ(next_key(), k);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(IndexRebalanceTest, CheckNamesTheFirstBrokenRule) {
  // Each row damages one word of the two-leaf tree and names the rule the
  // check must report. Offsets: 12 count, 18 next link, 25 + 4i values,
  // 25 + 984 + 4i keys (capacity 246).
  struct Case {
    const char* label;
    int node;  // 0 root, 1 left leaf, 2 right leaf
    int offset;
    uint32_t value;
    const char* rule;
  };
  const int keys = 25 + 246 * 4;
  const Case cases[] = {
      {"kind", 1, 2, 5, "I1"},
      {"capacity", 2, 4, 100, "I1"},
      {"no entries", 1, 12, 0, "I2"},
      {"keys out of order", 1, keys + 4 * 3, 1, "I3"},
      {"right leaf reaching into the left one", 2, keys, 100, "I3"},
      {"separator not the left leaf's last key", 0, keys, 120, "I5"},
      {"next link", 1, 18, 0, "I6"},
      {"sentinel replaced", 0, keys + 4, 5000, "I7"},
      {"sentinel value", 2, 25 + 4 * 125, 9, "I7"},
  };
  const Node r = root();
  const VmPtr nodes[3] = {root_of(header_), r.values[0], r.values[1]};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    uint32_t old = 0;
    raised([&] {
      uint8_t* p = vm_ptr(nodes[c.node], nullptr);
      old =
          c.offset == 2 || c.offset == 4 || c.offset == 12 ? le16(p, c.offset) : le32(p, c.offset);
      if (c.offset == 2 || c.offset == 4 || c.offset == 12) {
        put16(p, c.offset, static_cast<int>(c.value));
      } else {
        std::memcpy(p + c.offset, &c.value, 4);
      }
      vm_dirty(nodes[c.node]);
    });
    EXPECT_EQ(ix_check(ix_).substr(0, 2), c.rule) << ix_check(ix_);
    raised([&] {
      uint8_t* p = vm_ptr(nodes[c.node], nullptr);
      if (c.offset == 2 || c.offset == 4 || c.offset == 12) {
        put16(p, c.offset, static_cast<int>(old));
      } else {
        std::memcpy(p + c.offset, &old, 4);
      }
      vm_dirty(nodes[c.node]);
    });
    ASSERT_EQ(ix_check(ix_), "");
  }
}

TEST_F(IndexTest, DeepTreesMergeAndCollapseWithSmallNodes) {
  // Capacity 6: a few hundred keys make four levels, and deleting them all
  // again exercises every merge, redistribution and root collapse.
  int small = open_index(25 + 8 * 6);
  std::map<int32_t, uint32_t> model;
  uint32_t seed = 7;
  auto rnd = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 600; ++i) {
    int32_t key = static_cast<int32_t>(rnd() % 2000) - 1000;
    ASSERT_EQ(ix_insert(small, i, key), model.count(key) ? 0 : 1);
    model.emplace(key, i);
    ASSERT_EQ(ix_check(small), "") << i;
  }
  while (!model.empty()) {
    auto it = model.begin();
    std::advance(it, rnd() % model.size());
    uint32_t v = 0;
    ASSERT_EQ(ix_delete(small, &v, it->first), 1);
    EXPECT_EQ(v, it->second);
    model.erase(it);
    ASSERT_EQ(ix_check(small), "") << model.size();
  }
  ASSERT_EQ(raised([&] { ix_last(small); }), 0);
  uint32_t v = 0;
  int32_t k = 0;
  EXPECT_EQ(ix_prev(small, &v, &k), -1);
}

TEST_F(IndexTest, ClearFreesEveryNodeButTheRoot) {
  auto records_in_store = [] {
    int records = 0;
    raised([&] {
      for (int p = 0; p < vm_pages_in_use(); ++p) records += le16(vm_page_bytes(p), 2038);
    });
    return records;
  };
  const int records_before = records_in_store();
  for (int32_t k = 0; k < 5000; ++k) ASSERT_EQ(insert(k * 3, k), 1);
  ASSERT_GT(vm_pages_in_use(), 20);
  ASSERT_EQ(raised([&] { ix_clear(ix_); }), 0);
  EXPECT_EQ(ix_count(ix_), 0);
  EXPECT_EQ(ix_check(ix_), "");
  Node r = root();
  EXPECT_EQ(r.kind, 127);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(find(3), 0);
  uint32_t v = 0;
  int32_t k = 0;
  EXPECT_EQ(ix_next(ix_, &v, &k), -1);
  // Every node record but the root was freed.
  EXPECT_EQ(records_in_store(), records_before);
  EXPECT_EQ(vm_check(), "");
  for (int32_t k2 = 0; k2 < 300; ++k2) ASSERT_EQ(insert(k2, k2), 1);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(IndexTest, HandlesAndFlagsRaiseTheirCodes) {
  uint32_t v = 0;
  int32_t k = 0;
  const struct {
    const char* label;
    int handle;
    int code;
  } cases[] = {{"below range", -1, kErrIxBadHandle},
               {"above range", kIxMaxOpen, kErrIxBadHandle},
               {"not open", 8, kErrIxNotOpen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(raised([&] { (void)ix_find(c.handle, &v, 1); }), c.code);
    EXPECT_EQ(raised([&] { (void)ix_insert(c.handle, 1, 1); }), c.code);
    EXPECT_EQ(raised([&] { (void)ix_insert_here(c.handle, 1, 1); }), c.code);
    EXPECT_EQ(raised([&] { (void)ix_replace(c.handle, 1, 1); }), c.code);
    EXPECT_EQ(raised([&] { (void)ix_delete(c.handle, &v, 1); }), c.code);
    EXPECT_EQ(raised([&] { (void)ix_next(c.handle, &v, &k); }), c.code);
    EXPECT_EQ(raised([&] { (void)ix_prev(c.handle, &v, &k); }), c.code);
    EXPECT_EQ(raised([&] { ix_last(c.handle); }), c.code);
    EXPECT_EQ(raised([&] { ix_clear(c.handle); }), c.code);
  }
  EXPECT_EQ(raised([&] { (void)ix_create(kIxNodeSize, 2, kIxKeyType); }), kErrIxFlags);
  VmPtr none = 1;
  EXPECT_EQ(raised([&] { none = ix_create(kIxNodeSize, 0, 2); }), 0);
  EXPECT_EQ(none, 0u);
}

TEST_F(IndexTest, NineIndexesAtMost) {
  std::vector<int> more;
  for (int i = 1; i < kIxMaxOpen; ++i) more.push_back(open_index());
  for (int h : more) EXPECT_GE(h, 0);
  int tenth = 0;
  EXPECT_EQ(raised([&] { tenth = ix_open(ix_create(kIxNodeSize, 0, kIxKeyType)); }), 0);
  EXPECT_EQ(tenth, -1);
}

TEST_F(IndexTest, CloseAndReopenKeepsTheEntries) {
  for (int32_t k = 0; k < 1000; ++k) ASSERT_EQ(insert(k, k + 1), 1);
  ASSERT_EQ(raised([&] { ix_close(ix_); }), 0);
  forget_index(ix_);
  ASSERT_EQ(raised([&] { ix_ = ix_open(header_); }), 0);
  handles_.push_back(ix_);
  EXPECT_EQ(ix_count(ix_), 1000);
  uint32_t v = 0;
  EXPECT_EQ(find(999, &v), 1);
  EXPECT_EQ(v, 1000u);
  EXPECT_EQ(ix_check(ix_), "");
}

TEST_F(IndexTest, OpenWithoutNearMemoryRaises4) {
  VmPtr header = 0;
  ASSERT_EQ(raised([&] { header = ix_create(kIxNodeSize, 0, kIxKeyType); }), 0);
  const long before = mem_blocks_in_use();
  mem_fail_after(0);
  EXPECT_EQ(raised([&] { (void)ix_open(header); }), kErrMemoryFull);
  mem_fail_after(-1);
  EXPECT_EQ(mem_blocks_in_use(), before);
}

}  // namespace
