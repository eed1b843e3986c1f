/*
 * Runs a table of named segments against a square of 10 that counts only from 0.5 to 9.5 on both
 * axes, because the tested function shrinks the rect by half a unit on each side.
 */
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"

#include <gtest/gtest.h>

namespace quillmere::plugins::line_element {
namespace {

TEST(SegmentCrossesRect, Table) {
  struct Case {
    const char* name;
    float x0, y0, x1, y1;
    core::Rect rect;
    bool expected;
  };
  const core::Rect square{0, 0, 10, 10};
  // Ending at x = 0.5 only touches the shrunk edge and misses, while 0.6 is inside. A rect 1 wide
  // shrinks to no width and cannot be crossed. A segment without length counts when its point is
  // inside.
  const Case cases[] = {
      {"straight through", -5, 5, 15, 5, square, true},
      {"diagonal through", -5, -5, 15, 15, square, true},
      {"wholly inside", 2, 2, 3, 3, square, true},
      {"passes beside", -5, 20, 20, 30, square, false},
      {"within the half-unit border only", -5, 0.3f, 15, 0.3f, square, false},
      {"just inside the border", -5, 0.6f, 15, 0.6f, square, true},
      {"axis-parallel outside the slab", 20, -5, 20, 15, square, false},
      {"axis-parallel inside the slab", 5, -5, 5, 15, square, true},
      {"ends on the shrunk edge", -10, 5, 0.5f, 5, square, false},
      {"ends a little past the edge", -10, 5, 0.6f, 5, square, true},
      {"starts on it and leaves", 5, 5, 40, 5, square, true},
      {"emptied by the shrink", -5, 5, 15, 5, core::Rect{0, 0, 1, 10}, false},
      {"a point inside", 5, 5, 5, 5, square, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(segment_crosses_rect(c.x0, c.y0, c.x1, c.y1, c.rect), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::plugins::line_element
