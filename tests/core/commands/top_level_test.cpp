/*
 * Checks which elements count as top level and unlocked: a `GroupMember`, a `Parent` or a `Locked`
 * component rules an element out by itself.
 */
#include "quillmere/core/commands/top_level.hpp"

#include <gtest/gtest.h>

#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace {

using namespace quillmere::core;

TEST(IsTopLevelUnlocked, GroupedChildAndLockedElementsAreNot) {
  WorldContext world;
  const Entity frame = world.spawn();
  const Entity group = world.spawn();
  const Entity free = world.spawn();
  const Entity grouped = world.spawn();
  const Entity child = world.spawn();
  const Entity locked = world.spawn();
  ASSERT_TRUE(world.insert_component(grouped, GroupMember{group}));
  ASSERT_TRUE(world.insert_component(child, Parent{frame}));
  ASSERT_TRUE(world.insert_component(locked, Locked{}));

  EXPECT_TRUE(is_top_level_unlocked(world, free));
  // `frame` is the parent of `child`, but having children does not count against it; a `Parent`
  // component on the element itself would.
  EXPECT_TRUE(is_top_level_unlocked(world, frame));
  EXPECT_FALSE(is_top_level_unlocked(world, grouped));
  EXPECT_FALSE(is_top_level_unlocked(world, child));
  EXPECT_FALSE(is_top_level_unlocked(world, locked));
}

}  // namespace
