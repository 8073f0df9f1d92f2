#pragma once
// Small routines on counted texts (std::string_view: pointer and length, not
// terminated) and on NUL-terminated texts. They never allocate and never fail.
//
// Shared convention: a search that finds nothing answers the length of the
// text searched, so a result equal to the length means "not found".

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

// Number of characters before the terminator.
int text_length(const char* text);

// True when a and b are equal character for character and of the same length.
bool text_equal(const char* a, const char* b);

// True when the first n characters of a and b are equal; n = 0 gives true.
// A terminator in both texts at the same place ends the comparison as equal.
// Requires: both texts hold n characters or end (equally) before that.
bool text_equal_n(const char* a, const char* b, int n);

// True when `text` begins with `prefix` (an empty prefix always matches).
bool has_prefix(std::string_view text, std::string_view prefix);

// Index of the first `c` in `text`, or text.size().
int find_char(std::string_view text, char c);

// Index of the first character of `text` that is in `set`, or text.size().
// Requires: set is not empty.
int find_any(std::string_view text, std::string_view set);

// Index of the first occurrence of the whole `pattern` inside `text`, or
// text.size(); an empty pattern gives 0.
int find_text(std::string_view text, std::string_view pattern);

// Removes every `c` from text[0..length) in place, closing the gaps; answers
// the new length.
int remove_char(char* text, int length, char c);

// Moves buf[0..n) one place right, making room at buf[0]; answers n + 1.
// Requires: buf holds at least n + 1 characters.
int shift_right(char* buf, int n);

// Copies n bytes forward (dest below src may overlap); answers n.
int mem_copy(void* dest, const void* src, int n);

// Stores `byte` n times; answers n.
int mem_fill(void* dest, int n, uint8_t byte);

// Copies the texts one after another into dest and adds one terminator;
// answers the position of that terminator. Output that would not fit is cut
// so that the terminator always lands inside dest.
// Requires: dest is not empty.
int text_concat(std::span<char> dest, std::initializer_list<std::string_view> texts);

// Reads from the POSIX file descriptor until n bytes are in, a read gives 0
// (end of file) or a read fails (an interrupted read is repeated); answers the
// number of bytes read.
int read_full(int handle, void* buf, int n);

// Callbacks of sort_indexed. compare answers negative, 0 or positive as item
// i sorts before, with or after item j; swap exchanges items i and j. `extra`
// is passed through unchanged.
using SortCompare = int (*)(int i, int j, void* extra);
using SortSwap = void (*)(int i, int j, void* extra);

// Sorts items 0 .. count - 1 that only the callbacks can see (quicksort with
// the last item of each range as pivot; not stable). A count of 0 or 1 calls
// neither callback.
void sort_indexed(int count, SortCompare compare, SortSwap swap, void* extra);

// The same with callables: compare(i, j) -> int, swap(i, j).
template <class Compare, class Swap>
void sort_indexed(int count, Compare&& compare, Swap&& swap) {
  struct Pair {
    Compare& compare;
    Swap& swap;
  } pair{compare, swap};
  sort_indexed(
      count,
      [](int i, int j, void* p) { return static_cast<int>(static_cast<Pair*>(p)->compare(i, j)); },
      [](int i, int j, void* p) { static_cast<Pair*>(p)->swap(i, j); }, &pair);
}
