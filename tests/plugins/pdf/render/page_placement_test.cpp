// Where a page lands: the page affine from the element's transform, size and view box, and the screen
// rectangles that keep a page's (and a clipped image's) fragments inside their boxes.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "render/page_gpu.hpp"

namespace quillmere::plugins::pdf {
namespace {

// Applies an affine stored column by column: the first two values are where the x axis goes, the
// next two the y axis, the last two the offset. The affine test uses it to carry one page point
// into the world and compare it with a point worked out by hand; the scissor tests compare whole
// rectangles instead.
std::array<float, 2> apply_page_affine(const Affine2x3& m, float x, float y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

TEST(PageAffine, MapsThePageBoxOntoTheElement) {
  struct Case {
    const char* name;
    core::Transform transform;
    float width, height;
    std::array<float, 4> page_box;
    std::array<float, 2> page_point;
    std::array<float, 2> world_point;
  };
  const float quarter = std::numbers::pi_v<float> / 2;
  // The page box is x, y, width, height, and its centre lands on the element's position. For the
  // corner case the scale is 200 / 400 = 0.5, so (0 − 200) × 0.5 = −100. The offset box has its
  // centre at (60, 70), which puts (110, 120) at (50, 50). A zero width cannot be divided by, so x
  // is scaled by 1 and then by the element's 2: 5 becomes 10.
  const Case cases[] = {
      {"centre to position", {{50, 60}, {1, 1}, 0, 0}, 200, 100, {0, 0, 400, 200}, {200, 100}, {50, 60}},
      {"corner scaled to the element", {{0, 0}, {1, 1}, 0, 0}, 200, 100, {0, 0, 400, 200}, {0, 0}, {-100, -50}},
      {"offset view box", {{0, 0}, {1, 1}, 0, 0}, 100, 100, {10, 20, 100, 100}, {110, 120}, {50, 50}},
      {"element scale", {{0, 0}, {2, 3}, 0, 0}, 100, 100, {0, 0, 100, 100}, {100, 100}, {100, 150}},
      {"zero-width view box scales by 1", {{0, 0}, {2, 1}, 0, 0}, 300, 100, {0, 0, 0, 100}, {5, 100}, {10, 50}},
      {"quarter turn", {{0, 0}, {1, 1}, quarter, 0}, 100, 100, {0, 0, 100, 100}, {100, 50}, {0, 50}},
  };
  for (const Case& c : cases) {
    const Affine2x3 affine = page_affine_for(c.transform, c.width, c.height, c.page_box);
    const auto world = apply_page_affine(affine, c.page_point[0], c.page_point[1]);
    EXPECT_NEAR(c.world_point[0], world[0], 1e-4) << c.name;
    EXPECT_NEAR(c.world_point[1], world[1], 1e-4) << c.name;
  }
}

TEST(PageScissor, ScreenRectanglesAreCutToTheViewport) {
  // 800 × 600 logical pixels centred on (0, 0) at zoom 1: world x −400..400, y −300..300.
  const renderer::Camera camera{800, 600, 0, 0, 1};
  struct Case {
    const char* name;
    std::array<float, 4> world;
    float scale;
    std::optional<ScissorRect> expected;
  };
  // World rectangles are given as two corners, scissors as x, y, width, height. The right edge
  // 100.5 falls at pixel 500.5 and is rounded out to 501, hence a width of 201. A left edge at
  // −100 is cut to 0, leaving 100 of the 200 pixels.
  const Case cases[] = {
      {"inside", {-100, -100, 100.5f, 100}, 1, ScissorRect{300, 200, 201, 200}},
      {"half off the left edge", {-500, -100, -300, 100}, 1, ScissorRect{0, 200, 100, 200}},
      {"physical pixels", {-100, -100, 100, 100}, 2, ScissorRect{600, 400, 400, 400}},
      {"off screen", {500, 0, 600, 100}, 1, std::nullopt},
      {"past the bottom right", {300, 200, 900, 900}, 1, ScissorRect{700, 500, 100, 100}},
  };
  for (const Case& c : cases) {
    const auto width = static_cast<std::uint32_t>(800 * c.scale);
    const auto height = static_cast<std::uint32_t>(600 * c.scale);
    EXPECT_EQ(c.expected, screen_scissor(c.world, camera, c.scale, width, height)) << c.name;
  }
}

TEST(PageScissor, IntersectionsOfDisjointRectanglesAreEmpty) {
  EXPECT_EQ((ScissorRect{5, 5, 5, 5}), intersect_scissors({0, 0, 10, 10}, {5, 5, 10, 10}));
  EXPECT_FALSE(intersect_scissors({0, 0, 10, 10}, {10, 0, 10, 10})) << "touching edges share no pixel";
}

}  // namespace
}  // namespace quillmere::plugins::pdf
