/*
 * Exercises how a board link is turned into an entity and how the resulting source and target
 * pairs are kept. `resolve_board_link_target` reads a `BoardLinkContext` resource, so a test
 * inserts it before expecting a match. `EntityLinkIndex` holds two maps that must agree, `links`
 * by source and `targets` by target. `sync_entity_link` refreshes one source in that index, and
 * `rebuild_entity_link_index` fills it from the `EntityLink` components in the world.
 */
#include <gtest/gtest.h>

#include "quillmere/core/commands/entity_links.hpp"
#include "quillmere/core/components/core_components.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace {

using quillmere::core::Entity;
using quillmere::core::WorldContext;
namespace core = quillmere::core;

TEST(ResolveBoardLink, FollowsTheBoardPathAndTheFirstQueryKey) {
  WorldContext world;
  world.insert_resource(core::BoardLinkContext{"https://o.example", "B"});
  // An id packs the generation above bit 32 and the index below it: 2^32 + 5 = 4294967301 is index
  // 5 of generation 1, the same handle as `target`.
  const std::string n = std::to_string((std::uint64_t{1} << 32) + 5);
  const std::optional<Entity> target = Entity::from_parts(5, 1);
  const struct {
    std::string url;
    std::optional<Entity> expected;
  } cases[] = {
      {"https://o.example/board/B?entity_id=" + n, target},
      {"/board/B?entity_id=" + n, target},
      {"/board/C?entity_id=" + n, std::nullopt},
      {"/board/B?view=1&entity_id=" + n, std::nullopt},
      {"/board/B?flag&entity_id=" + n, target},
      {"/board/B?entity_id=5", std::nullopt},
      {"/board/B?entity_id=-" + n, std::nullopt},
      {"/board/B?entity_id=", std::nullopt},
      {"/board/B?entity_id=+", std::nullopt},
      {"/board/B?entity_id=99999999999999999999", std::nullopt},
      {"/board/B?entity_id=12x", std::nullopt},
      {"/board/B", std::nullopt},
      {"/board/B?entity_id=+" + n, target},
      {"https://other/board/B?entity_id=" + n, std::nullopt},
      {"/board/Bx?entity_id=" + n, std::nullopt},
  };
  // `flag` has no `=` and is passed over, while `view=1` is a full pair and ends the search. A
  // plain 5 fails because its generation would be 0, and the row of nines does not fit in 64 bits.
  // `Bx` shows that the board must match whole, not as a prefix.
  for (const auto& c : cases) EXPECT_EQ(core::resolve_board_link_target(world, c.url), c.expected) << c.url;
}

TEST(ResolveBoardLink, NeedsAContextWithOriginAndBoard) {
  WorldContext world;
  const std::string url = "/board/B?entity_id=4294967301";
  EXPECT_FALSE(core::resolve_board_link_target(world, url));
  // A context that exists but names no board resolves nothing either.
  world.insert_resource(core::BoardLinkContext{"https://o", ""});
  EXPECT_FALSE(core::resolve_board_link_target(world, url));
}

TEST(EntityLinkIndex, RelinkingMovesTheSourceAndDropsEmptyTargets) {
  core::EntityLinkIndex index;
  const Entity source = Entity::from_parts(1, 1);
  const Entity first = Entity::from_parts(2, 1);
  const Entity second = Entity::from_parts(3, 1);
  index.set_link(source, first);
  // Linking the same source again has to take it out of the old target's set, and as that set is
  // then empty, its key goes too.
  index.set_link(source, second);
  EXPECT_FALSE(index.targets.contains(first));
  EXPECT_TRUE(index.targets.at(second).contains(source));
  EXPECT_EQ(index.links.at(source), second);
  index.remove_source(source);
  EXPECT_TRUE(index.targets.empty());
  EXPECT_TRUE(index.links.empty());
}

TEST(SyncEntityLink, CreatesTheIndexAndRemovesStaleEntries) {
  WorldContext world;
  world.insert_resource(core::BoardLinkContext{"https://o", "B"});
  const Entity source = world.spawn();
  // There is no link component yet, but the call still creates the index.
  core::sync_entity_link(world, source);
  ASSERT_TRUE(world.has_resource<core::EntityLinkIndex>());
  EXPECT_TRUE(world.resource<core::EntityLinkIndex>()->links.empty());

  world.insert_component(source, core::EntityLink{"/board/B?entity_id=4294967301", std::nullopt, false});
  core::sync_entity_link(world, source);
  EXPECT_EQ(world.resource<core::EntityLinkIndex>()->links.at(source), Entity::from_parts(5, 1));

  world.remove_component<core::EntityLink>(source);
  // With no component left on the source, syncing it again has to drop its old entry.
  core::sync_entity_link(world, source);
  EXPECT_TRUE(world.resource<core::EntityLinkIndex>()->links.empty());
}

TEST(RebuildEntityLinkIndex, IndexesEveryResolvingLink) {
  WorldContext world;
  const Entity inside = world.spawn();
  const Entity outside = world.spawn();
  world.insert_component(inside, core::EntityLink{"/board/B?entity_id=4294967301", std::nullopt, false});
  world.insert_component(outside, core::EntityLink{"https://elsewhere", std::nullopt, false});
  // The context comes in as an argument here, not as a resource inserted by the test. `outside`
  // points at another origin and gets no entry.
  core::rebuild_entity_link_index(world, core::BoardLinkContext{"https://o", "B"});
  const auto& index = *world.resource<core::EntityLinkIndex>();
  EXPECT_EQ(index.links.size(), 1u);
  EXPECT_EQ(index.links.at(inside), Entity::from_parts(5, 1));
}

}  // namespace
