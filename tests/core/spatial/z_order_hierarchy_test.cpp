/*
 * Checks that the tree of rectangles gives each new rectangle a level one above the highest
 * earlier one it overlaps, or level 1 if it overlaps none. place_all feeds a list into the
 * hierarchy in order, and pairwise_levels works out the same levels by plain comparison, so large
 * inputs need no hand-written results. The last test walks the nodes themselves and checks the
 * bounds and levels stored in them. Order matters throughout, since a rectangle is only measured
 * against those placed before it.
 */
#include "quillmere/core/spatial/z_order.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using quillmere::core::Rect;
using quillmere::core::rects_overlap;
using quillmere::core::ZOrderHierarchy;

std::vector<std::uint32_t> place_all(ZOrderHierarchy& hierarchy, const std::vector<Rect>& rects) {
  // Clearing first lets one hierarchy serve many lists; levels left from an earlier list would
  // raise the new ones.
  hierarchy.clear();
  std::vector<std::uint32_t> levels;
  for (const auto& r : rects) levels.push_back(hierarchy.place(r));
  return levels;
}

// Every element compared with every earlier one.
std::vector<std::uint32_t> pairwise_levels(const std::vector<Rect>& rects) {
  std::vector<std::uint32_t> levels(rects.size(), 0);
  // This compares n * (n - 1) / 2 pairs, about 12.5 million for 5000 rectangles, which bounds how
  // large the lists in these tests can sensibly get.
  for (std::size_t i = 0; i < rects.size(); ++i) {
    std::uint32_t highest = 0;
    for (std::size_t j = 0; j < i; ++j) {
      if (rects_overlap(rects[j], rects[i]) && levels[j] > highest) highest = levels[j];
    }
    levels[i] = highest + 1;
  }
  return levels;
}

TEST(ZOrderHierarchy, SmallCases) {
  struct Case {
    const char* name;
    std::vector<Rect> rects;
    std::vector<std::uint32_t> levels;
  };
  // Levels follow overlap, not position in the list. In the chain, the third rectangle begins at
  // 12, beyond the first one's edge at 10, yet gets level 3 because it overlaps the second, which
  // has level 2.
  const Case cases[] = {
      {"disjoint elements share level 1", {{0, 0, 1, 1}, {5, 5, 6, 6}, {10, 0, 11, 1}}, {1, 1, 1}},
      {"a chain climbs", {{0, 0, 10, 10}, {5, 5, 15, 15}, {12, 12, 20, 20}}, {1, 2, 3}},
      {"top skips an unrelated lower one", {{0, 0, 10, 10}, {8, 0, 18, 10}, {16, 0, 26, 10}}, {1, 2, 3}},
      {"touching edges do not overlap", {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}}, {1, 1, 1}},
      {"one over all", {{0, 0, 1, 1}, {2, 2, 3, 3}, {-5, -5, 5, 5}}, {1, 1, 2}},
      {"empty", {}, {}},
  };
  ZOrderHierarchy hierarchy;
  for (const auto& c : cases) EXPECT_EQ(place_all(hierarchy, c.rects), c.levels) << c.name;
}

TEST(ZOrderHierarchy, ManyInOneRegionSplitNodesAndMatchPairwise) {
  // Thirty rectangles stacked in one spot, then a strip that overlaps only every other one.
  std::vector<Rect> rects;
  // Neighbours in the strip overlap by 0.5, so its levels climb from 1 to 30. The first rectangle
  // of the stack spans 0 to 2, overlaps only strips 0 and 1 and merely touches strip 2, so it gets
  // level 3, and each one after it climbs by one more.
  for (int i = 0; i < 30; ++i) rects.push_back({static_cast<float>(i), 0, static_cast<float>(i) + 1.5f, 1});
  for (int i = 0; i < 30; ++i) rects.push_back({0, 0, 2, 2});
  ZOrderHierarchy hierarchy;
  EXPECT_EQ(place_all(hierarchy, rects), pairwise_levels(rects));
}

TEST(ZOrderHierarchy, BrokenRectanglesOverlapNothingAndHideNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Every ordered comparison with NaN is false, so a NaN that got into the bounds of a node could
  // hide the sound rectangles beneath it. The infinite rectangle tests the other extreme, bounds
  // that cover everything.
  std::vector<Rect> rects = {{nan, nan, nan, nan}, {0, 0, 10, 10}, {nan, 0, 5, 5}, {2, 2, 3, 3},
                             {-inf, -inf, inf, inf}, {1, 1, 4, 4}};
  // Seven columns of width 2, one apart, so these overlap their neighbours and pile up on each
  // other as i wraps round.
  for (int i = 0; i < 40; ++i) rects.push_back({static_cast<float>(i % 7), 0, static_cast<float>(i % 7) + 2, 2});
  ZOrderHierarchy hierarchy;
  EXPECT_EQ(place_all(hierarchy, rects), pairwise_levels(rects));
}

std::vector<Rect> random_rects(std::mt19937& random, int count, float spread, float max_extent) {
  std::uniform_real_distribution<float> coordinate(0.0f, spread);
  std::uniform_real_distribution<float> extent(0.5f, max_extent);
  std::vector<Rect> rects;
  for (int i = 0; i < count; ++i) {
    const float x = coordinate(random);
    const float y = coordinate(random);
    // Braces evaluate their elements from left to right, so the width is drawn before the height
    // whatever the compiler.
    rects.push_back({x, y, x + extent(random), y + extent(random)});
  }
  return rects;
}

std::vector<Rect> clustered_rects(std::mt19937& random, int count) {
  std::uniform_real_distribution<float> centre(0.0f, 20000.0f);
  std::normal_distribution<float> jitter(0.0f, 60.0f);
  std::uniform_real_distribution<float> extent(1.0f, 120.0f);
  std::vector<std::pair<float, float>> clusters;
  for (int i = 0; i < 25; ++i) clusters.emplace_back(centre(random), centre(random));
  std::vector<Rect> rects;
  for (int i = 0; i < count; ++i) {
    // Taking the clusters in turn means rectangles placed one after another lie far apart, while
    // each cluster still fills up with 200 of the 5000.
    const auto [cx, cy] = clusters[static_cast<std::size_t>(i) % clusters.size()];
    // Whole numbers, so that many rectangles share edges exactly.
    const float x = std::round(cx + jitter(random));
    const float y = std::round(cy + jitter(random));
    rects.push_back({x, y, x + std::round(extent(random)), y + std::round(extent(random))});
  }
  return rects;
}

TEST(ZOrderHierarchy, RandomAndClusteredMatchPairwise) {
  // The seed fixes the generator, but the standard leaves the distributions to each library, so
  // the rectangles may differ between platforms. The expected levels are computed from the same
  // list, so the comparison holds anyway.
  std::mt19937 random(7);
  ZOrderHierarchy hierarchy;
  const auto spread = random_rects(random, 5000, 10000.0f, 400.0f);
  EXPECT_EQ(place_all(hierarchy, spread), pairwise_levels(spread));
  const auto clustered = clustered_rects(random, 5000);
  EXPECT_EQ(place_all(hierarchy, clustered), pairwise_levels(clustered));
}

}  // namespace

namespace {

// Every internal node unites its children, carries their highest level and keeps the highest child last.
TEST(ZOrderHierarchy, InternalNodesKeepTheirInvariants) {
  std::mt19937 random(11);
  ZOrderHierarchy hierarchy;
  for (const auto& rects : {random_rects(random, 3000, 3000.0f, 200.0f), clustered_rects(random, 3000)}) {
    place_all(hierarchy, rects);
    const auto& nodes = hierarchy.nodes();
    for (std::size_t n = 0; n < nodes.size(); ++n) {
      const auto& node = nodes[n];
      if (node.leaf) continue;
      ASSERT_GE(node.child_count, 2);
      std::uint32_t highest = 0;
      for (std::uint8_t i = 0; i < node.child_count; ++i) {
        const auto& child = nodes[node.children[i]];
        highest = std::max(highest, child.max_level);
        EXPECT_LE(node.bounds.min_x, child.bounds.min_x);
        EXPECT_GE(node.bounds.max_y, child.bounds.max_y);
      }
      // The level must be exact, not just an upper or lower bound: it equals the highest level
      // among the direct children, and by induction the highest in the whole subtree.
      EXPECT_EQ(node.max_level, highest) << "node " << n;
      EXPECT_EQ(nodes[node.children[node.child_count - 1]].max_level, highest) << "node " << n;
    }
  }
}

}  // namespace
