/*
 * Checks that ensure_grid_entity puts one grid spawn at the front of a command list unless the
 * list, or the commands due to follow it, already spawns a grid. The new entity's identifier is
 * reserved from the world, again and again until no command names it. Tests foresee that
 * identifier with a second, fresh WorldContext as a probe: two fresh contexts reserve the same
 * identifiers in the same order. A caller may pass a flag saying whether the list has a grid,
 * which replaces the search of that list.
 */
#include "quillmere/scene/grid_entity.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "support/builtin_components.hpp"

namespace quillmere::scene {
namespace {

using nlohmann::json;

// The load order and the board's background are the built-in plug-ins' factories' answers.
using kavelo::test::builtin_components;

core::WorldCommand spawn(core::Entity entity, std::vector<json> components) {
  return core::WorldCommand::Spawn{entity, std::move(components)};
}

// The order of the components is part of the expectation, since JSON arrays are equal only element
// by element. Each inner list of name and value pairs becomes an object.
const json expected_grid_components = json::array(
    {{{"type", "grid"}}, {{"type", "bounds"}, {"size", {10000000, 10000000}}}, {{"type", "layer.back"}}});

TEST(EnsureGridEntity, EmptyListGetsExactlyOneGridSpawn) {
  core::WorldContext world;
  std::vector<core::WorldCommand> commands;
  ensure_grid_entity(commands, world, builtin_components());
  ASSERT_EQ(commands.size(), 1u);
  const auto& grid = std::get<core::WorldCommand::Spawn>(commands[0].kind);
  EXPECT_EQ(json(grid.components), expected_grid_components);
}

// The grid is the second component of the second spawn, so looking only at the first command or
// the first component would miss it.
TEST(EnsureGridEntity, ListWithGridIsLeftAlone) {
  core::WorldContext world;
  std::vector<core::WorldCommand> commands = {
      spawn(core::Entity::from_parts(1, 1), {{{"type", "shape"}}}),
      spawn(core::Entity::from_parts(2, 1), {{{"type", "transform"}}, {{"type", "grid"}}}),
  };
  const auto before = commands;
  ensure_grid_entity(commands, world, builtin_components());
  EXPECT_EQ(commands, before);
}

// A caller that knows the answer is taken at its word either way; nothing is read from the list.
TEST(EnsureGridEntity, KnownAnswerIsTrusted) {
  core::WorldContext world;
  std::vector<core::WorldCommand> commands = {spawn(core::Entity::from_parts(1, 1), {{{"type", "shape"}}})};
  const auto before = commands;
  // The flag contradicts the list on purpose: there is no grid in it, yet true prevents the spawn.
  ensure_grid_entity(commands, world, builtin_components(), true);
  EXPECT_EQ(commands, before);
  ensure_grid_entity(commands, world, builtin_components(), false);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(json(std::get<core::WorldCommand::Spawn>(commands[0].kind).components), expected_grid_components);
}

TEST(EnsureGridEntity, GridGoesFirstUnderAnEntityNoCommandNames) {
  core::WorldContext world;
  // The first reserved identifier is named by a command already, so the rule must ask again.
  core::WorldContext probe;
  const core::Entity first_reserved = probe.reserve_entity_id();
  const core::Entity second_reserved = probe.reserve_entity_id();
  std::vector<core::WorldCommand> commands = {
      spawn(core::Entity::from_parts(1, 1), {{{"type", "shape"}}}),
      core::WorldCommand::Despawn{first_reserved},
  };
  ensure_grid_entity(commands, world, builtin_components());
  ASSERT_EQ(commands.size(), 3u);
  const auto& grid = std::get<core::WorldCommand::Spawn>(commands[0].kind);
  EXPECT_EQ(json(grid.components), expected_grid_components);
  EXPECT_NE(grid.entity, first_reserved);
  // The first identifier is passed over because of the Despawn, so naming an entity in any kind of
  // command makes it taken.
  EXPECT_EQ(grid.entity, second_reserved);
  EXPECT_EQ(commands[1].entity(), core::Entity::from_parts(1, 1));
}

// Checking each entry just once would go wrong here: first is refused at the second entry and
// second at the third, and third would then be accepted although the list opens with it. The
// fourth is the first free one.
TEST(EnsureGridEntity, AsksAgainUntilTheIdentifierIsFree) {
  core::WorldContext probe;
  const core::Entity first = probe.reserve_entity_id();
  const core::Entity second = probe.reserve_entity_id();
  const core::Entity third = probe.reserve_entity_id();
  const core::Entity fourth_reserved = probe.reserve_entity_id();
  // Listed out of reservation order: every try must look at the whole list.
  std::vector<core::WorldCommand> commands = {core::WorldCommand::Despawn{third}, core::WorldCommand::Despawn{first},
                                              core::WorldCommand::Despawn{second}};

  core::WorldContext world;
  ensure_grid_entity(commands, world, builtin_components());
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].entity(), fourth_reserved);
}

// With the commands that follow the list: their grid counts, and the grid's identifier is one neither names.
TEST(EnsureGridEntity, TheLaterCommandsCountAsPartOfTheList) {
  core::WorldContext probe;
  const core::Entity first = probe.reserve_entity_id();
  const core::Entity second = probe.reserve_entity_id();
  const core::Entity third = probe.reserve_entity_id();
  const std::vector<core::WorldCommand> later_grid = {spawn(core::Entity::from_parts(5, 1), {{{"type", "grid"}}})};
  const std::vector<core::WorldCommand> later_names = {core::WorldCommand::Despawn{second}};

  core::WorldContext world;
  std::vector<core::WorldCommand> commands = {spawn(core::Entity::from_parts(1, 1), {{{"type", "shape"}}})};
  // The flag speaks for the first list only; the later commands are still searched, and their grid
  // is enough to leave the list alone.
  ensure_grid_entity(commands, later_grid, world, builtin_components(), false);
  EXPECT_EQ(commands.size(), 1u) << "the later spawn's grid is the board's";

  commands.push_back(core::WorldCommand::Despawn{first});
  ensure_grid_entity(commands, later_names, world, builtin_components(), false);
  ASSERT_EQ(commands.size(), 3u);
  // The list itself names first and the later commands name second, so third is the earliest
  // identifier free in both.
  EXPECT_EQ(commands[0].entity(), third);
}

}  // namespace
}  // namespace quillmere::scene
