#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/plugins/overlay/render/laser_beams.hpp"

namespace quillmere::plugins::overlay {
namespace {

constexpr double now = 10'000.0;

core::LaserTrails one_trail(std::vector<core::LaserPoint> points, std::array<float, 3> colour = {1, 0, 0}) {
  core::LaserTrails trails;
  trails.trails["local"] = core::LaserTrail{colour, std::move(points)};
  return trails;
}

TEST(LaserBeams, NoResourceOrNoTrailIsEmptyAndNotLive) {
  const auto none = build_laser_beams(nullptr, now, 1.0f);
  EXPECT_TRUE(none.vertices.empty());
  EXPECT_TRUE(none.head_dots.empty());
  EXPECT_FALSE(none.live);
  const core::LaserTrails empty;
  EXPECT_FALSE(build_laser_beams(&empty, now, 1.0f).live);
}

TEST(LaserBeams, ExpiredTrailGivesNothing) {
  const auto trails = one_trail({{0, 0, now - 2500}, {10, 0, now - 2000}});
  const auto beams = build_laser_beams(&trails, now, 1.0f);
  EXPECT_FALSE(beams.live);
  EXPECT_TRUE(beams.vertices.empty());
  EXPECT_TRUE(beams.head_dots.empty());
}

TEST(LaserBeams, HeadDotAlphaFadesOverTheLastSixHundredMilliseconds) {
  struct Case {
    double age;
    bool dot;
    float alpha;
  };
  for (const Case c : {Case{0, true, 1.0f}, Case{1400, true, 1.0f}, Case{1850, true, 0.25f}, Case{1998, false, 0}}) {
    const auto trails = one_trail({{5, 6, now - c.age}}, {0.2f, 0.4f, 0.6f});
    const auto beams = build_laser_beams(&trails, now, 1.0f);
    EXPECT_TRUE(beams.live) << "age " << c.age;
    ASSERT_EQ(beams.head_dots.size(), c.dot ? 1u : 0u) << "age " << c.age;
    if (!c.dot) continue;
    const auto& dot = beams.head_dots[0];
    EXPECT_NEAR(dot.color[3], c.alpha, 1e-5) << "age " << c.age;
    EXPECT_EQ(dot.center, (std::array<float, 2>{5, 6}));
    EXPECT_EQ(dot.color[0], 0.2f);
  }
}

TEST(LaserBeams, TwoPointRunIsOneStraightSegment) {
  const auto trails = one_trail({{0, 0, now - 100}, {10, 0, now - 50}});
  const auto beams = build_laser_beams(&trails, now, 1.0f);
  ASSERT_EQ(beams.vertices.size(), 18u);
  // Core quad: the oldest end is 0.15 px to each side, the newest 1.9 px; fringes one pixel further out.
  const auto& left_fringe_a = beams.vertices[0];
  const auto& core_a = beams.vertices[1];
  const auto& core_b = beams.vertices[2];
  EXPECT_NEAR(core_a.position[1], -0.15f, 1e-5);
  EXPECT_NEAR(core_b.position[1], -1.9f, 1e-5);
  EXPECT_NEAR(left_fringe_a.position[1], -1.15f, 1e-5);
  EXPECT_EQ(left_fringe_a.color, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_NEAR(core_a.color[3], 0.18f, 1e-5);  // oldest end: dim
  EXPECT_NEAR(core_b.color[3], 1.0f, 1e-5);   // newest end: full
  EXPECT_NEAR(core_b.color[0], 1.0f, 1e-5);   // premultiplied red
}

TEST(LaserBeams, EachResampledSegmentGivesEighteenVertices) {
  // Three points far apart survive thinning; each of their two segments becomes eight samples.
  const auto trails = one_trail({{0, 0, now - 300}, {50, 10, now - 200}, {100, 0, now - 100}});
  const auto beams = build_laser_beams(&trails, now, 1.0f);
  EXPECT_EQ(beams.vertices.size(), 2u * 8u * 18u);
  EXPECT_EQ(beams.vertices.size() % 18u, 0u);
}

TEST(LaserBeams, PauseSplitsTheBeam) {
  const auto joined = one_trail({{0, 0, now - 500}, {10, 0, now - 400}, {20, 0, now - 300}});
  const auto split = one_trail({{0, 0, now - 500}, {10, 0, now - 299}, {20, 0, now - 200}});
  EXPECT_EQ(build_laser_beams(&joined, now, 1.0f).vertices.size(), 2u * 8u * 18u);
  // A lone point, then a two-point run drawn as one straight segment.
  EXPECT_EQ(build_laser_beams(&split, now, 1.0f).vertices.size(), 18u);
}

// At zoom 0.5 three screen pixels are 6 world units: the 2-unit steps are dropped, the last point kept.
TEST(LaserBeams, ThinningDropsPointsCloserThanThreePixels) {
  const auto trails = one_trail({{0, 0, now - 300}, {2, 0, now - 250}, {4, 0, now - 200}, {7, 0, now - 150}});
  const auto at_half = build_laser_beams(&trails, now, 0.5f);
  EXPECT_EQ(at_half.vertices.size(), 18u);  // only the ends remain: no smoothing
  const auto at_one = build_laser_beams(&trails, now, 1.0f);
  EXPECT_EQ(at_one.vertices.size(), 2u * 8u * 18u);  // 0, 4 and 7 remain
}

TEST(LaserBeams, OldPointsAreDroppedFromTheFront) {
  const auto trails = one_trail({{0, 0, now - 3000}, {10, 0, now - 100}, {20, 0, now - 50}});
  const auto beams = build_laser_beams(&trails, now, 1.0f);
  EXPECT_TRUE(beams.live);
  ASSERT_EQ(beams.vertices.size(), 18u);
  EXPECT_NEAR(beams.vertices[1].position[0], 10.0f, 1e-5);
}

TEST(LaserBeams, WidthIsConstantOnScreen) {
  const auto trails = one_trail({{0, 0, now - 100}, {10, 0, now - 50}});
  const auto at_four = build_laser_beams(&trails, now, 4.0f);
  ASSERT_EQ(at_four.vertices.size(), 18u);
  EXPECT_NEAR(at_four.vertices[2].position[1] * 4.0f, -1.9f, 1e-5);
}

TEST(LaserBeams, EveryUsersBeamIsOneList) {
  core::LaserTrails trails;
  trails.trails["local"] = core::LaserTrail{{1, 0, 0}, {{0, 0, now - 100}, {10, 0, now - 50}}};
  trails.trails["other"] = core::LaserTrail{{0, 0, 1}, {{0, 5, now - 100}, {10, 5, now - 50}}};
  const auto beams = build_laser_beams(&trails, now, 1.0f);
  EXPECT_EQ(beams.vertices.size(), 36u);
  EXPECT_EQ(beams.head_dots.size(), 2u);
}

// A curving trail of 40 points 8 px apart, pausing once (so two strips), all younger than the lifetime.
core::LaserTrails curving_trail(float x0, std::array<float, 3> colour = {0.2f, 0.6f, 1.0f}) {
  std::vector<core::LaserPoint> points;
  for (int k = 0; k < 40; ++k) {
    const double pause = k >= 25 ? 300.0 : 0.0;
    points.push_back({x0 + 8.0f * k, 30.0f * std::sin(0.3f * k), now - 1500.0 + 20.0 * k + pause});
  }
  return one_trail(std::move(points), colour);
}

// Across each segment the strip is fringe, core, fringe; a segment starts on the vertices its predecessor
// ended on, so the strip has no seams or overlaps, and the fringes fade to transparent.
TEST(LaserBeams, SegmentsShareTheirEdgeVerticesAndFringesAreTransparent) {
  const auto trails = curving_trail(0);
  const auto beams = build_laser_beams(&trails, now, 1.0f);
  ASSERT_GT(beams.vertices.size(), 18u * 8u);
  ASSERT_EQ(beams.vertices.size() % 18u, 0u);
  const std::array<float, 4> clear{0, 0, 0, 0};
  std::size_t joins = 0;
  for (std::size_t s = 0; s < beams.vertices.size(); s += 18) {
    const LaserVertex* v = &beams.vertices[s];
    // The two triangles of each quad share its first and third corners.
    for (std::size_t q = 0; q < 18; q += 6) {
      EXPECT_EQ(v[q + 3], v[q]) << "segment " << s / 18;
      EXPECT_EQ(v[q + 4], v[q + 2]) << "segment " << s / 18;
    }
    for (const std::size_t fringe : {0u, 5u, 13u, 14u}) EXPECT_EQ(v[fringe].color, clear);
    EXPECT_GT(v[1].color[3], 0.0f);
    // The core's corners are the inner corners of the fringes.
    EXPECT_EQ(v[6], v[1]);
    EXPECT_EQ(v[11], v[2]);
    EXPECT_EQ(v[12], v[7]);
    EXPECT_EQ(v[17], v[8]);
    if (s + 18 >= beams.vertices.size()) break;
    const LaserVertex* next = v + 18;
    // Within a strip the next segment starts where this one ends; a new strip starts dim again.
    if (next[1].color[3] >= v[2].color[3] - 1e-6f) {
      EXPECT_EQ(next[0], v[5]);
      EXPECT_EQ(next[1], v[2]);
      EXPECT_EQ(next[7], v[8]);
      EXPECT_EQ(next[13], v[14]);
      ++joins;
    }
  }
  EXPECT_EQ(joins, beams.vertices.size() / 18 - 2);  // two strips: every segment but two ends joins on
}

// The list is reused from frame to frame without being cleared first: whatever the previous frame held,
// a frame gives exactly what a fresh build gives.
TEST(LaserBeams, ReusedBuffersGiveWhatAFreshBuildGives) {
  core::LaserTrails busy = curving_trail(0);
  busy.trails["other"] = curving_trail(500, {1, 0, 0}).trails["local"];
  const auto small = one_trail({{0, 0, now - 300}, {50, 10, now - 200}, {100, 0, now - 100}});
  LaserBeams reused;
  build_laser_beams_into(reused, &busy, now, 1.0f);
  ASSERT_EQ(reused.vertices, build_laser_beams(&busy, now, 1.0f).vertices);
  for (const float zoom : {1.0f, 0.5f, 2.0f}) {
    build_laser_beams_into(reused, &small, now, zoom);
    const auto fresh = build_laser_beams(&small, now, zoom);
    EXPECT_EQ(reused.vertices, fresh.vertices) << "zoom " << zoom;
    EXPECT_EQ(reused.head_dots.size(), fresh.head_dots.size());
    build_laser_beams_into(reused, &busy, now, zoom);
    EXPECT_EQ(reused.vertices, build_laser_beams(&busy, now, zoom).vertices) << "zoom " << zoom;
  }
  build_laser_beams_into(reused, nullptr, now, 1.0f);
  EXPECT_TRUE(reused.vertices.empty());
  EXPECT_TRUE(reused.head_dots.empty());
  EXPECT_FALSE(reused.live);
}

}  // namespace
}  // namespace quillmere::plugins::overlay
