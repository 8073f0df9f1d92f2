// Keyed indexes: B+-trees whose nodes are vmem records.
//
// Key types: 3, 4-byte signed keys with 4-byte values; 4, 8-byte signed keys
// with 8-byte values. Every node of an index has the index's key type.
//
// IndexNode (a record of the node size given at creation, 2000 in the
// program; capacity M = (size - 25) / (key length + value length): 246 for
// type 3, 123 for type 4):
//
//   offset        size   content
//   0             2      0
//   2             2      kind: 127 leaf, 0 internal
//   4             2      capacity M
//   6             2      key type (3 or 4)
//   8             2      key length (4 or 8)
//   10            2      offset of the key array from offset 25: M * value
//                        length
//   12            2      entry count n, the sentinel included
//   14            4      VmPtr of the previous node on the same level (0 none)
//   18            4      VmPtr of the next node on the same level (0 none)
//   22            3      0
//   25            M * v  values of entries 1..M (v = 4 or 8)
//   25 + M * v    M * k  keys of entries 1..M (signed, little-endian)
//
// In a leaf entry i is (key, value). In an internal node entry i is (key,
// child): the child holds the keys above key i - 1 and not above key i. The
// sentinel, the greatest key of the type, ends the rightmost node of every
// level.
//
// IndexHeader (a 20-byte record; its VmPtr names the index):
//   0: not used, 2: root VmPtr, 6: entry count (at creation, clearing and
//   ix_close), 10: 0, 12: 1, 14: key type, 16: key length, 18: the flags
//   given at creation (kIxFillRuns).
//
// Invariants (ix_check names the first one broken):
//   I1  Node fields: word 0 is 0, kind 127 or 0, the index's key type and
//       key length, capacity matching the record length, key offset M * v.
//   I2  1 <= n <= M in every node.
//   I3  Keys increase strictly within a node, and along each level read
//       from left to right.
//   I4  Every leaf is at the same depth; nodes above it are internal.
//   I5  The key of an internal entry equals the last key of the child it
//       names (a separator is the left node's last key).
//   I6  The next and previous links of each level chain its nodes in key
//       order, with 0 at both ends.
//   I7  The last entry of the rightmost node of every level, and no other,
//       has the sentinel key; the rightmost leaf's sentinel has value 0.
//   I8  The entries of the leaves, less the sentinel, number the count.
//   I9  The header names the root and holds its fixed words and known flags.
//   I10 The descent path runs from the root through parent and child; the
//       cursor node is a leaf with its entry in 0..n.
//
// I5 is kept by every operation: a split takes the left node's last key as
// separator, and deleting the last entry of a leaf rewrites the separators
// above it, so no key ever falls into a gap between a leaf's last key and
// its separator.
//
// Splits. A key inserted into a full node splits it in half: the left node
// keeps entries 1..n/2+1 and the key goes to the side it belongs to. So keys
// arriving in increasing order leave their nodes about half full. An index
// created with kIxFillRuns splits by the runs instead:
//  - A key extends a run when its predecessor (the entry before it in the
//    leaf, or at a leaf's first entry the previous leaf's last key) is the
//    key inserted last into the index or the key itself less one. Keys
//    arriving in increasing order keep coming there.
//  - Such a key splits a full leaf at the insertion point: the left node
//    keeps everything before the key and the key itself, so it is left full
//    and the run goes on in the right node.
//  - Such a key that falls at the first entry of a leaf is appended to the
//    left sibling instead when that has room, and the separator between the
//    two rises to the key. A run that grows in front of other keys (a column
//    of the grid filled row by row) so fills the node behind it.
//  - An internal node whose last entry receives a separator splits before
//    that entry, the left node keeping all the others.
// Appending keys therefore fills leaves to their capacity and internal
// nodes to one entry short of it.
//
// Failure atomicity. A trapped operation that changes more than one node
// logs the original bytes of each node before its first change, and the
// nodes it allocates. When the store raises inside, the logged nodes are put
// back, the new ones freed and the descriptor restored, so the index is as
// it was before the call. Nodes that become unreachable are freed only once
// the operation has succeeded. Single-node changes need no log: the node is
// in its frame when it is changed, and nothing can fail after that.

#include "storage/keyed_index.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/error_trap.hpp"
#include "storage/near_heap.hpp"

namespace {

// ---- Layout ----

constexpr int kLeaf = 127;
constexpr int kInternal = 0;
constexpr int kNodeFixed = 25;
constexpr int kMinCapacity = 6;
constexpr int kHeaderSize = 20;
constexpr int kMaxDepth = 9;

struct KeyWidths {
  int key;    // bytes of a key
  int value;  // bytes of a value
  int64_t sentinel;
};

// The widths of a key type; key 0 for a type that does not exist.
KeyWidths widths_of(int key_type) {
  if (key_type == kIxKeyType) return {4, 4, kIxSentinelKey};
  if (key_type == kIxKeyTypeWide) return {8, 8, kIxSentinelKeyWide};
  return {0, 0, 0};
}

uint16_t rd16(const uint8_t* b, int off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
void wr16(uint8_t* b, int off, unsigned v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
// The store is little-endian, as is the machine.
uint32_t rd32(const uint8_t* b, int off) {
  uint32_t v;
  std::memcpy(&v, b + off, 4);
  return v;
}
void wr32(uint8_t* b, int off, uint32_t v) { std::memcpy(b + off, &v, 4); }
uint64_t rd64(const uint8_t* b, int off) {
  uint64_t v;
  std::memcpy(&v, b + off, 8);
  return v;
}
void wr64(uint8_t* b, int off, uint64_t v) { std::memcpy(b + off, &v, 8); }

int capacity_for(int node_size, const KeyWidths& w) {
  return (node_size - kNodeFixed) / (w.key + w.value);
}
int min_node_size(const KeyWidths& w) { return kNodeFixed + kMinCapacity * (w.key + w.value); }

int kind(const uint8_t* n) { return rd16(n, 2); }
int cap(const uint8_t* n) { return rd16(n, 4); }
int key_type_of(const uint8_t* n) { return rd16(n, 6); }
int key_len(const uint8_t* n) { return rd16(n, 8); }
int value_len(const uint8_t* n) { return key_type_of(n) == kIxKeyType ? 4 : 8; }
int count(const uint8_t* n) { return rd16(n, 12); }
void set_count(uint8_t* n, int c) { wr16(n, 12, c); }
VmPtr prev_of(const uint8_t* n) { return rd32(n, 14); }
VmPtr next_of(const uint8_t* n) { return rd32(n, 18); }
void set_prev(uint8_t* n, VmPtr v) { wr32(n, 14, v); }
void set_next(uint8_t* n, VmPtr v) { wr32(n, 18, v); }
int data_off(const uint8_t* n, int i) { return kNodeFixed + (i - 1) * value_len(n); }
int key_off(const uint8_t* n, int i) { return kNodeFixed + rd16(n, 10) + (i - 1) * key_len(n); }
uint64_t value_at(const uint8_t* n, int i) {
  return value_len(n) == 4 ? rd32(n, data_off(n, i)) : rd64(n, data_off(n, i));
}
int64_t key_at(const uint8_t* n, int i) {
  if (key_len(n) == 4) return static_cast<int32_t>(rd32(n, key_off(n, i)));
  return static_cast<int64_t>(rd64(n, key_off(n, i)));
}
// A child named by an internal entry.
VmPtr child_at(const uint8_t* n, int i) { return static_cast<VmPtr>(value_at(n, i)); }
void set_value(uint8_t* n, int i, uint64_t v) {
  if (value_len(n) == 4) {
    wr32(n, data_off(n, i), static_cast<uint32_t>(v));
  } else {
    wr64(n, data_off(n, i), v);
  }
}
void set_key(uint8_t* n, int i, int64_t k) {
  if (key_len(n) == 4) {
    wr32(n, key_off(n, i), static_cast<uint32_t>(static_cast<int32_t>(k)));
  } else {
    wr64(n, key_off(n, i), static_cast<uint64_t>(k));
  }
}
bool is_leaf(const uint8_t* n) { return kind(n) == kLeaf; }

// Entries first..first+len-1 of `from` become entries at..at+len-1 of `to`
// (the two may be the same node; ranges may overlap). Both have one type.
void move_entries(uint8_t* to, int at, const uint8_t* from, int first, int len) {
  if (len <= 0) return;
  std::memmove(to + data_off(to, at), from + data_off(from, first), len * value_len(from));
  std::memmove(to + key_off(to, at), from + key_off(from, first), len * key_len(from));
}

// Makes room at entry i (entries i..n move up one).
void open_gap(uint8_t* n, int i) {
  move_entries(n, i + 1, n, i, count(n) - i + 1);
  set_count(n, count(n) + 1);
}

void remove_entry(uint8_t* n, int i) {
  move_entries(n, i, n, i + 1, count(n) - i);
  set_count(n, count(n) - 1);
}

void format_node(uint8_t* n, int size, int node_kind, int key_type) {
  const KeyWidths w = widths_of(key_type);
  std::memset(n, 0, size);
  const int m = capacity_for(size, w);
  wr16(n, 2, node_kind);
  wr16(n, 4, m);
  wr16(n, 6, key_type);
  wr16(n, 8, w.key);
  wr16(n, 10, m * w.value);
  set_count(n, 1);
  set_key(n, 1, w.sentinel);
}

struct Hit {
  int entry;
  bool equal;
};

// Halves the range of the n keys at `keys` until three candidates remain,
// then scans them.
template <class Key>
Hit search_keys(const uint8_t* keys, int n, int64_t k) {
  auto at = [keys](int i) {
    Key v;
    std::memcpy(&v, keys + (i - 1) * sizeof(Key), sizeof(Key));
    return static_cast<int64_t>(v);
  };
  int lo = 1, hi = n;
  while (hi - lo + 1 > 3) {
    const int mid = lo + (hi - lo + 1) / 2;
    const int64_t km = at(mid);
    if (km < k) {
      lo = mid + 1;
    } else if (km == k) {
      return {mid, true};
    } else {
      hi = mid;
    }
  }
  for (int i = lo; i <= hi; ++i) {
    const int64_t ki = at(i);
    if (ki >= k) return {i, ki == k};
  }
  return {hi + 1, false};
}

Hit node_search(const uint8_t* n, int64_t k) {
  const uint8_t* keys = n + kNodeFixed + rd16(n, 10);
  return key_len(n) == 4 ? search_keys<int32_t>(keys, count(n), k)
                         : search_keys<int64_t>(keys, count(n), k);
}

// Entry number of `child` in internal node n, 0 when absent.
int find_child(const uint8_t* n, VmPtr child) {
  for (int i = 1, c = count(n); i <= c; ++i)
    if (child_at(n, i) == child) return i;
  return 0;
}

// ---- Descriptors ----

struct IndexDescriptor {
  VmPtr header;
  VmPtr root;
  VmPtr cursor_node;
  int cursor_entry;
  int cursor_used;
  int32_t entries;
  int key_type;
  KeyWidths widths;
  VmPtr path[kMaxDepth];  // path[0] = root ... path[depth - 1] = leaf
  int depth;
  bool fill_runs;    // created with kIxFillRuns
  bool has_last;     // a key has been inserted since creation or clearing
  int64_t last_key;  // the key inserted last
};

IndexDescriptor* open_indexes[kIxMaxOpen] = {};

IndexDescriptor& descriptor(int handle) {
  if (handle < 0 || handle >= kIxMaxOpen) raise_error(kErrIxBadHandle);
  if (open_indexes[handle] == nullptr) raise_error(kErrIxNotOpen);
  return *open_indexes[handle];
}

// The descriptor of an index the caller reaches through the forms of one
// width: 32-bit keys and values for key type 3, 64-bit for key type 4.
IndexDescriptor& descriptor(int handle, bool wide) {
  IndexDescriptor& d = descriptor(handle);
  if ((d.key_type == kIxKeyTypeWide) != wide) raise_error(kErrIxWidth);
  return d;
}

// ---- The change log of one operation ----

struct ChangeLog {
  std::vector<VmPtr> saved;
  std::vector<std::vector<uint8_t>> images;
  std::vector<VmPtr> made;
  std::vector<VmPtr> dropped;
  IndexDescriptor before;
};
ChangeLog change_log;

// The node's bytes, ready to change: logged first, marked dirty.
uint8_t* change(VmPtr node) {
  ChangeLog& log = change_log;
  int length = 0;
  uint8_t* p = vm_ptr(node, &length);
  if (std::find(log.made.begin(), log.made.end(), node) == log.made.end() &&
      std::find(log.saved.begin(), log.saved.end(), node) == log.saved.end()) {
    const std::size_t i = log.saved.size();
    if (log.images.size() <= i) log.images.emplace_back();
    log.images[i].assign(p, p + length);
    log.saved.push_back(node);
  }
  vm_dirty(node);
  return p;
}

// The node's bytes for a change that is the operation's only one.
uint8_t* change_alone(VmPtr node) {
  uint8_t* p = vm_ptr(node, nullptr);
  vm_dirty(node);
  return p;
}

const uint8_t* look(VmPtr node) { return vm_ptr(node, nullptr); }

// Keeps a record's frame pinned for the life of the object.
class Pin {
 public:
  explicit Pin(VmPtr record) : record_(record), mark_(vm_pin(record)) {}
  ~Pin() { vm_unpin(record_, mark_); }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

 private:
  VmPtr record_;
  int mark_;
};

// Puts back what the failed operation changed. A raise here (the pages
// cannot be read again) leaves the index as far as the undo got.
void roll_back(IndexDescriptor& d) {
  ChangeLog& log = change_log;
  run_protected([&] {
    for (std::size_t i = log.saved.size(); i-- > 0;) {
      int length = 0;
      uint8_t* p = vm_ptr(log.saved[i], &length);
      std::memcpy(p, log.images[i].data(), std::min<std::size_t>(length, log.images[i].size()));
      vm_dirty(log.saved[i]);
    }
    for (VmPtr node : log.made) vm_free(node);
  });
  d = log.before;
}

// Runs one trapped operation: its result, or the code raised inside it
// after the index has been put back as it was.
template <class Fn>
int trapped(IndexDescriptor& d, Fn&& fn) {
  ChangeLog& log = change_log;
  log.saved.clear();
  log.made.clear();
  log.dropped.clear();
  log.before = d;
  bool completed = false;
  const int rc = run_protected([&]() -> int {
    const int result = fn();
    completed = true;
    return result;
  });
  if (!completed) {
    roll_back(d);
  } else {
    // Unreachable nodes go last; a failure here only leaves one unfreed.
    run_protected([&] {
      for (VmPtr node : log.dropped) vm_free(node);
    });
  }
  log.saved.clear();
  log.made.clear();
  log.dropped.clear();
  return rc;
}

// ---- Building blocks ----

VmPtr new_node(int size, int node_kind, int key_type) {
  const VmPtr node = vm_alloc(size);
  change_log.made.push_back(node);
  format_node(vm_ptr(node, nullptr), size, node_kind, key_type);
  vm_dirty(node);
  return node;
}

void set_root(IndexDescriptor& d, VmPtr root) {
  d.root = root;
  wr32(change(d.header), 2, root);
}

// Moves the cursor off a position past the end of its node.
void settle_cursor(IndexDescriptor& d) {
  while (d.cursor_node != 0) {
    const uint8_t* n = look(d.cursor_node);
    const int c = count(n);
    if (d.cursor_entry <= c || next_of(n) == 0) {
      d.cursor_entry = std::min(d.cursor_entry, c);
      return;
    }
    d.cursor_entry -= c;
    d.cursor_node = next_of(n);
  }
}

// Descends from the root to the leaf for `key`, recording the path; the
// cursor is left on the first entry not below the key. Returns whether the
// key is present; *data receives the cursor entry's value.
bool descend(IndexDescriptor& d, int64_t key, uint64_t* data) {
  if (d.root == 0) raise_error(kErrIxNoRoot);
  d.depth = 0;
  VmPtr node = d.root;
  for (;;) {
    if (d.depth == kMaxDepth) raise_error(kErrIxTooDeep);
    const uint8_t* n = look(node);
    d.path[d.depth++] = node;
    const Hit hit = node_search(n, key);
    if (is_leaf(n)) {
      d.cursor_node = node;
      d.cursor_entry = hit.entry;
      const bool found = hit.equal && key != d.widths.sentinel;
      d.cursor_used = found ? 1 : 0;
      if (hit.entry > count(n)) settle_cursor(d);
      const uint8_t* at = look(d.cursor_node);
      *data = d.cursor_entry <= count(at) ? value_at(at, d.cursor_entry) : 0;
      return found;
    }
    if (hit.entry > count(n)) raise_error(kErrIxLostNode);
    node = child_at(n, hit.entry);
  }
}

// Inserts into node n (which has room) at entry i: in a leaf the value goes
// to entry i and the cursor follows; in an internal node entry i keeps its
// child and the value (the new right node) goes to entry i + 1.
void insert_in_node(IndexDescriptor& d, VmPtr node, uint8_t* n, int i, int64_t key,
                    uint64_t value) {
  open_gap(n, i);
  set_key(n, i, key);
  if (is_leaf(n)) {
    set_value(n, i, value);
    d.cursor_node = node;
    d.cursor_entry = i;
    d.cursor_used = 1;
  } else {
    set_value(n, i + 1, value);
  }
}

void push_path(IndexDescriptor& d, VmPtr node) {
  if (d.depth == kMaxDepth) raise_error(kErrIxTooDeep);
  d.path[d.depth++] = node;
}

// Whether `key` directly follows `before`: the key inserted last, or the key
// itself less one.
bool follows(const IndexDescriptor& d, int64_t before, int64_t key) {
  return (d.has_last && before == d.last_key) || (key != INT64_MIN && before == key - 1);
}

// Whether `key`, to go at entry i of leaf `node`, extends a run: its
// predecessor (entry i - 1, or at entry 1 the previous leaf's last key)
// directly precedes it.
bool extends_run(const IndexDescriptor& d, VmPtr node, int i, int64_t key) {
  if (i >= 2) return follows(d, key_at(look(node), i - 1), key);
  const VmPtr prev = prev_of(look(node));
  if (prev == 0) return false;
  const uint8_t* p = look(prev);
  return follows(d, key_at(p, count(p)), key);
}

// Inserts (key, value) at the node on top of the path, splitting it and its
// ancestors as needed; pops that node and pushes the node that received the
// key, so the path again ends where the key went.
void insert_at_top(IndexDescriptor& d, int64_t key, uint64_t value) {
  if (d.depth == 0) {
    // A new root above the old one, with one sentinel entry naming it.
    if (d.root == 0) raise_error(kErrIxNoRoot);
    const VmPtr old_root = d.root;
    const VmPtr root = new_node(vm_length(old_root), kInternal, d.key_type);
    uint8_t* r = vm_ptr(root, nullptr);
    set_value(r, 1, old_root);
    vm_dirty(root);
    set_root(d, root);
    push_path(d, root);
  }
  const VmPtr node = d.path[--d.depth];
  uint8_t* n = change(node);
  const Hit hit = node_search(n, key);
  const bool leaf = is_leaf(n);
  if (hit.equal) {
    set_value(n, hit.entry, value);
    if (leaf) {
      d.cursor_node = node;
      d.cursor_entry = hit.entry;
      d.cursor_used = 1;
    }
    push_path(d, node);
    return;
  }
  const int c = count(n);
  if (c < cap(n)) {
    insert_in_node(d, node, n, hit.entry, key, value);
    push_path(d, node);
    return;
  }
  // Split: the left node (this record) keeps entries 1..keep, a copy
  // becomes the right node with the rest, and the key goes into one of them.
  const int i = hit.entry;
  int keep;
  bool into_left;
  if (d.fill_runs && leaf && extends_run(d, node, i, key)) {
    keep = i - 1;
    into_left = true;
  } else if (d.fill_runs && !leaf && i == c) {
    keep = c - 1;
    into_left = false;
  } else {
    keep = c / 2 + 1;
    into_left = key <= key_at(look(node), keep);
  }
  VmPtr target;
  int64_t separator;
  VmPtr old_next;
  VmPtr right;
  {
    Pin pin_left(node);
    right = vm_copy(node);
    change_log.made.push_back(right);
    Pin pin_right(right);
    uint8_t* l = change(node);
    uint8_t* r = change(right);
    move_entries(r, 1, r, keep + 1, c - keep);
    set_count(r, c - keep);
    set_count(l, keep);
    old_next = next_of(l);
    set_prev(r, node);
    set_next(r, old_next);
    set_next(l, right);
    target = into_left ? node : right;
    uint8_t* t = into_left ? l : r;
    insert_in_node(d, target, t, node_search(t, key).entry, key, value);
    separator = key_at(l, count(l));
  }
  if (old_next != 0) set_prev(change(old_next), right);
  insert_at_top(d, separator, right);
  push_path(d, target);
}

// Appends a key that extends a run at the first entry of the leaf on top
// of the path to the end of its left sibling under the same parent, when
// that has room; the separator between the two rises to the key. Returns
// whether it did.
bool append_to_left_sibling(IndexDescriptor& d, int64_t key, uint64_t value) {
  if (d.depth < 2) return false;
  const VmPtr leaf = d.path[d.depth - 1];
  const VmPtr parent = d.path[d.depth - 2];
  const uint8_t* p = look(parent);
  const int j = find_child(p, leaf);
  if (j <= 1) return false;
  const VmPtr left = child_at(p, j - 1);
  const uint8_t* l = look(left);
  const int c = count(l);
  if (c >= cap(l) || !follows(d, key_at(l, c), key)) return false;
  Pin pin_left(left);
  uint8_t* lw = change(left);
  Pin pin_parent(parent);
  uint8_t* pw = change(parent);
  insert_in_node(d, left, lw, c + 1, key, value);
  set_key(pw, j - 1, key);
  d.path[d.depth - 1] = left;
  return true;
}

// Inserts a key known to be absent at the leaf on top of the path, where
// the search found `hit`.
void insert_absent(IndexDescriptor& d, int64_t key, uint64_t value, Hit hit) {
  const VmPtr leaf = d.path[d.depth - 1];
  if (d.fill_runs && hit.entry == 1 && append_to_left_sibling(d, key, value)) return;
  const uint8_t* n = look(leaf);
  if (count(n) < cap(n)) {
    uint8_t* w = change_alone(leaf);
    insert_in_node(d, leaf, w, hit.entry, key, value);
    return;
  }
  insert_at_top(d, key, value);
}

// The same where no search of the leaf has been made yet.
void insert_absent(IndexDescriptor& d, int64_t key, uint64_t value) {
  insert_absent(d, key, value, node_search(look(d.path[d.depth - 1]), key));
}

// Counts an inserted key and remembers it for the runs.
void inserted(IndexDescriptor& d, int64_t key) {
  ++d.entries;
  d.has_last = true;
  d.last_key = key;
}

// Rewrites the separators above the leaf at the end of the path after its
// last key became `last`, while the node changed is the last child.
void raise_separators(IndexDescriptor& d, int64_t last) {
  for (int level = d.depth - 2; level >= 0; --level) {
    uint8_t* p = change(d.path[level]);
    const int j = find_child(p, d.path[level + 1]);
    if (j == 0) raise_error(kErrIxLostNode);
    set_key(p, j, last);
    if (j < count(p)) return;
  }
}

// The cursor's place after entries moved between A and its right sibling
// B: its position in the run A + B is kept. After a merge it is
// placed in A, possibly past A's end, which settle_cursor resolves.
void replace_cursor(IndexDescriptor& d, VmPtr a, int a_before, VmPtr b, int a_after, bool merged) {
  int pos;
  if (d.cursor_node == a) {
    pos = d.cursor_entry;
  } else if (d.cursor_node == b) {
    pos = a_before + d.cursor_entry;
  } else {
    return;
  }
  if (merged || pos <= a_after) {
    d.cursor_node = a;
    d.cursor_entry = pos;
  } else {
    d.cursor_node = b;
    d.cursor_entry = pos - a_after;
  }
}

// Merges or evens out the node at path level `level` with a sibling.
void rebalance(IndexDescriptor& d, int level) {
  const VmPtr node = d.path[level];
  const VmPtr parent = d.path[level - 1];
  VmPtr a, b;
  int j;
  {
    const uint8_t* p = look(parent);
    const int at = find_child(p, node);
    if (at == 0 || count(p) < 2) raise_error(kErrIxLostNode);
    if (at == 1) {
      a = node;
      b = child_at(p, 2);
      j = 1;
    } else {
      a = child_at(p, at - 1);
      b = node;
      j = at - 1;
    }
  }
  VmPtr after;
  int parent_count, m;
  {
    Pin pin_a(a), pin_b(b), pin_p(parent);
    uint8_t* pa = change(a);
    uint8_t* pb = change(b);
    uint8_t* pp = change(parent);
    const int ca = count(pa), cb = count(pb);
    m = cap(pa);
    if (ca + cb >= m) {
      // Even out: both end with about half of the entries.
      const int t = (ca + cb) / 2;
      if (ca < cb) {
        const int moved = t - ca;
        move_entries(pa, ca + 1, pb, 1, moved);
        move_entries(pb, 1, pb, moved + 1, cb - moved);
        set_count(pb, cb - moved);
        set_count(pa, t);
      } else {
        const int moved = t - cb;
        move_entries(pb, moved + 1, pb, 1, cb);
        move_entries(pb, 1, pa, ca - moved + 1, moved);
        set_count(pb, t);
        set_count(pa, ca - moved);
      }
      set_key(pp, j, key_at(pa, count(pa)));
      replace_cursor(d, a, ca, b, count(pa), false);
      return;
    }
    // Merge B into A; the parent's entry for A goes, and the entry that
    // named B names A and keeps B's key.
    move_entries(pa, ca + 1, pb, 1, cb);
    set_count(pa, ca + cb);
    after = next_of(pb);
    set_next(pa, after);
    remove_entry(pp, j);
    set_value(pp, j, a);
    parent_count = count(pp);
    replace_cursor(d, a, ca, b, ca + cb, true);
    change_log.dropped.push_back(b);
    d.path[level] = a;
  }
  if (after != 0) set_prev(change(after), a);
  if (level - 1 == 0 && parent_count == 1) {
    change_log.dropped.push_back(parent);
    set_root(d, a);
    std::copy(d.path + 1, d.path + d.depth, d.path);
    --d.depth;
  } else if (level - 1 > 0 && parent_count < m / 2) {
    rebalance(d, level - 1);
  }
}

// ---- Checks ----

template <class... Args>
std::string say(const char* fmt, Args... args) {
  char buf[200];
  int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, std::clamp(n, 0, static_cast<int>(sizeof buf) - 1));
}

std::vector<uint8_t> node_copy(VmPtr node) {
  int length = 0;
  const uint8_t* p = vm_ptr(node, &length);
  return std::vector<uint8_t>(p, p + length);
}

// I1 to I3 within one node of an index of key type `key_type`.
std::string check_node(VmPtr node, const std::vector<uint8_t>& bytes, int key_type) {
  const uint8_t* n = bytes.data();
  const int size = static_cast<int>(bytes.size());
  const KeyWidths w = widths_of(key_type);
  if (size < min_node_size(w)) return say("I1 node %u: record of %d bytes", node, size);
  const int m = capacity_for(size, w);
  if (rd16(n, 0) != 0 || (kind(n) != kLeaf && kind(n) != kInternal) || cap(n) != m ||
      key_type_of(n) != key_type || key_len(n) != w.key || rd16(n, 10) != m * w.value)
    return say("I1 node %u: header fields", node);
  if (count(n) < 1 || count(n) > m) return say("I2 node %u: %d entries of %d", node, count(n), m);
  for (int i = 2; i <= count(n); ++i)
    if (key_at(n, i - 1) >= key_at(n, i))
      return say("I3 node %u: key %d not above key %d", node, i, i - 1);
  return {};
}

std::string check_tree(IndexDescriptor& d) {
  {
    const std::vector<uint8_t> h = node_copy(d.header);
    if (h.size() != kHeaderSize || rd32(h.data(), 2) != d.root || rd16(h.data(), 10) != 0 ||
        rd16(h.data(), 12) != 1 || rd16(h.data(), 14) != d.key_type ||
        rd16(h.data(), 16) != d.widths.key || (rd16(h.data(), 18) & ~kIxFillRuns) != 0 ||
        (rd16(h.data(), 18) != 0) != d.fill_runs)
      return say("I9 header %u does not name root %u", d.header, d.root);
  }
  std::vector<VmPtr> level{d.root};
  int64_t entries = 0;
  for (int depth = 1;; ++depth) {
    if (depth > kMaxDepth) return say("I4 tree deeper than %d levels", kMaxDepth);
    std::vector<VmPtr> below;
    bool leaves = false;
    int64_t previous_key = 0;
    for (std::size_t k = 0; k < level.size(); ++k) {
      const VmPtr node = level[k];
      const std::vector<uint8_t> bytes = node_copy(node);
      std::string e = check_node(node, bytes, d.key_type);
      if (!e.empty()) return e;
      const uint8_t* n = bytes.data();
      const int c = count(n);
      if (k == 0) leaves = is_leaf(n);
      if (is_leaf(n) != leaves) return say("I4 level %d mixes leaves and internal nodes", depth);
      if (k > 0 && key_at(n, 1) <= previous_key)
        return say("I3 node %u: first key %lld not above the left neighbour's last", node,
                   static_cast<long long>(key_at(n, 1)));
      previous_key = key_at(n, c);
      const VmPtr want_prev = k == 0 ? 0 : level[k - 1];
      const VmPtr want_next = k + 1 == level.size() ? 0 : level[k + 1];
      if (prev_of(n) != want_prev || next_of(n) != want_next)
        return say("I6 node %u: links %u/%u, expected %u/%u", node, prev_of(n), next_of(n),
                   want_prev, want_next);
      const bool rightmost = k + 1 == level.size();
      for (int i = 1; i <= c; ++i) {
        const bool sentinel = key_at(n, i) == d.widths.sentinel;
        if (sentinel != (rightmost && i == c))
          return say("I7 node %u entry %d: sentinel misplaced", node, i);
      }
      if (leaves) {
        if (rightmost && value_at(n, c) != 0)
          return say("I7 node %u: sentinel value %llu", node,
                     static_cast<unsigned long long>(value_at(n, c)));
        entries += rightmost ? c - 1 : c;
        continue;
      }
      for (int i = 1; i <= c; ++i) {
        const VmPtr child = child_at(n, i);
        const std::vector<uint8_t> cb = node_copy(child);
        e = check_node(child, cb, d.key_type);
        if (!e.empty()) return e;
        if (key_at(cb.data(), count(cb.data())) != key_at(n, i))
          return say("I5 node %u entry %d: separator %lld, child %u ends with %lld", node, i,
                     static_cast<long long>(key_at(n, i)), child,
                     static_cast<long long>(key_at(cb.data(), count(cb.data()))));
        below.push_back(child);
      }
    }
    if (leaves) break;
    level.swap(below);
  }
  if (entries != d.entries)
    return say("I8 %lld entries in the leaves, count %d", static_cast<long long>(entries),
               d.entries);
  return {};
}

// I10 and the nodes on the path against their parents' separators.
std::string check_path(IndexDescriptor& d) {
  if (d.depth > 0 && d.path[0] != d.root)
    return say("I10 path starts at %u, root %u", d.path[0], d.root);
  for (int l = 0; l < d.depth; ++l) {
    const std::vector<uint8_t> bytes = node_copy(d.path[l]);
    std::string e = check_node(d.path[l], bytes, d.key_type);
    if (!e.empty()) return e;
    if (is_leaf(bytes.data()) != (l == d.depth - 1))
      return say("I10 path level %d: node %u of the wrong kind", l, d.path[l]);
    if (l == 0) continue;
    const std::vector<uint8_t> parent = node_copy(d.path[l - 1]);
    const int j = find_child(parent.data(), d.path[l]);
    if (j == 0)
      return say("I10 path level %d: node %u not a child of %u", l, d.path[l], d.path[l - 1]);
    if (key_at(parent.data(), j) != key_at(bytes.data(), count(bytes.data())))
      return say("I5 node %u entry %d: separator %lld, child %u ends with %lld", d.path[l - 1], j,
                 static_cast<long long>(key_at(parent.data(), j)), d.path[l],
                 static_cast<long long>(key_at(bytes.data(), count(bytes.data()))));
  }
  if (d.cursor_node != 0) {
    const std::vector<uint8_t> bytes = node_copy(d.cursor_node);
    std::string e = check_node(d.cursor_node, bytes, d.key_type);
    if (!e.empty()) return e;
    if (!is_leaf(bytes.data()) || d.cursor_entry < 0 || d.cursor_entry > count(bytes.data()))
      return say("I10 cursor (%u, %d)", d.cursor_node, d.cursor_entry);
  }
  return {};
}

std::string run_check(int handle, std::string (*check)(IndexDescriptor&)) {
  if (handle < 0 || handle >= kIxMaxOpen || open_indexes[handle] == nullptr)
    return say("index handle %d is not open", handle);
  std::string result;
  const int rc = run_protected([&] { result = check(*open_indexes[handle]); });
  if (rc != 0) return say("store error %d while checking", rc);
  return result;
}

// ---- The operations, for keys and values of either width ----

int find_in(IndexDescriptor& d, uint64_t* data, int64_t key) {
  uint64_t value = 0;
  const int rc = trapped(d, [&]() -> int { return descend(d, key, &value) ? 1 : 0; });
  *data = rc < 0 ? 0 : value;
  return rc;
}

int insert_in(IndexDescriptor& d, uint64_t data, int64_t key) {
  return trapped(d, [&]() -> int {
    uint64_t old = 0;
    if (descend(d, key, &old) || key == d.widths.sentinel) return 0;
    insert_absent(d, key, data);
    inserted(d, key);
    return 1;
  });
}

// The body of ix_insert_here, run under the caller's trap.
int insert_here_body(IndexDescriptor& d, uint64_t data, int64_t key) {
  if (d.depth > 0) {
    // The remembered leaf takes the key only when it lies within the
    // leaf's own keys; otherwise it may belong to another leaf.
    const VmPtr leaf = d.path[d.depth - 1];
    const uint8_t* n = look(leaf);
    const Hit hit = node_search(n, key);
    if (is_leaf(n) && key >= key_at(n, 1) && key <= key_at(n, count(n))) {
      if (hit.equal) {
        set_value(change_alone(leaf), hit.entry, data);
        d.cursor_node = leaf;
        d.cursor_entry = hit.entry;
        d.cursor_used = 1;
        return 1;
      }
      insert_absent(d, key, data, hit);
      inserted(d, key);
      return 1;
    }
  }
  uint64_t old = 0;
  if (descend(d, key, &old)) {
    set_value(change_alone(d.cursor_node), d.cursor_entry, data);
    return 1;
  }
  insert_absent(d, key, data);
  inserted(d, key);
  return 1;
}

int insert_here_in(IndexDescriptor& d, uint64_t data, int64_t key) {
  if (key == d.widths.sentinel) return 0;
  return trapped(d, [&]() -> int { return insert_here_body(d, data, key); });
}

// Fills the gap before entry `at` of the remembered leaf with the longest
// run of keys[0..count) that belongs there: keys increasing, each absent and
// below the entry's key, as many as the leaf has room for. One move of the
// entries after the gap, one change of one node. Answers the keys placed,
// 0 when none can be (the first key is not inside the leaf, is present, or
// the leaf is full).
int fill_leaf_gap(IndexDescriptor& d, const uint64_t* data, const int64_t* keys, int count_in) {
  if (d.depth == 0) return 0;
  const VmPtr leaf = d.path[d.depth - 1];
  const uint8_t* n = look(leaf);
  const int c = count(n);
  const int64_t first = keys[0];
  if (!is_leaf(n) || first <= key_at(n, 1) || first > key_at(n, c)) return 0;
  const Hit hit = node_search(n, first);
  if (hit.equal) return 0;
  const int room = cap(n) - c;
  const int64_t bound = key_at(n, hit.entry);
  int r = 0;
  while (r < room && r < count_in && keys[r] < bound && (r == 0 || keys[r] > keys[r - 1])) ++r;
  if (r == 0) return 0;
  uint8_t* w = change_alone(leaf);
  move_entries(w, hit.entry + r, w, hit.entry, c - hit.entry + 1);
  for (int k = 0; k < r; ++k) {
    set_key(w, hit.entry + k, keys[k]);
    set_value(w, hit.entry + k, data[k]);
  }
  set_count(w, c + r);
  d.cursor_node = leaf;
  d.cursor_entry = hit.entry + r - 1;
  d.cursor_used = 1;
  d.entries += r;
  d.has_last = true;
  d.last_key = keys[r - 1];
  return r;
}

// ix_insert_run: each step is one trapped operation, a gap filled or one
// key inserted as ix_insert_here does it.
int insert_run_in(IndexDescriptor& d, const uint64_t* data, const int64_t* keys, int count_in) {
  int j = 0;
  while (j < count_in) {
    if (keys[j] == d.widths.sentinel) {
      ++j;
      continue;
    }
    int taken = 0;
    const int rc = trapped(d, [&]() -> int {
      taken = fill_leaf_gap(d, data + j, keys + j, count_in - j);
      if (taken > 0) return 1;
      taken = 1;
      return insert_here_body(d, data[j], keys[j]);
    });
    if (rc < 0) return rc;
    j += taken;
  }
  return 1;
}

int replace_in(IndexDescriptor& d, uint64_t data, int64_t key) {
  return trapped(d, [&]() -> int {
    uint64_t old = 0;
    if (!descend(d, key, &old)) return 0;
    set_value(change_alone(d.cursor_node), d.cursor_entry, data);
    return 1;
  });
}

int delete_in(IndexDescriptor& d, uint64_t* data, int64_t key) {
  uint64_t value = 0;
  const int rc = trapped(d, [&]() -> int {
    if (!descend(d, key, &value)) return 0;
    const VmPtr leaf = d.path[d.depth - 1];
    const int i = d.cursor_entry;
    const uint8_t* n = look(leaf);
    const int c = count(n);
    const int m = cap(n);
    if (i < c && (d.depth == 1 || c - 1 >= m / 2)) {
      remove_entry(change_alone(leaf), i);
      d.cursor_used = 0;
      --d.entries;
      return 1;
    }
    const VmPtr before = prev_of(n);
    uint8_t* w = change(leaf);
    remove_entry(w, i);
    const int left = count(w);
    if (i == c && left > 0) {
      raise_separators(d, key_at(w, left));
    } else if (left == 0 && before != 0) {
      // A leaf emptied of its one entry (splits of runs leave such leaves)
      // ends where the leaf before it ends; the rebalancing below then
      // merges it away or refills it, and the separators hold.
      const uint8_t* b = look(before);
      raise_separators(d, key_at(b, count(b)));
    }
    d.cursor_node = leaf;
    d.cursor_entry = i;
    d.cursor_used = 0;
    if (d.depth > 1 && left < m / 2) rebalance(d, d.depth - 1);
    settle_cursor(d);
    d.depth = 0;  // the path may no longer run through the nodes it names
    --d.entries;
    return 1;
  });
  *data = rc < 0 ? 0 : value;
  return rc;
}

int next_in(IndexDescriptor& d, uint64_t* data, int64_t* key) {
  uint64_t value = 0;
  int64_t k = 0;
  const int rc = trapped(d, [&]() -> int {
    if (d.cursor_node == 0) return kErrIxNoCursor;
    for (;;) {
      const uint8_t* n = look(d.cursor_node);
      if (d.cursor_used) ++d.cursor_entry;
      d.cursor_used = 1;
      const int c = count(n);
      if (d.cursor_entry > c && next_of(n) != 0) {
        d.cursor_node = next_of(n);
        d.cursor_entry = 1;
        d.cursor_used = 0;
        continue;
      }
      if (d.cursor_entry >= c && next_of(n) == 0) {
        d.cursor_entry = c;  // stays on the sentinel
        return -1;
      }
      value = value_at(n, d.cursor_entry);
      k = key_at(n, d.cursor_entry);
      return 0;
    }
  });
  *data = rc == 0 ? value : 0;
  if (rc == 0) *key = k;
  return rc;
}

int prev_in(IndexDescriptor& d, uint64_t* data, int64_t* key) {
  uint64_t value = 0;
  int64_t k = 0;
  const int rc = trapped(d, [&]() -> int {
    if (d.cursor_node == 0) return kErrIxNoCursor;
    for (;;) {
      const uint8_t* n = look(d.cursor_node);
      const int c = count(n);
      if (d.cursor_used) --d.cursor_entry;
      d.cursor_used = 1;
      if (d.cursor_entry >= c && next_of(n) == 0) d.cursor_entry = c - 1;  // never the sentinel
      if (d.cursor_entry < 1) {
        if (prev_of(n) != 0) {
          d.cursor_node = prev_of(n);
          d.cursor_entry = count(look(d.cursor_node));
          d.cursor_used = 0;
          continue;
        }
        d.cursor_entry = 0;  // stays before the first entry
        return -1;
      }
      value = value_at(n, d.cursor_entry);
      k = key_at(n, d.cursor_entry);
      return 0;
    }
  });
  *data = rc == 0 ? value : 0;
  if (rc == 0) *key = k;
  return rc;
}

}  // namespace

VmPtr ix_create(int node_size, int flags, int key_type) {
  if ((flags & ~kIxFillRuns) != 0) raise_error(kErrIxFlags);
  const KeyWidths w = widths_of(key_type);
  if (w.key == 0) return 0;
  const int size = std::clamp(node_size, min_node_size(w), kVmMaxRecord);
  const VmPtr root = vm_alloc(size);
  format_node(vm_ptr(root, nullptr), size, kLeaf, key_type);
  vm_dirty(root);
  VmPtr header = 0;
  const int rc = run_protected([&] { header = vm_alloc(kHeaderSize); });
  if (rc != 0) {
    vm_free(root);
    raise_error(rc);
  }
  uint8_t* h = vm_ptr(header, nullptr);
  std::memset(h, 0, kHeaderSize);
  wr32(h, 2, root);
  wr32(h, 6, 0);
  wr16(h, 10, 0);
  wr16(h, 12, 1);
  wr16(h, 14, key_type);
  wr16(h, 16, w.key);
  wr16(h, 18, flags);
  vm_dirty(header);
  return header;
}

int ix_open(VmPtr header) {
  int handle = 0;
  while (handle < kIxMaxOpen && open_indexes[handle] != nullptr) ++handle;
  if (handle == kIxMaxOpen) return -1;
  std::unique_ptr<IndexDescriptor, void (*)(void*)> d(
      static_cast<IndexDescriptor*>(mem_alloc_or_raise(sizeof(IndexDescriptor))), mem_free);
  std::memset(d.get(), 0, sizeof(IndexDescriptor));
  d->header = header;
  const uint8_t* h = vm_ptr(header, nullptr);
  d->root = rd32(h, 2);
  d->entries = static_cast<int32_t>(rd32(h, 6));
  d->fill_runs = (rd16(h, 18) & kIxFillRuns) != 0;
  const VmPtr root = d->root;
  d->key_type = key_type_of(look(root));
  d->widths = widths_of(d->key_type);
  open_indexes[handle] = d.release();
  return handle;
}

void ix_close(int handle) {
  const IndexDescriptor d = descriptor(handle);
  mem_free(open_indexes[handle]);
  open_indexes[handle] = nullptr;
  uint8_t* h = vm_ptr(d.header, nullptr);
  wr32(h, 6, static_cast<uint32_t>(d.entries));
  vm_dirty(d.header);
}

void ix_clear(int handle) {
  IndexDescriptor& d = descriptor(handle);
  // Every node below the root, children before their parent, gathered
  // before anything changes.
  std::vector<VmPtr> below;
  struct Walk {
    std::vector<VmPtr>& out;
    void operator()(VmPtr node, bool is_root) {
      const uint8_t* n = look(node);
      if (!is_leaf(n)) {
        std::vector<VmPtr> children;
        for (int i = 1; i <= count(n); ++i) children.push_back(child_at(n, i));
        for (VmPtr child : children) (*this)(child, false);
      }
      if (!is_root) out.push_back(node);
    }
  } walk{below};
  walk(d.root, true);
  int size = 0;
  uint8_t* r = vm_ptr(d.root, &size);
  format_node(r, size, kLeaf, d.key_type);
  vm_dirty(d.root);
  d.entries = 0;
  d.depth = 0;
  d.cursor_node = 0;
  d.cursor_entry = 0;
  d.cursor_used = 0;
  d.has_last = false;
  uint8_t* h = vm_ptr(d.header, nullptr);
  wr32(h, 6, 0);
  vm_dirty(d.header);
  for (VmPtr node : below) vm_free(node);
}

int ix_find(int handle, uint32_t* data, int32_t key) {
  uint64_t v = 0;
  const int rc = find_in(descriptor(handle, false), &v, key);
  *data = static_cast<uint32_t>(v);
  return rc;
}
int ix_find(int handle, uint64_t* data, int64_t key) {
  return find_in(descriptor(handle, true), data, key);
}

int ix_insert(int handle, uint32_t data, int32_t key) {
  return insert_in(descriptor(handle, false), data, key);
}
int ix_insert(int handle, uint64_t data, int64_t key) {
  return insert_in(descriptor(handle, true), data, key);
}

int ix_insert_here(int handle, uint32_t data, int32_t key) {
  return insert_here_in(descriptor(handle, false), data, key);
}
int ix_insert_here(int handle, uint64_t data, int64_t key) {
  return insert_here_in(descriptor(handle, true), data, key);
}

int ix_insert_run(int handle, const uint64_t* data, const int64_t* keys, int count) {
  return insert_run_in(descriptor(handle, true), data, keys, count);
}

int ix_replace(int handle, uint32_t data, int32_t key) {
  return replace_in(descriptor(handle, false), data, key);
}
int ix_replace(int handle, uint64_t data, int64_t key) {
  return replace_in(descriptor(handle, true), data, key);
}

int ix_delete(int handle, uint32_t* data, int32_t key) {
  uint64_t v = 0;
  const int rc = delete_in(descriptor(handle, false), &v, key);
  *data = static_cast<uint32_t>(v);
  return rc;
}
int ix_delete(int handle, uint64_t* data, int64_t key) {
  return delete_in(descriptor(handle, true), data, key);
}

int ix_next(int handle, uint32_t* data, int32_t* key) {
  uint64_t v = 0;
  int64_t k = 0;
  const int rc = next_in(descriptor(handle, false), &v, &k);
  *data = static_cast<uint32_t>(v);
  if (rc == 0) *key = static_cast<int32_t>(k);
  return rc;
}
int ix_next(int handle, uint64_t* data, int64_t* key) {
  return next_in(descriptor(handle, true), data, key);
}

int ix_prev(int handle, uint32_t* data, int32_t* key) {
  uint64_t v = 0;
  int64_t k = 0;
  const int rc = prev_in(descriptor(handle, false), &v, &k);
  *data = static_cast<uint32_t>(v);
  if (rc == 0) *key = static_cast<int32_t>(k);
  return rc;
}
int ix_prev(int handle, uint64_t* data, int64_t* key) {
  return prev_in(descriptor(handle, true), data, key);
}

void ix_last(int handle) {
  IndexDescriptor& d = descriptor(handle);
  if (d.root == 0) raise_error(kErrIxNoRoot);
  d.depth = 0;
  VmPtr node = d.root;
  for (;;) {
    push_path(d, node);
    const uint8_t* n = look(node);
    if (is_leaf(n)) {
      d.cursor_node = node;
      d.cursor_entry = count(n);
      d.cursor_used = 1;
      return;
    }
    node = child_at(n, count(n));
  }
}

int32_t ix_count(int handle) { return descriptor(handle).entries; }

int ix_key_type(int handle) { return descriptor(handle).key_type; }

std::string ix_check(int handle) {
  return run_check(handle, [](IndexDescriptor& d) {
    std::string e = check_tree(d);
    return e.empty() ? check_path(d) : e;
  });
}

std::string ix_check_path(int handle) { return run_check(handle, check_path); }
