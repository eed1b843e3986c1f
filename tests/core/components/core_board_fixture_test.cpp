// A small board of plain, grouped, parented and locked entities, spawned from commands and written back:
// the text must match the expected lines byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/table_kind_traits.hpp"
#include "quillmere/core/commands/entity_relations.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_components.hpp"

namespace quillmere::core {
namespace {

// A file that cannot be opened reads as empty text. The tests still fail then, because parsing an
// empty command text throws and an empty expectation has the wrong number of lines.
std::string read_fixture(const std::string& name) {
  std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/core_board/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Empty lines are dropped, so a final newline or a blank line does not shift the pairing of lines
// with entities.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

struct CoreBoard : ::testing::Test {
  // The traits go in before SetUp applies the first component, so the board is never built without
  // them.
  CoreBoard() { quillmere::core::test::install_table_kind_traits(world); }
  WorldContext world;
  ComponentRegistry registry = ComponentRegistry::with_core_factories();
  std::vector<Entity> spawned;

  void SetUp() override {
    // A failed assertion in SetUp keeps the test body from running, so the tests can rely on a
    // complete board.
    auto commands = world_commands_from_json(nlohmann::json::parse(read_fixture("spawn_commands.json")));
    ASSERT_TRUE(commands) << commands.error();
    for (const auto& command : *commands) {
      // The fixture may contain only spawn commands; std::get throws on any other kind.
      const auto& spawn = std::get<WorldCommand::Spawn>(command.kind);
      const auto applied = registry.apply_components(world, spawn.entity, spawn.components);
      ASSERT_TRUE(applied) << to_string(applied.error());
      // Notified after the components are in place, since the hooks look at a world in which the
      // command has already happened.
      registry.notify_command_applied(world, command);
      spawned.push_back(spawn.entity);
    }
  }
};

TEST_F(CoreBoard, SerializedEntitiesReproduceTheExpectedText) {
  const auto expected = lines_of(read_fixture("expected_commands.jsonl"));
  // Must be fatal, as the loop below indexes the expected lines by position in `spawned`.
  ASSERT_EQ(expected.size(), spawned.size());
  for (std::size_t i = 0; i < spawned.size(); ++i) {
    SCOPED_TRACE(to_string(spawned[i]));
    const WorldCommand written = WorldCommand::Spawn{spawned[i], registry.serialize_entity(world, spawned[i])};
    EXPECT_EQ(world_command_to_json(written).dump(), expected[i]);
  }
}

TEST_F(CoreBoard, WrittenTextSpawnsAnEqualBoard) {
  std::vector<WorldCommand> written;
  for (const Entity entity : spawned) written.push_back(WorldCommand::Spawn{entity, registry.serialize_entity(world, entity)});
  const std::string text = world_commands_to_json(written).dump();

  WorldContext copy;
  // Traits are installed per world, so the copy needs its own before it is filled. The registry is
  // shared, because it receives the world with each call.
  quillmere::core::test::install_table_kind_traits(copy);
  auto commands = world_commands_from_json(nlohmann::json::parse(text));
  ASSERT_TRUE(commands) << commands.error();
  for (const auto& command : *commands) {
    const auto& spawn = std::get<WorldCommand::Spawn>(command.kind);
    ASSERT_TRUE(registry.apply_components(copy, spawn.entity, spawn.components));
  }
  for (const Entity entity : spawned) {
    // Equality is judged on what is written. Components that are never serialized, such as the
    // layer markers, could differ without being noticed here.
    EXPECT_EQ(nlohmann::json(registry.serialize_entity(copy, entity)), nlohmann::json(registry.serialize_entity(world, entity)));
  }
}

TEST_F(CoreBoard, RelationsOfTheBoard) {
  const Entity plain = Entity::from_parts(1, 1);
  const Entity group = Entity::from_parts(2, 1);
  const Entity child = Entity::from_parts(5, 2);
  EXPECT_EQ(children_of(world, plain), (std::vector{child}));
  auto members = members_of_group(world, group);
  // Sorted first, so the test does not depend on the order in which members are found.
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector{Entity::from_parts(3, 1), Entity::from_parts(4, 1)}));
  EXPECT_TRUE(orphaned_children(world).empty());

  const Entity locked = Entity::from_parts(6, 1);
  EXPECT_TRUE(world_get_locked(world, locked));
  EXPECT_TRUE(world_get_back_layer(world, locked));
  EXPECT_TRUE(world_get_overlay_layer(world, locked));
  // The out-of-range rotation of the fixture was read as absent.
  EXPECT_EQ(world_get_transform(world, locked)->rotation, 0.0f);
}

}  // namespace
}  // namespace quillmere::core
