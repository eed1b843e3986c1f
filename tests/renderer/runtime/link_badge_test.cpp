// Where a linked element's badge goes: the 32-pixel rule, pixel snapping and turned corners.

#include <gtest/gtest.h>

#include <array>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/renderer/runtime/link_badge.hpp"

namespace quillmere::renderer {
namespace {

using Box = std::array<float, 4>;

// Flattens the result to left, top, right, bottom so that a whole box compares at once. A hidden
// badge gives four zeros, which equals none of the boxes expected below.
Box badge_of(core::Rect local, core::Transform placed, Camera camera) {
  const LinkBadgeBox box = link_badge_box(local, placed, camera);
  if (!box.shown) return {};
  return {box.rect_min[0], box.rect_min[1], box.rect_max[0], box.rect_max[1]};
}

TEST(LinkBadgePlace, ElementsUnder32PixelsOnScreenGetNone) {
  const Camera zoom_one{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  const Camera zoom_two{800.0f, 600.0f, 0.0f, 0.0f, 2.0f};
  // The limit includes 32 itself and applies to each side alone: 31 by 100 gets no badge although
  // one side is long enough.
  EXPECT_FALSE(link_badge_box({0, 0, 31, 100}, {}, zoom_one).shown);
  EXPECT_FALSE(link_badge_box({0, 0, 100, 31}, {}, zoom_one).shown);
  EXPECT_TRUE(link_badge_box({0, 0, 32, 32}, {}, zoom_one).shown);
  EXPECT_FALSE(link_badge_box({0, 0, 31, 31}, {}, zoom_one).shown);
  EXPECT_TRUE(link_badge_box({0, 0, 16, 16}, {}, zoom_two).shown) << "zoomed in to 32 pixels";
  core::Transform scaled;
  scaled.scale = {0.5f, 2.0f};
  EXPECT_FALSE(link_badge_box({0, 0, 60, 60}, scaled, zoom_one).shown) << "30 pixels wide once scaled";
  // A negative scale flips the element, so its size must come from the magnitude: 40 times 1 is
  // still 40 pixels wide.
  scaled.scale = {-1.0f, 1.0f};
  EXPECT_TRUE(link_badge_box({0, 0, 40, 40}, scaled, zoom_one).shown) << "a mirrored element keeps its size";
}

TEST(LinkBadgePlace, TheBadgeSits4PixelsInsideTheTopRightCornerOnWholePixels) {
  struct Case {
    const char* name;
    core::Rect local;
    core::Transform placed;
    Camera camera;
    Box expected;
  };
  // The camera looks at the origin, which lands mid-screen at (400, 300). A point at (50, -50)
  // therefore shows at (400 + 50, 300 - 50), and zoom multiplies the offsets.
  const Camera view{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  core::Transform moved;
  moved.position = {100.3f, -20.6f};
  // Each expected box is 24 pixels square and lies 4 pixels in from the corner. For corner (450,
  // 250) the right edge is 446 and the top 254, which puts the left at 422 and the bottom at 278.
  const Case cases[] = {
      // Corner (50, -50) → screen (450, 250).
      {"unturned at the origin", {-50, -50, 50, 50}, {}, view, {422, 254, 446, 278}},
      // Corner (150.3, -70.6) snaps to (150, -71) → screen (550, 229).
      {"fractional edges snap", {-50, -50, 50, 50}, moved, view, {522, 233, 546, 257}},
      // Corner (50, -50) at zoom 3 → screen (550, 150): still 24 pixels.
      {"the same size at every zoom", {-50, -50, 50, 50}, {}, {800, 600, 0, 0, 3}, {522, 154, 546, 178}},
      // Corner (50, -50) at zoom 0.5 → screen (425, 275).
      {"zoomed out", {-50, -50, 50, 50}, {}, {800, 600, 0, 0, 0.5f}, {397, 279, 421, 303}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(badge_of(c.local, c.placed, c.camera), c.expected);
  }
}

TEST(LinkBadgePlace, ATurnedElementsBadgeFollowsItsTurnedCornerUnturned) {
  core::Transform turned;
  // The float quarter turn is slightly inexact, yet the boxes are compared exactly; this works
  // because the badge snaps to whole pixels.
  turned.rotation = 3.14159265f / 2.0f;
  // The top-right corner (50, -50) turned a quarter about the centre lies at (50, 50) → screen (450, 350).
  EXPECT_EQ(badge_of({-50, -50, 50, 50}, turned, {800, 600, 0, 0, 1}), (Box{422, 354, 446, 378}));
}

}  // namespace
}  // namespace quillmere::renderer
