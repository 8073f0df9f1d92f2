// Text utilities on counted and terminated texts.

#include "support/text_util.hpp"

#include <unistd.h>

#include <cassert>
#include <cerrno>

// Plain byte loops over counted and terminated texts, a descriptor read loop and a quicksort that
// reaches its items only through callbacks. The routines keep no state between calls, and all
// memory belongs to the caller.
int text_length(const char* text) {
  int n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

bool text_equal(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  // Both at the terminator means equal; "ab" against "abc" compares NUL with 'c' and gives false.
  return *a == *b;
}

bool text_equal_n(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
    // The characters matched, so b ends here too; going on would read past both terminators.
    if (a[i] == '\0') break;
  }
  return true;
}

bool has_prefix(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's size, so a text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

int find_char(std::string_view text, char c) {
  int i = 0;
  const int n = static_cast<int>(text.size());
  while (i < n && text[i] != c) ++i;
  return i;
}

int find_any(std::string_view text, std::string_view set) {
  int i = 0;
  const int n = static_cast<int>(text.size());
  while (i < n && set.find(text[i]) == std::string_view::npos) ++i;
  return i;
}

int find_text(std::string_view text, std::string_view pattern) {
  const size_t at = text.find(pattern);
  return static_cast<int>(at == std::string_view::npos ? text.size() : at);
}

int remove_char(char* text, int length, char c) {
  int kept = 0;
  for (int i = 0; i < length; ++i) {
    // kept never passes i, so no unread character is overwritten. No terminator is written.
    if (text[i] != c) text[kept++] = text[i];
  }
  return kept;
}

int shift_right(char* buf, int n) {
  // Runs from the end down; going upwards would spread buf[0] over the whole range.
  for (int i = n; i > 0; --i) buf[i] = buf[i - 1];
  return n + 1;
}

int mem_copy(void* dest, const void* src, int n) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(src);
  for (int i = 0; i < n; ++i) d[i] = s[i];
  return n;
}

int mem_fill(void* dest, int n, uint8_t byte) {
  auto* d = static_cast<unsigned char*>(dest);
  for (int i = 0; i < n; ++i) d[i] = byte;
  return n;
}

int text_concat(std::span<char> dest, std::initializer_list<std::string_view> texts) {
  assert(!dest.empty());
  // Still needed where NDEBUG removes the assert: size() - 1 would wrap round.
  if (dest.empty()) return 0;
  const size_t room = dest.size() - 1;  // the terminator's place is kept
  size_t at = 0;
  for (std::string_view t : texts) {
    for (char c : t) {
      // Leaves only the inner loop; later texts stop here at their first character.
      if (at == room) break;
      dest[at++] = c;
    }
  }
  dest[at] = '\0';
  return static_cast<int>(at);
}

int read_full(int handle, void* buf, int n) {
  auto* p = static_cast<char*>(buf);
  int got = 0;
  while (got < n) {
    const ssize_t r = ::read(handle, p + got, static_cast<size_t>(n - got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<int>(r);
  }
  return got;
}

namespace {

// Quicksort of lo .. hi with item hi as pivot. The smaller part is sorted by
// recursion, the larger one by the loop, so the depth stays below log2(count).
void sort_range(int lo, int hi, SortCompare compare, SortSwap swap, void* extra) {
  while (lo < hi) {
    int i = lo - 1;
    int j = hi;
    // The pivot stays at hi throughout, since only items below it are swapped here. Keys 3 1 2: i
    // stops at 0, j at 1, giving 1 3 2; then i = 1 and j = 0 end the loop.
    while (i < j) {
      do ++i;
      while (i < j && compare(i, hi, extra) <= 0);
      do --j;
      while (j > i && compare(j, hi, extra) >= 0);
      if (i < j) swap(i, j, extra);
    }
    // Item i is now greater than the pivot or is the pivot itself, so this puts the pivot in its
    // final place: 1 3 2 becomes 1 2 3.
    if (i != hi) swap(i, hi, extra);
    if (i - lo < hi - i) {
      sort_range(lo, i - 1, compare, swap, extra);
      lo = i + 1;
    } else {
      sort_range(i + 1, hi, compare, swap, extra);
      hi = i - 1;
    }
  }
}

}  // namespace

void sort_indexed(int count, SortCompare compare, SortSwap swap, void* extra) {
  sort_range(0, count - 1, compare, swap, extra);
}
