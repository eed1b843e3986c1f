/*
 * Checks the rules by which a point's colour is worked out from curves, path records and cell
 * lists. The lower tests call the distance and coverage functions directly on a Scene without a
 * grid. The frame tests go through shade_fragment, which finds the point's cell, reads the paths
 * listed there and lays them over one another in order. Coordinates are fractions of the
 * composition, so 0 … 1 spans it on both axes.
 */
#include "render/sdf_coverage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/frame_bake.hpp"

namespace quillmere::plugins::animation {
namespace {

// Small against the gaps between sample points and edges, so coverage comes out as a full 0 or 1.
// The closest sample in the caps table lies 0.002 inside its edge.
constexpr float aa = 0.001f;

// Straight quadratics through `corners`, closed when asked.
void add_polyline(std::vector<Vec2>& curves, std::vector<Vec2> corners, bool closed) {
  // Repeating the first corner adds the closing segment: four corners make four curves when closed
  // and three when open.
  if (closed) corners.push_back(corners.front());
  for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
    curves.push_back(corners[i]);
    // A control point at the middle keeps the quadratic straight and evenly paced.
    curves.push_back((corners[i] + corners[i + 1]) * 0.5f);
    curves.push_back(corners[i + 1]);
  }
}

PathGpu record(std::int32_t start, std::int32_t count, float width = 0.0f, std::uint32_t cap = LINE_CAP_BUTT) {
  PathGpu path;
  path.curve_start = start;
  path.curve_count = count;
  path.stroke_width = width;
  path.line_cap = cap;
  path.color = {1, 1, 1, 1};
  return path;
}

struct Scene {
  std::vector<Vec2> curves;
  std::vector<PathGpu> paths;
  std::vector<FrameGpu> frames;
  std::vector<std::uint32_t> grid;

  SdfGeometryView view() const { return {curves, paths, frames, grid}; }
  // Asks about one path directly, without the cell lists, so it works on a scene whose frames and
  // grid are empty.
  float coverage(Vec2 p, std::size_t path) const { return path_coverage(view(), p, paths[path], aa); }
};

// A square 0.2 … 0.8 and the open line (0.2, 0.5) – (0.8, 0.5).
Scene square_and_line() {
  Scene scene;
  // The square becomes curves 0 to 3 and the line curve 4; the tests pick a shape by these
  // numbers.
  add_polyline(scene.curves, {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}, true);
  add_polyline(scene.curves, {{0.2f, 0.5f}, {0.8f, 0.5f}}, false);
  return scene;
}

TEST(AnimationShaderRules, GridCells) {
  EXPECT_EQ(get_grid_cell({0.0f, 0.0f}), 0u);
  EXPECT_EQ(get_grid_cell({1.0f, 0.0f}), 31u);
  EXPECT_EQ(get_grid_cell({1.0f, 1.0f}), 1023u);
  EXPECT_EQ(get_grid_cell({0.999f, 0.999f}), get_grid_cell({1.0f, 1.0f}));
  // Coordinates are held to the composition before the cell is chosen: x -3 goes to column 0, and
  // y 0.5 is row 16.
  EXPECT_EQ(get_grid_cell({-3.0f, 0.5f}), 16u * 32u);
  EXPECT_EQ(get_grid_cell({0.5f, 0.03125f}), 32u + 16u);
}

TEST(AnimationShaderRules, WidthAtMostAThousandthFillsAndAboveStrokes) {
  Scene scene = square_and_line();
  scene.paths = {record(0, 4, 0.001f), record(0, 4, 0.002f)};
  EXPECT_FLOAT_EQ(scene.coverage({0.5f, 0.5f}, 0), 1.0f);  // inside the filled square
  EXPECT_FLOAT_EQ(scene.coverage({0.5f, 0.5f}, 1), 0.0f);  // far from the stroked outline
  EXPECT_FLOAT_EQ(scene.coverage({0.5f, 0.2f}, 1), 1.0f);
}

// A point at (0.16, 0.54) is 0.04 from the line's end on both axes, so 0.057 away: outside a round
// end of radius 0.05 but inside a square one. The point (0.16, 0.16) stands the same way to the
// square's corner, and would be covered if a closed outline were given caps.
TEST(AnimationShaderRules, CapsTable) {
  struct Case {
    std::string name;
    std::uint32_t cap;
    std::int32_t first_curve;
    std::int32_t curves;
    Vec2 p;
    float expected;
  };
  // Width 0.1: half width 0.05. The line ends at x 0.2; the square's corner at (0.2, 0.2).
  const std::vector<Case> cases = {
      {"butt end is rounded: inside the half disc", LINE_CAP_BUTT, 4, 1, {0.17f, 0.52f}, 1.0f},
      {"butt end is rounded: the disc's corner is clear", LINE_CAP_BUTT, 4, 1, {0.16f, 0.54f}, 0.0f},
      {"round end", LINE_CAP_ROUND, 4, 1, {0.16f, 0.54f}, 0.0f},
      {"square end covers the corner", LINE_CAP_SQUARE, 4, 1, {0.16f, 0.54f}, 1.0f},
      {"square end reaches half the width", LINE_CAP_SQUARE, 4, 1, {0.155f, 0.5f}, 1.0f},
      {"square end stops at half the width", LINE_CAP_SQUARE, 4, 1, {0.14f, 0.5f}, 0.0f},
      {"square end's corner is square", LINE_CAP_SQUARE, 4, 1, {0.152f, 0.548f}, 1.0f},
      {"closed outline gets no square cap", LINE_CAP_SQUARE, 0, 4, {0.16f, 0.16f}, 0.0f},
      {"closed outline at its side", LINE_CAP_SQUARE, 0, 4, {0.18f, 0.5f}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene = square_and_line();
    scene.paths = {record(c.first_curve, c.curves, 0.1f, c.cap)};
    EXPECT_FLOAT_EQ(scene.coverage(c.p, 0), c.expected);
  }
}

TEST(AnimationShaderRules, WindingTwoIsInsideUnderNonzeroOnly) {
  Scene scene;
  add_polyline(scene.curves, {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}, true);
  add_polyline(scene.curves, {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}}, true);
  // Each path takes in both squares. They run the same way round, so the centre has winding 2: not
  // zero, yet even.
  scene.paths = {record(0, 8), record(0, 8)};
  scene.paths[1].fill_rule = FILL_RULE_EVEN_ODD;
  EXPECT_FLOAT_EQ(scene.coverage({0.5f, 0.5f}, 0), 1.0f);
  EXPECT_FLOAT_EQ(scene.coverage({0.5f, 0.5f}, 1), 0.0f);
  EXPECT_FLOAT_EQ(scene.coverage({0.25f, 0.5f}, 1), 1.0f);  // winding 1 between the squares
  EXPECT_FLOAT_EQ(scene.coverage({0.9f, 0.5f}, 0), 0.0f);
}

TEST(AnimationShaderRules, MatteCountAndInversion) {
  Scene scene = square_and_line();
  add_polyline(scene.curves, {{0.9f, 0.9f}, {0.95f, 0.9f}, {0.95f, 0.95f}}, true);  // a matte far from p
  PathGpu masked = record(0, 4);
  masked.color = {0.5f, 0.25f, 0.0f, 0.5f};
  masked.matte_path_start = 1;
  masked.matte_path_count = 0;
  // The triangle is curves 5 to 7, after the square and the line, and path 1 is the matte that
  // path 0 names.
  scene.paths = {masked, record(5, 3)};
  const Vec2 p{0.5f, 0.5f};
  EXPECT_EQ(render_path(scene.view(), p, scene.paths[0], aa), (std::array<float, 4>{0.5f, 0.25f, 0.0f, 0.5f}))
      << "a matte count of 0 ignores its start";
  scene.paths[0].matte_path_count = 1;
  EXPECT_EQ(render_path(scene.view(), p, scene.paths[0], aa)[3], 0.0f) << "a plain matte covering nothing hides";
  // The bit is added to the flags already there, because a path whose flags are 0 is not drawn in
  // a frame.
  scene.paths[0].flags |= PATH_FLAG_MATTE_INVERTED;
  EXPECT_EQ(render_path(scene.view(), p, scene.paths[0], aa), (std::array<float, 4>{0.5f, 0.25f, 0.0f, 0.5f}))
      << "an inverted matte covering nothing keeps the path";
}

TEST(AnimationShaderRules, DistanceToCapZones) {
  const Vec2 end{0.0f, 0.0f};
  const Vec2 outward{1.0f, 0.0f};
  // A huge distance drops out when the smallest one is taken, so a cap has no effect on the line's
  // own side.
  EXPECT_EQ(distance_to_cap({-0.5f, 0.0f}, end, outward, 2.0f), 1e10f) << "behind the end";
  EXPECT_FLOAT_EQ(distance_to_cap({0.5f, 0.3f}, end, outward, 2.0f), 0.3f) << "within the cap's length";
  // Beyond the cap: half the width (1) plus the distance to the cap's rectangle.
  EXPECT_FLOAT_EQ(distance_to_cap({3.0f, 0.5f}, end, outward, 2.0f), 1.0f + 2.0f) << "beyond, within its width";
  // The cap's corner is at (1, 1), so the offsets 3 and 4 give a distance of 5. Adding half the
  // width keeps the result above that half width, and the point stays outside the stroke.
  EXPECT_FLOAT_EQ(distance_to_cap({4.0f, 5.0f}, end, outward, 2.0f), 1.0f + 5.0f) << "beyond, off its corner";
}

TEST(AnimationShaderRules, DistanceToQuadratic) {
  // A control point at the middle cancels the curve's squared term, which is the case add_polyline
  // produces. The second check lies past the end, where the nearest point must be the end itself.
  EXPECT_FLOAT_EQ(distance_to_bezier({0.5f, 1.0f}, {0, 0}, {0.5f, 0}, {1, 0}), 1.0f);
  EXPECT_FLOAT_EQ(distance_to_bezier({2.0f, 0.0f}, {0, 0}, {0.5f, 0}, {1, 0}), 1.0f);
  // The parabola (0,0) (0.5,1) (1,0) peaks at (0.5, 0.5).
  EXPECT_NEAR(distance_to_bezier({0.5f, 0.75f}, {0, 0}, {0.5f, 1}, {1, 0}), 0.25f, 1e-5f);
}

// A frame whose cell lists are encoded from `paths`.
Scene one_frame(std::vector<Vec2> curves, std::vector<PathGpu> paths) {
  Scene scene;
  scene.curves = std::move(curves);
  scene.paths = std::move(paths);
  // Counts the scene's own paths, since the parameter has been moved from. The grid is encoded
  // last because it needs both the curves and the paths in place.
  scene.frames = {{0, static_cast<std::int32_t>(scene.paths.size()), 0, 0}};
  encode_frame_grid(scene.curves, scene.paths, scene.grid);
  return scene;
}

TEST(AnimationShaderRules, CellListReadsAtMostSixtyFourPaths) {
  std::vector<Vec2> curves;
  add_polyline(curves, {{0.0f, 0.0f}, {0.02f, 0.0f}, {0.02f, 0.02f}}, true);
  Scene scene;
  scene.curves = curves;
  scene.paths.assign(70, record(0, 3));
  scene.frames = {{0, 70, 0, 0}};
  // A hand-made grid: every cell's list holds all 70 paths.
  scene.grid.assign(GRID_CELLS, 0);
  // With each offset at 0, the 1024 cells share this one list: a length of 70, then the paths 0 to
  // 69. Shading stops at 64 entries even though the length says more.
  scene.grid.push_back(70);
  for (std::uint32_t i = 0; i < 70; ++i) scene.grid.push_back(i);
  EXPECT_EQ(shade_fragment(scene.view(), 0, {0.5f, 0.5f}, aa).paths_read, 64u);
}

TEST(AnimationShaderRules, FragmentCompositesLaterPathsOver) {
  std::vector<Vec2> curves;
  add_polyline(curves, {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}, true);
  PathGpu below = record(0, 4);
  below.color = {1, 0, 0, 1};
  PathGpu above = record(0, 4);
  above.color = {0, 0, 0.5f, 0.5f};
  const Scene scene = one_frame(curves, {below, above});
  const FragmentShade inside = shade_fragment(scene.view(), 0, {0.5f, 0.5f}, aa);
  EXPECT_FALSE(inside.discarded);
  // Colours carry their alpha already multiplied in: the upper one is added to the lower one times
  // 1 - 0.5, so red falls to 0.5, blue is 0.5 and alpha is 0.5 + 0.5 = 1.
  EXPECT_EQ(inside.color, (std::array<float, 4>{0.5f, 0.0f, 0.5f, 1.0f}));
  EXPECT_TRUE(shade_fragment(scene.view(), 0, {0.05f, 0.05f}, aa).discarded);

  Scene hidden = scene;
  for (PathGpu& path : hidden.paths) path.flags = 0;
  EXPECT_TRUE(shade_fragment(hidden.view(), 0, {0.5f, 0.5f}, aa).discarded) << "matte sources are not drawn";
}

}  // namespace
}  // namespace quillmere::plugins::animation
