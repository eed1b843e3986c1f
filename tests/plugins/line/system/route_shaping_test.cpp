#include "quillmere/plugins/line/system/route_shaping.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using line_element::BindingSide;

void expect_route(const RoutePath& actual, const RoutePath& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f);
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f);
  }
}

core::Transform at_origin() { return {}; }

TEST(OrthogonalizeRoute, CornersFollowTheSides) {
  struct Case {
    const char* name;
    RoutePath path;
    OptionalSide start;
    OptionalSide end;
    RoutePath expected;
  };
  const Case cases[] = {
      {"start right", {{0, 0}, {100, 40}}, BindingSide::Right, std::nullopt, {{0, 0}, {100, 0}, {100, 40}}},
      {"end right", {{0, 0}, {100, 40}}, std::nullopt, BindingSide::Right, {{0, 0}, {0, 40}, {100, 40}}},
      {"single run: the end side wins", {{0, 0}, {100, 40}}, BindingSide::Right, BindingSide::Top,
       {{0, 0}, {100, 0}, {100, 40}}},
      {"no sides: the longer axis first", {{0, 0}, {10, 40}}, std::nullopt, std::nullopt, {{0, 0}, {0, 40}, {10, 40}}},
      {"start right, end bottom", {{0, 0}, {50, 30}, {100, 40}}, BindingSide::Right, BindingSide::Bottom,
       {{0, 0}, {50, 0}, {50, 30}, {100, 30}, {100, 40}}},
      {"nearly straight runs add no corner", {{0, 0}, {100, 0.4f}, {100.3f, 50}}, std::nullopt, std::nullopt,
       {{0, 0}, {100, 0.4f}, {100.3f, 50}}},
      {"repeated points dropped", {{0, 0}, {0.2f, 0.2f}, {0, 50}}, std::nullopt, std::nullopt, {{0, 0}, {0, 50}}},
      {"one point", {{5, 5}}, BindingSide::Top, BindingSide::Top, {{5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_route(orthogonalize_route(c.path, c.start, c.end), c.expected);
  }
}

TEST(SimplifyRoute, DropsStraightCornersAndDetours) {
  expect_route(simplify_route(RoutePath{{0, 0}, {50, 0}, {100, 0}}, false, false), {{0, 0}, {100, 0}});
  // The detour is cut by the out-and-back step; the corner pass does not run again after it.
  expect_route(simplify_route(RoutePath{{0, 0}, {20, 0}, {20, 30}, {0, 30}, {0, 60}}, false, false),
              {{0, 0}, {0, 30}, {0, 60}});
}

TEST(SimplifyRoute, KeptEndsProtectTheirStubs) {
  expect_route(simplify_route(RoutePath{{0, 0}, {0, 20}, {0, 40}}, true, false), {{0, 0}, {0, 20}, {0, 40}});
  expect_route(simplify_route(RoutePath{{0, 0}, {0, 20}, {0, 40}}, false, true), {{0, 0}, {0, 20}, {0, 40}});
  // A detour that would swallow the first stub stays when the start is kept.
  const RoutePath detour{{0, 0}, {20, 0}, {20, 30}, {0, 30}, {0, 60}};
  expect_route(simplify_route(detour, true, false), detour);
}

TEST(RebuildEndStubs, StubLeavesAlongTheSideNormal) {
  RoutePath up{{0, 0}, {30, 100}, {30, 200}};
  rebuild_end_stubs(up, BindingSide::Top, at_origin(), std::nullopt, std::nullopt);
  expect_route(up, {{0, 0}, {0, 60}, {30, 100}, {30, 200}});
  // A path heading into the target still gets a full stub out of its side.
  RoutePath down{{0, 0}, {30, -100}, {30, -200}};
  rebuild_end_stubs(down, BindingSide::Top, at_origin(), std::nullopt, std::nullopt);
  expect_route(down, {{0, 0}, {0, 60}, {30, -100}, {30, -200}});
}

TEST(RebuildEndStubs, FacingSidesShortenAndReplaceOldStubs) {
  // Right facing left 100 apart: stubs of at most 45, and no longer than the path's own run along the
  // normal; the axis-parallel first and last runs are the old stubs and go.
  RoutePath path{{0, 0}, {80, 0}, {80, 20}, {100, 20}};
  rebuild_end_stubs(path, BindingSide::Right, at_origin(), BindingSide::Left, at_origin());
  expect_route(path, {{0, 0}, {45, 0}, {80, 20}, {100, 20}});
  // Without a target transform no stub is built and the old stub still goes.
  RoutePath no_target{{0, 0}, {10, 0}, {10, 50}, {100, 50}};
  rebuild_end_stubs(no_target, BindingSide::Right, std::nullopt, std::nullopt, std::nullopt);
  expect_route(no_target, {{0, 0}, {10, 50}, {100, 50}});
  // A mirrored target: its right side faces left on the board, and so does the stub.
  core::Transform mirrored;
  mirrored.scale = {-1, 1};
  RoutePath mirrored_path{{0, 0}, {30, 100}};
  rebuild_end_stubs(mirrored_path, BindingSide::Right, mirrored, std::nullopt, std::nullopt);
  expect_route(mirrored_path, {{0, 0}, {-60, 0}, {30, 100}});
}

TEST(RemoveEndJogs, StraightensShortStepsOnly) {
  struct Case {
    const char* name;
    RoutePath path;
    OptionalSide start;
    OptionalSide end;
    RoutePath expected;
  };
  const Case cases[] = {
      {"short step", {{0, 0}, {0, 50}, {20, 50}, {20, 100}}, std::nullopt, std::nullopt, {{0, 0}, {20, 0}, {20, 100}}},
      {"middle run longer than 32 stays", {{0, 0}, {0, 50}, {33, 50}, {33, 100}}, std::nullopt, std::nullopt,
       {{0, 0}, {0, 50}, {33, 50}, {33, 100}}},
      {"end side right needs a horizontal last run", {{0, 0}, {0, 50}, {20, 50}, {20, 100}}, std::nullopt,
       BindingSide::Right, {{0, 0}, {0, 100}, {20, 100}}},
      {"a U turn is no step", {{0, 0}, {0, 50}, {20, 50}, {20, 0}}, std::nullopt, std::nullopt,
       {{0, 0}, {0, 50}, {20, 50}, {20, 0}}},
      {"sides on both ends that no corner satisfies", {{0, 0}, {0, 50}, {20, 50}, {20, 100}}, BindingSide::Right,
       BindingSide::Right, {{0, 0}, {0, 50}, {20, 50}, {20, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutePath path = c.path;
    remove_end_jogs(path, c.start, c.end, {});
    expect_route(path, c.expected);
  }
}

TEST(RemoveEndJogs, KeepsTheStepWhenStraighteningHitsMoreRectangles) {
  RoutePath path{{0, 0}, {0, 50}, {20, 50}, {20, 100}};
  // One across each straightened path, clear of the step itself.
  const core::Rect obstacles[] = {{5, -10, 15, 10}, {-10, 60, 10, 80}};
  remove_end_jogs(path, std::nullopt, std::nullopt, obstacles);
  expect_route(path, {{0, 0}, {0, 50}, {20, 50}, {20, 100}});
}

TEST(CountRectHits, CountsRectanglesCrossedByARun) {
  const core::Rect near{10, -10, 30, 10};
  const core::Rect far{500, 500, 600, 600};
  const core::Rect both[] = {near, far};
  EXPECT_EQ(count_rect_hits(RoutePath{{0, 0}, {40, 0}}, both), 1u);
  // The run ends just inside the rectangle's edge: touched, not crossed.
  EXPECT_EQ(count_rect_hits(RoutePath{{0, 0}, {10.5f, 0}}, both), 0u);
  // Crossed by two runs, counted once.
  EXPECT_EQ(count_rect_hits(RoutePath{{0, 0}, {40, 0}, {40, 5}, {0, 5}}, both), 1u);
  EXPECT_EQ(count_rect_hits(RoutePath{}, both), 0u);
  EXPECT_EQ(count_rect_hits(RoutePath{{20, 0}}, both), 0u);
}

TEST(RectsOverlap, TouchingCounts) {
  EXPECT_TRUE(line::rects_overlap({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_TRUE(line::rects_overlap({0, 0, 10, 10}, {5, 5, 6, 6}));
  EXPECT_FALSE(line::rects_overlap({0, 0, 10, 10}, {10.1f, 0, 20, 10}));
  EXPECT_FALSE(line::rects_overlap({0, 0, 10, 10}, {0, -5, 10, -0.1f}));
}

TEST(FinishElbowRoute, TakesTheSymmetricPathWhenItIsNoWorse) {
  // A detour below the targets: the symmetric path has fewer bends and is shorter.
  const RoutePath detour{{0, 0}, {60, 0}, {60, -50}, {140, -50}, {140, 100}, {200, 100}};
  RoutePath path = detour;
  finish_elbow_route(path, BindingSide::Right, at_origin(), BindingSide::Left, at_origin(), {});
  expect_route(path, {{0, 0}, {100, 0}, {100, 100}, {200, 100}});

  // The same with a rectangle on the symmetric path's middle run: the detour stays.
  const core::Rect obstacles[] = {{90, 20, 110, 80}};
  path = detour;
  finish_elbow_route(path, BindingSide::Right, at_origin(), BindingSide::Left, at_origin(), obstacles);
  expect_route(path, detour);
}

TEST(FinishElbowRoute, WithoutFacingSidesTidiesThePath) {
  RoutePath path{{0, 0}, {50, 30}, {100, 40}};
  finish_elbow_route(path, BindingSide::Right, at_origin(), BindingSide::Bottom, at_origin(), {});
  // Stubs out of both sides, then the step next to the start straightened.
  expect_route(path, {{0, 0}, {100, 0}, {100, 40}});
}

TEST(InsertRouteCorners, SplitsSlantedRuns) {
  RoutePath path{{0, 0}, {10, 20}, {10, 40}, {30, 60}};
  insert_route_corners(path);
  expect_route(path, {{0, 0}, {10, 0}, {10, 20}, {10, 40}, {30, 40}, {30, 60}});
}

TEST(DropCollinearPoints, RemovesPointsOnStraightRuns) {
  RoutePath path{{0, 0}, {50, 0.5f}, {100, 0}, {100, 50}, {100.5f, 80}, {100, 100}};
  drop_collinear_points(path);
  expect_route(path, {{0, 0}, {100, 0}, {100, 100}});
}

TEST(AttachRouteEnds, AddsMissingEndsAndTidies) {
  RoutePath path{{0, 50}, {100, 50}};
  attach_route_ends(path, Vec2{0, 0}, Vec2{100.3f, 50.2f}, std::nullopt, std::nullopt);
  expect_route(path, {{0, 0}, {0, 50}, {100, 50}});

  RoutePath empty;
  attach_route_ends(empty, Vec2{1, 2}, Vec2{1, 2}, std::nullopt, std::nullopt);
  expect_route(empty, {{1, 2}});
}

}  // namespace
}  // namespace quillmere::plugins::line
