// Text utilities.

#include "support/text_util.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(TextUtil, Searches) {
  struct Case {
    const char* label;
    std::string_view text;
    std::string_view pattern;
    // Index of the first match, or the length of the text when there is none. The 3 in the first
    // row means "not found" in "abc", while the 3 in the second is a real match in "abcde"; a
    // caller has to compare with the length.
    int expected;
  } table[] = {
      {"pattern longer than the text", "abc", "abcd", 3},
      {"pattern at the very end", "abcde", "de", 3},
      {"pattern at the start", "abcde", "ab", 0},
      {"empty pattern", "abc", "", 0},
      {"not found", "abcabc", "ca b", 6},
      {"partial match then full", "aab", "ab", 1},
  };
  for (const Case& c : table) EXPECT_EQ(find_text(c.text, c.pattern), c.expected) << c.label;

  EXPECT_EQ(find_char("hello", 'l'), 2);
  EXPECT_EQ(find_char("hello", 'z'), 5);
  // The explicit length 3 is needed: a string_view built from the literal alone would stop at the
  // NUL and hold just "a".
  EXPECT_EQ(find_char(std::string_view("a\0b", 3), '\0'), 1) << "counted texts may hold NULs";
  EXPECT_EQ(find_any("report.txt", "./"), 6);
  EXPECT_EQ(find_any("report", "./"), 6);
}

TEST(TextUtil, Comparisons) {
  EXPECT_EQ(text_length("abc"), 3);
  EXPECT_EQ(text_length(""), 0);
  EXPECT_TRUE(text_equal("abc", "abc"));
  EXPECT_FALSE(text_equal("abc", "abcd"));
  EXPECT_FALSE(text_equal("abcd", "abc"));
  EXPECT_TRUE(text_equal("", ""));
  EXPECT_TRUE(text_equal_n("xyz", "abc", 0)) << "n = 0 whatever the texts";
  EXPECT_TRUE(text_equal_n("abcX", "abcY", 3));
  EXPECT_FALSE(text_equal_n("abcX", "abcY", 4));
  EXPECT_TRUE(text_equal_n("ab", "ab", 10)) << "a shared terminator ends the comparison";
  // The third comparison sets the terminator of "ab" against 'c', so a text that ends early
  // differs from a longer one.
  EXPECT_FALSE(text_equal_n("ab", "abc", 3));
  EXPECT_TRUE(has_prefix("trawlex", "traw"));
  EXPECT_TRUE(has_prefix("trawlex", ""));
  EXPECT_FALSE(has_prefix("tr", "traw"));
}

TEST(TextUtil, EditsInPlace) {
  std::string blanks = "    ";
  EXPECT_EQ(remove_char(blanks.data(), 4, ' '), 0);
  std::string s = "1,234,567";
  // The result is the new length, 9 - 2 = 7. The std::string still has size 9, so the check below
  // looks at the first 7 characters alone.
  EXPECT_EQ(remove_char(s.data(), static_cast<int>(s.size()), ','), 7);
  EXPECT_EQ(s.substr(0, 7), "1234567");

  char buf[8] = "abc";
  // Moves the 3 characters up one place and returns the new length 4. The freed first place is for
  // the caller to fill, and the buffer needs room for the extra character.
  EXPECT_EQ(shift_right(buf, 3), 4);
  buf[0] = '-';
  EXPECT_EQ(std::string(buf, 4), "-abc");

  char dest[6];
  EXPECT_EQ(mem_fill(dest, 6, '*'), 6);
  EXPECT_EQ(std::string(dest, 6), "******");
  EXPECT_EQ(mem_copy(dest, "xyz", 3), 3);
  EXPECT_EQ(std::string(dest, 6), "xyz***");
}

TEST(TextUtil, ConcatCutsToTheDestination) {
  char path[32];
  EXPECT_EQ(text_concat(path, {"/tmp/", "trwl", ".tmp"}), 13);
  EXPECT_STREQ(path, "/tmp/trwl.tmp");
  EXPECT_EQ(text_concat(path, {}), 0);
  EXPECT_STREQ(path, "");
  char small[6];
  // 3 + 5 = 8 characters do not fit in 6 bytes: 5 are kept, the sixth byte holds the NUL, and the
  // result counts what was kept.
  EXPECT_EQ(text_concat(small, {"abc", "defgh"}), 5);
  EXPECT_STREQ(small, "abcde") << "the terminator stays inside the destination";
}

// A pipe delivers its data in several reads; read_full keeps reading.
TEST(TextUtil, ReadFullCollectsShortReads) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  ASSERT_EQ(write(fds[1], "defg", 4), 4);
  // With the write end open, the second read_full would block after the last 2 bytes, waiting for
  // more; closing it provides the end of file.
  close(fds[1]);
  char buf[16];
  EXPECT_EQ(read_full(fds[0], buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "abcde");
  EXPECT_EQ(read_full(fds[0], buf, 10), 2) << "stops at end of file";
  EXPECT_EQ(read_full(fds[0], buf, 10), 0);
  close(fds[0]);
  // The result is the same 0 as at end of file, so the return value alone does not tell the two
  // apart.
  EXPECT_EQ(read_full(-1, buf, 4), 0) << "an error ends the reading";
}

TEST(SortIndexed, SmallCountsCallNothing) {
  for (int count : {0, 1}) {
    int calls = 0;
    // Both callbacks count their calls, the comparison through the comma operator, which then
    // yields 0 for "equal".
    sort_indexed(
        count, [&](int, int) { return ++calls, 0; }, [&](int, int) { ++calls; });
    EXPECT_EQ(calls, 0) << count;
  }
}

TEST(SortIndexed, SortsThroughTheCallbacks) {
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int n : {2, 3, 7, 100, 1000}) {
    for (int range : {3, 1000}) {  // many duplicates, few duplicates
      std::vector<int> items(static_cast<size_t>(n));
      for (int& v : items) v = static_cast<int>(rng() % static_cast<unsigned>(range));
      std::vector<int> want = items;
      std::sort(want.begin(), want.end());
      // The callbacks receive positions, not values, and the sort reaches the data through them
      // alone. Subtracting is a valid comparison here because the values lie between 0 and 999 and
      // cannot overflow.
      sort_indexed(
          n, [&](int i, int j) { return items[i] - items[j]; },
          [&](int i, int j) { std::swap(items[i], items[j]); });
      EXPECT_EQ(items, want) << "n=" << n << " range=" << range;
    }
  }
  std::vector<int> sorted(500);
  for (int i = 0; i < 500; ++i) sorted[i] = i;
  std::vector<int> reversed(sorted.rbegin(), sorted.rend());
  sort_indexed(
      500, [&](int i, int j) { return reversed[i] - reversed[j]; },
      [&](int i, int j) { std::swap(reversed[i], reversed[j]); });
  EXPECT_EQ(reversed, sorted);
}

TEST(SortIndexed, PassesTheExtraPointer) {
  struct Items {
    int v[3];
  } items{{3, 1, 2}};
  // These lambdas capture nothing; the pointer given last arrives as e in both, and is their way
  // to the items.
  sort_indexed(
      3,
      [](int i, int j, void* e) {
        return static_cast<Items*>(e)->v[i] - static_cast<Items*>(e)->v[j];
      },
      [](int i, int j, void* e) {
        std::swap(static_cast<Items*>(e)->v[i], static_cast<Items*>(e)->v[j]);
      },
      &items);
  EXPECT_EQ(items.v[0], 1);
  EXPECT_EQ(items.v[1], 2);
  EXPECT_EQ(items.v[2], 3);
}

}  // namespace
