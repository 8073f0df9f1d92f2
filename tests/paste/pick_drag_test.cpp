#include <gtest/gtest.h>

#include "area/pick.hpp"

namespace {

// One select event at (x, y) with the cursor at (px, py) before it.
struct DragCase {
  const char* label;
  PickRect before;
  int px, py, x, y;
  PickRect after;
  bool handled;
};

TEST(PickDrag, EdgeCaptureAndTurningOver) {
  const DragCase cases[] = {
      {"one column grows right", {5, 0, 5, 9}, 5, 3, 6, 3, {5, 0, 6, 9}, true},
      {"one column grows left", {5, 0, 5, 9}, 5, 3, 4, 3, {4, 0, 5, 9}, true},
      {"right edge turns over the left", {3, 0, 6, 9}, 6, 2, 1, 2, {1, 0, 3, 9}, true},
      {"left edge shrinks the pick", {3, 0, 6, 9}, 3, 2, 4, 2, {4, 0, 6, 9}, true},
      {"moving inside changes nothing", {3, 0, 6, 9}, 4, 2, 5, 2, {3, 0, 6, 9}, false},
      {"row grows down", {0, 5, 10, 5}, 2, 5, 2, 7, {0, 5, 10, 7}, true},
      {"row turns over upwards", {0, 5, 10, 6}, 2, 6, 2, 3, {0, 3, 10, 5}, true},
      {"outside the row span: no capture", {3, 0, 6, 9}, 6, 12, 8, 12, {3, 0, 6, 9}, false},
      {"clamped to the bound", {5, 0, 5, 9}, 5, 3, 40, 3, {5, 0, 19, 9}, true},
      {"clamped at zero", {2, 0, 2, 9}, 2, 3, -4, 3, {0, 0, 2, 9}, true},
  };
  for (const DragCase& c : cases) {
    DragState d;
    d.px = c.px;
    d.py = c.py;
    PickRect r = c.before;
    EXPECT_EQ(pick_drag_step(d, r, c.x, c.y, 20, 50), c.handled) << c.label;
    EXPECT_EQ(r.left, c.after.left) << c.label;
    EXPECT_EQ(r.top, c.after.top) << c.label;
    EXPECT_EQ(r.right, c.after.right) << c.label;
    EXPECT_EQ(r.bottom, c.after.bottom) << c.label;
    // The position is recorded only when an edge follows.
    EXPECT_EQ(d.px, c.handled ? c.x : c.px) << c.label;
    EXPECT_EQ(d.py, c.handled ? c.y : c.py) << c.label;
  }
}

// A select event that captures nothing keeps the previous position, so
// that the bottom edge crossed by the next one (from (8, 12) below the pick
// up to row 5) follows.
TEST(PickDrag, ASelectWithoutAnEdgeKeepsThePreviousPosition) {
  DragState d;
  d.px = 8;
  d.py = 12;
  PickRect r{5, 0, 10, 10};
  EXPECT_FALSE(pick_drag_step(d, r, 12, 12, 20, 50));
  EXPECT_EQ(d.px, 8);
  EXPECT_EQ(d.py, 12);
  ASSERT_TRUE(pick_drag_step(d, r, 12, 5, 20, 50));
  EXPECT_TRUE(d.bottom);
  EXPECT_EQ(r.bottom, 5);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 10);
}

TEST(PickDrag, AFollowingEdgeKeepsFollowing) {
  DragState d;
  d.px = 5;
  d.py = 3;
  PickRect r{5, 0, 5, 9};
  ASSERT_TRUE(pick_drag_step(d, r, 6, 3, 20, 50));  // right edge captured
  ASSERT_TRUE(pick_drag_step(d, r, 8, 3, 20, 50));
  EXPECT_EQ(r.right, 8);
  ASSERT_TRUE(pick_drag_step(d, r, 2, 3, 20, 50));  // back through the left edge
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 5);
  EXPECT_TRUE(d.left);
  EXPECT_FALSE(d.right);
}

}  // namespace
