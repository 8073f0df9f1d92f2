#pragma once
// Shared helpers for the storage tests: a store on a scratch directory, the
// decoding of index nodes, and expectations on raised codes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_trap.hpp"
#include "storage/buffered_file.hpp"
#include "storage/keyed_index.hpp"
#include "storage/near_heap.hpp"
#include "storage/vmem.hpp"
#include "tests/harness/harness.hpp"

// The code fn raises, 0 when it returns normally.
template <class Fn>
int raised(Fn&& fn) {
  return run_protected([&] { fn(); });
}

inline uint16_t le16(const uint8_t* b, int off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline void put16(uint8_t* b, int off, int v) {
  b[off] = static_cast<uint8_t>(v);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t le32(const uint8_t* b, int off) {
  uint32_t v;
  std::memcpy(&v, b + off, 4);
  return v;
}

// A decoded index node.
struct Node {
  int kind = 0;
  int capacity = 0;
  int count = 0;
  VmPtr prev = 0;
  VmPtr next = 0;
  std::vector<int32_t> keys;
  std::vector<uint32_t> values;
};

inline Node read_node(VmPtr node) {
  Node n;
  run_protected([&] {
    const uint8_t* p = vm_ptr(node, nullptr);
    n.kind = le16(p, 2);
    n.capacity = le16(p, 4);
    n.count = le16(p, 12);
    n.prev = le32(p, 14);
    n.next = le32(p, 18);
    for (int i = 0; i < n.count; ++i) {
      n.values.push_back(le32(p, 25 + 4 * i));
      n.keys.push_back(static_cast<int32_t>(le32(p, 25 + 4 * n.capacity + 4 * i)));
    }
  });
  return n;
}

inline VmPtr root_of(VmPtr header) {
  VmPtr root = 0;
  run_protected([&] { root = le32(vm_ptr(header, nullptr), 2); });
  return root;
}

// A store of one directory group (kVmGroupPages pages, about 2 MB) opened
// on a scratch directory for each test, so that a test fills it in a
// moment; indexes opened through open_index are closed again at the end.
class StoreTest : public ::testing::Test {
 protected:
  // Buffers for the file layer; fewer than four run it in direct mode.
  virtual int buffers() const { return kBfDefaultBuffers; }

  // A record holding `bytes`, and the bytes of a record (no code raised).
  VmPtr store(const std::string& bytes) {
    VmPtr p = 0;
    EXPECT_EQ(raised([&] { p = vm_store(bytes); }), 0);
    return p;
  }
  std::string bytes_of(VmPtr p) {
    std::string s;
    EXPECT_EQ(raised([&] {
                int n = 0;
                const uint8_t* b = vm_ptr(p, &n);
                s.assign(reinterpret_cast<const char*>(b), n);
              }),
              0);
    return s;
  }

  void SetUp() override {
    bf_set_buffer_budget(buffers());
    ASSERT_GT(bf_init(), 0);
    int opened = 0;
    ASSERT_EQ(raised([&] { opened = vm_open(kVmFrames, path().c_str(), kVmGroupPages); }), 0);
    ASSERT_EQ(opened, 1);
  }

  void TearDown() override {
    bf_set_faults({});
    mem_fail_after(-1);
    for (int h : handles_) raised([&] { ix_close(h); });
    handles_.clear();
    vm_exit();
    bf_release();
    bf_set_buffer_budget(kBfDefaultBuffers);
  }

  std::string path() const { return dir_.file("vmem.tmp"); }

  // Creates and opens an index; returns its handle.
  int open_index(int node_size = kIxNodeSize, VmPtr* header_out = nullptr, int flags = 0,
                 int key_type = kIxKeyType) {
    int handle = -1;
    EXPECT_EQ(raised([&] {
                VmPtr header = ix_create(node_size, flags, key_type);
                if (header_out) *header_out = header;
                handle = ix_open(header);
              }),
              0);
    if (handle >= 0) handles_.push_back(handle);
    return handle;
  }

  void forget_index(int handle) { std::erase(handles_, handle); }

  // A page's trailer word (2038 records, 2040 slots, 2042 first free slot,
  // 2044 top, 2046 free bytes).
  int trailer(int page, int offset) {
    int v = -1;
    raised([&] { v = le16(vm_page_bytes(page), offset); });
    return v;
  }
  // The page's entry in the directory: its free bytes.
  int dir_free(int page) {
    int v = -1;
    raised([&] { v = vm_directory_entry(page); });
    return v;
  }

  // Every check the structures have; empty when all hold.
  std::string full_check() {
    std::string e = vm_check();
    for (int h : handles_) {
      if (!e.empty()) break;
      e = ix_check(h);
    }
    return e;
  }

  ScratchDir dir_;
  std::vector<int> handles_;
};
