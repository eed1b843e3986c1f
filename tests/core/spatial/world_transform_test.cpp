#include "quillmere/core/spatial/world_transform.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace {

using namespace quillmere::core;

Transform placed(float x, float y, float scale = 1, float rotation = 0) {
  Transform t;
  t.position = Vec2{x, y};
  t.scale = Vec2{scale, scale};
  t.rotation = rotation;
  return t;
}

// A chain of `depth` entities, each one unit right of its parent; the last one spawned is the deepest.
std::vector<Entity> chain_of(WorldContext& world, int depth) {
  std::vector<Entity> chain;
  chain.reserve(depth);
  for (int level = 0; level < depth; ++level) {
    const Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, placed(1, 0)));
    if (!chain.empty()) { EXPECT_TRUE(world.insert_component(entity, Parent{chain.back()})); }
    chain.push_back(entity);
  }
  return chain;
}

// One call on a chain of 100,000 received parents: with a scan of the chain per step this is 5 * 10^9 steps.
TEST(WorldTransformChain, OneCallOnAVeryDeepChainIsLinear) {
  WorldContext world;
  const auto chain = chain_of(world, 100'000);
  EXPECT_EQ(resolve_world_transform(world, chain.back())->position, (Vec2{100'000, 0}));
  // Closing the chain into one cycle of the same length: the walk still stops, at the entity below the start.
  ASSERT_TRUE(world.insert_component(chain.front(), Parent{chain.back()}));
  EXPECT_EQ(resolve_world_transform(world, chain.back())->position, (Vec2{100'000, 0}));
}

// Resolving every entity of a deep chain reuses the parents' results: per call this would be 10^8 / 2 steps.
TEST(WorldTransformChain, ResolvingEveryEntityOfADeepChainIsLinear) {
  WorldContext world;
  const auto chain = chain_of(world, 10'000);
  WorldTransformResolver resolver(world);
  for (std::size_t level = 0; level < chain.size(); ++level) {
    ASSERT_EQ(resolver.resolve(chain[level])->position, (Vec2{static_cast<float>(level + 1), 0})) << level;
  }
}

// A world with every shape of parent chain: a rooted tree with scale and rotation, a parent without a
// transform, an entity without one, a self-parent, a two-cycle, a longer cycle with a tail hanging below it
// and a chain leading into the tail. The resolver must give what one call gives, in any order of asking.
TEST(WorldTransformResolver, AgreesWithSingleCallsOnEveryShape) {
  WorldContext world;
  std::vector<Entity> all;
  const auto add = [&](std::optional<Transform> transform, std::optional<int> parent_of) {
    const Entity entity = world.spawn();
    if (transform) { EXPECT_TRUE(world.insert_component(entity, *transform)); }
    EXPECT_TRUE(world.insert_component(entity, BoundingBox{{0, 0}, {4, 2}}));
    all.push_back(entity);
    if (parent_of) { EXPECT_TRUE(world.insert_component(entity, Parent{all[*parent_of]})); }
    return static_cast<int>(all.size() - 1);
  };
  const int root = add(placed(10, 20, 2, 0.5f), std::nullopt);
  const int mid = add(placed(3, 1, 0.5f, -0.25f), root);
  add(placed(1, 1, 3, 1.0f), mid);
  const int bare = add(std::nullopt, std::nullopt);
  add(placed(7, 7), bare);
  const int self = add(placed(5, 6), std::nullopt);
  EXPECT_TRUE(world.insert_component(all[self], Parent{all[self]}));
  const int a = add(placed(1, 0, 1, 0.1f), std::nullopt);
  const int b = add(placed(2, 0, 2), a);
  EXPECT_TRUE(world.insert_component(all[a], Parent{all[b]}));
  // c0 -> c1 -> c2 -> c3 -> c1: a cycle of three above c0, and a tail t0 -> t1 -> c0.
  const int c1 = add(placed(1, 2, 1, 0.3f), std::nullopt);
  const int c2 = add(placed(2, 1, 2), c1);
  const int c3 = add(placed(0, 3, 0.5f, 0.7f), c2);
  EXPECT_TRUE(world.insert_component(all[c1], Parent{all[c3]}));
  const int c0 = add(placed(4, 4), c1);
  const int t1 = add(placed(1, 1, 1.5f), c0);
  add(placed(2, 2), t1);

  std::vector<std::optional<Transform>> expected;
  for (const Entity entity : all) expected.push_back(resolve_world_transform(world, entity));

  std::vector<std::vector<std::size_t>> orders(3);
  for (std::size_t i = 0; i < all.size(); ++i) orders[0].push_back(i);
  orders[1].assign(orders[0].rbegin(), orders[0].rend());
  for (std::size_t i = 0; i < all.size(); ++i) orders[2].push_back((i * 5) % all.size());
  for (std::size_t order = 0; order < orders.size(); ++order) {
    WorldTransformResolver resolver(world);
    for (const std::size_t i : orders[order]) {
      EXPECT_EQ(resolver.resolve(all[i]), expected[i]) << "order " << order << ", entity " << i;
    }
    // Asked again, the kept results are the same.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(resolver.resolve(all[i]), expected[i]) << i;
  }
}

}  // namespace

namespace {

TEST(ElementOutline, ScalesTheBoxAboutItsCentreMovesItAndKeepsTheTurnAndTheCornerRoles) {
  struct Case {
    const char* name;
    Transform transform;
    BoundingBox bounds;
    OrientedRect outline;
    Vec2 center;
  };
  Transform mirrored;
  mirrored.position = Vec2{10, 0};
  mirrored.scale = Vec2{-1, 2};
  mirrored.rotation = 0.5f;
  const Case cases[] = {
      {"unscaled, only moved", placed(3, 4), {{0, 0}, {10, 20}}, {{3, 4, 13, 24}, 0.0f}, {8, 14}},
      {"doubled about the box centre, turned", placed(0, 0, 2, 1.0f), {{2, 2}, {6, 4}}, {{0, 1, 8, 5}, 1.0f}, {4, 3}},
      {"a mirrored axis puts min above max", mirrored, {{0, 0}, {4, 2}}, {{14, -1, 10, 3}, 0.5f}, {12, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(element_outline(c.transform, c.bounds), c.outline) << c.name;
    EXPECT_EQ(element_center(c.transform, c.bounds), c.center) << c.name;
  }
}

}  // namespace
