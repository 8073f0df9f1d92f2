/*
 * Counts live blocks around malloc and free, and rations allocations through a countdown kept
 * beside that count.
 */
#include "storage/near_heap.hpp"

#include <cstdlib>

#include "core/error_trap.hpp"

namespace {
long blocks_in_use = 0;
long allocations_left = -1;  // negative: never refuse
}  // namespace

void* mem_alloc(std::size_t size) {
  if (allocations_left == 0) return nullptr;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  // Only a block really obtained uses up the allowance. At -1 the countdown stands still, so it
  // never reaches the refusing 0.
  if (allocations_left > 0) --allocations_left;
  ++blocks_in_use;
  return block;
}

void* mem_alloc_or_raise(std::size_t size) {
  void* block = mem_alloc(size);
  if (block == nullptr) raise_error(kErrMemoryFull);
  return block;
}

void mem_free(void* block) {
  if (block == nullptr) return;
  std::free(block);
  --blocks_in_use;
}

long mem_blocks_in_use() { return blocks_in_use; }

void mem_fail_after(long calls) { allocations_left = calls < 0 ? -1 : calls; }
