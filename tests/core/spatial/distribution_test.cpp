/*
 * Tests spacing boxes along one axis so that the gaps between neighbours are equal within a span.
 * Boxes are ordered by centre, laid out from the span's start and reported as moves rather than
 * new positions. Negligible moves are left out, so an expected list holds just the boxes that
 * shift. The single-box case matters because the gap is a division by the number of boxes less
 * one.
 */
#include "quillmere/core/spatial/distribution.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using quillmere::core::distribute_offsets;
using quillmere::core::DistributionItem;
using quillmere::core::Entity;
using quillmere::core::MoveOffset;
using quillmere::core::push_move_offset;
using quillmere::core::Rect;

Entity spread_entity(std::uint32_t index) { return Entity::from_parts(index, 1); }

TEST(DistributeOffsets, SpreadsThreeBoxesWithEqualGaps) {
  const std::vector<DistributionItem> items = {
      {spread_entity(3), {50, 0, 60, 5}},
      {spread_entity(1), {0, 0, 10, 5}},
      {spread_entity(2), {12, 0, 20, 5}},
  };
  // Sizes 10 + 8 + 10 = 28 over a span of 60: gap 16, so the middle box moves from 12 to 26.
  EXPECT_EQ(distribute_offsets(items, {0, 0, 60, 5}, true), (std::vector{MoveOffset{spread_entity(2), 14, 0}}));
}

TEST(DistributeOffsets, VerticalAxisMovesAlongY) {
  const std::vector<DistributionItem> items = {
      {spread_entity(1), {0, 0, 5, 10}},
      {spread_entity(2), {100, 12, 105, 20}},
      {spread_entity(3), {-40, 50, -35, 60}},
  };
  // Sizes 10, 8 and 10 in a span of 60 leave gaps of 16, so y 12 becomes 26; the scattered x
  // values have no effect.
  EXPECT_EQ(distribute_offsets(items, {-40, 0, 105, 60}, false),
            (std::vector{MoveOffset{spread_entity(2), 0, 14}}));
}

TEST(DistributeOffsets, EqualCentresKeepTheirInputOrder) {
  // Both middle boxes are centred at 30; the first given is placed first.
  const std::vector<DistributionItem> items = {
      {spread_entity(1), {0, 0, 10, 1}},
      {spread_entity(7), {25, 0, 35, 1}},
      {spread_entity(4), {20, 0, 40, 1}},
      {spread_entity(9), {90, 0, 100, 1}},
  };
  // Sizes 10 + 10 + 20 + 10 = 50 over 100: gap 50 / 3.
  const float gap = 50.0f / 3.0f;
  const auto offsets = distribute_offsets(items, {0, 0, 100, 1}, true);
  // The outer boxes keep their places, the last one up to a rounding error too small to be
  // reported.
  ASSERT_EQ(offsets.size(), 2u);
  EXPECT_EQ(offsets[0].entity, spread_entity(7));
  EXPECT_FLOAT_EQ(offsets[0].dx, 10 + gap - 25);
  EXPECT_EQ(offsets[1].entity, spread_entity(4));
  EXPECT_FLOAT_EQ(offsets[1].dx, 10 + gap + 10 + gap - 20);
}

TEST(DistributeOffsets, SingleBoxStaysFinite) {
  const std::vector<DistributionItem> one = {{spread_entity(1), {5, 5, 15, 15}}};
  EXPECT_TRUE(distribute_offsets(one, {5, 5, 15, 15}, true).empty());
  // A wider span only aligns the box with the span's start; no NaN or infinite move appears.
  const auto moved = distribute_offsets(one, {0, 0, 100, 100}, false);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0], (MoveOffset{spread_entity(1), 0, -5}));
  EXPECT_TRUE(distribute_offsets({}, {0, 0, 1, 1}, true).empty());
}

TEST(DistributeOffsets, NanCentresStillFinish) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<DistributionItem> items;
  for (std::uint32_t i = 0; i < 40; ++i) {
    const float x = static_cast<float>((i * 37) % 101);
    items.push_back({spread_entity(i), i % 3 == 0 ? Rect{nan, 0, x, 1} : Rect{x, 0, x + 2, 1}});
  }
  // NaN centres have no consistent order, so the test asks just that the call returns and reports
  // no more moves than there are boxes.
  const auto offsets = distribute_offsets(items, {0, 0, 200, 1}, true);
  EXPECT_LE(offsets.size(), items.size());
}

TEST(PushMoveOffset, LeavesOutNegligibleMoves) {
  struct Case {
    const char* name;
    float dx, dy;
    bool recorded;
  };
  // The limit applies to dx² + dy² and must be exceeded: 0.01² = 0.0001 is left out, 0.02² =
  // 0.0004 is recorded, and squaring removes the sign.
  const Case cases[] = {
      {"well below the limit", 0.005f, 0.005f, false},
      {"square equal to the limit", 0.01f, 0.0f, false},
      {"above the limit", 0.02f, 0.0f, true},
      {"negative above the limit", 0.0f, -0.02f, true},
      {"zero", 0.0f, 0.0f, false},
  };
  for (const auto& c : cases) {
    std::vector<MoveOffset> offsets;
    push_move_offset(offsets, spread_entity(1), c.dx, c.dy);
    EXPECT_EQ(offsets.size(), c.recorded ? 1u : 0u) << c.name;
  }
}

}  // namespace
