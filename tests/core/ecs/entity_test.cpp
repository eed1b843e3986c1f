/*
 * Checks the text form of an entity, its rebuilding from a 64-bit value and its ordering.
 */
#include "quillmere/core/ecs/entity.hpp"

#include <gtest/gtest.h>

namespace {

using quillmere::core::Entity;
using quillmere::core::entity_from_bits_opt;

TEST(Entity, TextForm) { EXPECT_EQ(quillmere::core::to_string(Entity::from_parts(12, 1)), "Entity(12v1)"); }

TEST(Entity, FromBits) {
  struct Case {
    std::optional<std::uint64_t> bits;
    std::optional<Entity> expected;
  };
  // The high 32 bits are the generation and the low 32 the index: 8589934597 is 2 * 2^32 + 5,
  // hence 5v2. Values below 2^32 have generation 0 and yield no entity.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {0, std::nullopt},
      {4294967295ULL, std::nullopt},
      {4294967296ULL, Entity::from_parts(0, 1)},
      {8589934597ULL, Entity::from_parts(5, 2)},
      {~0ULL, Entity::from_parts(0xFFFFFFFFu, 0xFFFFFFFFu)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entity_from_bits_opt(c.bits), c.expected) << (c.bits ? *c.bits : 0);
  }
}

TEST(Entity, OrderedByGenerationThenIndex) {
  EXPECT_LT(Entity::from_parts(9, 1), Entity::from_parts(0, 2));
  EXPECT_LT(Entity::from_parts(1, 1), Entity::from_parts(2, 1));
}

}  // namespace
