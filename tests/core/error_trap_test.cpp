// The error trap: a raise ends at the innermost run_protected, whatever lies
// between, and each trap removes exactly itself.

#include "core/error_trap.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

TEST(ErrorTrap, ResultOrRaisedCode) {
  EXPECT_EQ(run_protected([] { return 7; }), 7);
  EXPECT_EQ(run_protected([] {}), 0);
  EXPECT_EQ(run_protected([]() -> int { raise_error(-124); }), -124);
  EXPECT_EQ(run_protected([]() -> int { raise_error(kErrQuiet); }), kErrQuiet);
}

TEST(ErrorTrap, InnerRaiseReturnsToTheInnerCallerOnly) {
  std::vector<std::string> trail;
  int outer = run_protected([&] {
    EXPECT_EQ(trap_depth(), 1);
    int inner = run_protected([&]() -> int {
      EXPECT_EQ(trap_depth(), 2);
      raise_error(kErrDiskIo);
    });
    trail.push_back("inner " + std::to_string(inner));
    EXPECT_EQ(trap_depth(), 1);
    raise_error(kErrMemoryFull);
  });
  trail.push_back("outer " + std::to_string(outer));
  EXPECT_EQ(trap_depth(), 0);
  EXPECT_EQ(trail, (std::vector<std::string>{"inner -3", "outer -4"}));
}

// Everything between the raise and the trap is unwound with its clean-up.
TEST(ErrorTrap, UnwindingRunsDestructors) {
  struct Guard {
    int* count;
    ~Guard() { ++*count; }
  };
  int released = 0;
  int rc = run_protected([&]() -> int {
    Guard a{&released};
    run_protected([&] {
      Guard b{&released};
      return 0;
    });
    Guard c{&released};
    raise_error_with(kErrDiskFull, "file.csv");
  });
  EXPECT_EQ(rc, kErrDiskFull);
  EXPECT_EQ(released, 3);
  EXPECT_STREQ(static_cast<const char*>(error_detail), "file.csv");
}

TEST(ErrorTrap, HeapExhaustionIsMemoryFull) {
  EXPECT_EQ(run_protected([]() -> int { throw std::bad_alloc(); }), kErrMemoryFull);
}

}  // namespace
