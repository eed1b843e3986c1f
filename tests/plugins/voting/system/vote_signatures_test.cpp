/*
 * Checks the number rounding and the hashes that tell whether a vote's badges have to be rebuilt
 * or moved. Floats are first reduced to whole steps by `quantize` or `quarter_units`, so that
 * changes below a step leave a hash alone. The layout hashes take in positions and zoom, the
 * structure hashes the state of the vote and its candidates.
 */
#include "system/vote_signatures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quillmere::plugins::voting {
namespace {

TEST(VoteSignatures, QuantizeRoundsHalvesAwayFromZeroAndSaturates) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    double value;
    std::int64_t expected;
  };
  // 9223372036854775808.0 is 2^63, one above the largest value, so it saturates; −2^63 is exactly
  // the smallest value. Converting an out-of-range double or a NaN directly to an integer is
  // undefined in C++, so these cases need handling before the cast.
  const std::vector<Case> cases = {
      {2.5, 3},   {-2.5, -3},   {2.4999, 2},  {0.5, 1},   {-0.5, -1},  {400.4, 400},
      {std::nan(""), 0},        {1e300, max}, {-1e300, min},           {INFINITY, max},
      {-INFINITY, min},         {9223372036854775808.0, max},          {-9223372036854775808.0, min},
  };
  for (const Case& c : cases) EXPECT_EQ(quantize(c.value), c.expected) << c.value;
}

TEST(VoteSignatures, LayoutHashSeesQuarterUnits) {
  const core::Entity entity{5, 1};
  const auto at = [&](core::Entity candidate, float x, float y) {
    return anchor_layout_hash(candidate, quarter_units(x), quarter_units(y));
  };
  // In quarters, 100.1 is 400.4 and rounds to 400, the same as 100.0; 100.2 is 400.8 and rounds to
  // 401.
  EXPECT_EQ(at(entity, 100.0f, 40.0f), at(entity, 100.1f, 40.0f));
  EXPECT_NE(at(entity, 100.0f, 40.0f), at(entity, 100.2f, 40.0f));
  EXPECT_NE(at(entity, 100.0f, 40.0f), at(entity, 40.0f, 100.0f));
  EXPECT_NE(at(entity, 100.0f, 40.0f), at(core::Entity{5, 2}, 100.0f, 40.0f));
  EXPECT_EQ(quarter_units(-0.125f), -1) << "halves away from zero";
}

TEST(VoteSignatures, TheZoomCountsToOneTwoHundredth) {
  // In steps of 1/200, 1.002 is 200.4 and stays at 200, while 1.004 is 200.8 and becomes 201.
  EXPECT_EQ(layout_signature_of(7, 1.0f), layout_signature_of(7, 1.002f));
  EXPECT_NE(layout_signature_of(7, 1.0f), layout_signature_of(7, 1.004f));
}

TEST(VoteSignatures, StructureSeesEveryFrameValue) {
  // Each variant below differs from this base in one argument, so an argument left out of the hash
  // fails its own line.
  const std::uint64_t base = structure_signature_of(9, true, false, 0);
  EXPECT_NE(base, structure_signature_of(9, false, false, 0));
  EXPECT_NE(base, structure_signature_of(9, true, true, 0));
  EXPECT_NE(base, structure_signature_of(9, true, false, 1));
  EXPECT_NE(base, structure_signature_of(10, true, false, 0));
  EXPECT_NE(anchor_structure_hash(core::Entity{5, 1}, 0), anchor_structure_hash(core::Entity{5, 1}, 1));
}

}  // namespace
}  // namespace quillmere::plugins::voting
