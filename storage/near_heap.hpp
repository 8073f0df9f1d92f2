#pragma once
// The near heap: the program's small allocations (page frames of the vmem
// store, index descriptors, transient text buffers). On this machine it is
// malloc; it exists as a layer of its own so that tests can make it refuse
// and so that every refusal inside the storage layer becomes "Memory full".
//
// Blocks are freed by whoever allocated them. The heap keeps a count of the
// blocks handed out and not yet freed, which tests compare before and after a
// failing operation to show that nothing leaked.

#include <cstddef>

// Returns a block of at least `size` bytes (size 0 is taken as 1), or null
// when the heap refuses.
[[nodiscard]] void* mem_alloc(std::size_t size);

// Like mem_alloc, but a refusal raises "Memory full" (-4) through the error
// trap instead of returning null.
[[nodiscard]] void* mem_alloc_or_raise(std::size_t size);

// Frees a block from mem_alloc or mem_alloc_or_raise; null is ignored.
void mem_free(void* block);

// Number of blocks handed out and not yet freed.
long mem_blocks_in_use();

// Test hook: the next `calls` allocations succeed and every one after them is
// refused, until the hook is set again. A negative count (the default) never
// refuses.
void mem_fail_after(long calls);
