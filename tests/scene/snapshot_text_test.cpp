#include "quillmere/scene/snapshot_text.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "scene/synthetic_snapshot.hpp"
#include "support/builtin_components.hpp"

namespace quillmere::scene {
namespace {

using nlohmann::json;

// The load order and the board's background are the built-in plug-ins' factories' answers.
using kavelo::test::builtin_components;

std::uint64_t wire_id(std::uint32_t index) { return (std::uint64_t{1} << 32) | index; }

json record(std::uint32_t index, json components) {
  return json{{"id", wire_id(index)}, {"components", std::move(components)}};
}

// What a world holds: each entity with its wire id and its component types.
std::vector<std::string> world_as_text(const core::WorldContext& world) {
  std::vector<std::string> texts;
  for (const core::Entity entity : world.world.entities()) {
    std::string text = std::to_string(entity.to_bits());
    if (const auto wire = world.mapped_wire_id(entity)) text += " wire " + std::to_string(*wire);
    for (const core::TypeId type : world.world.component_types(entity)) text += " " + std::string(type.name());
    texts.push_back(std::move(text));
  }
  return texts;
}

// Boards whose open must build what the tree's commands build: parents after their children's holders,
// references between spawns in both directions, a grid of the snapshot's own, components that fail or that
// no factory knows, and the synthetic board.
std::vector<std::pair<const char*, std::string>> board_texts() {
  const json transform = {{"type", "transform"}, {"position", {1.5, -2}}, {"rotation", 0}, {"scale", {1, 1}}};
  return {
      {"ChildBeforeParent",
       json{{"entities",
             {record(2, {{{"type", "parent"}, {"entity", wire_id(1)}}, transform}),
              record(1, {transform, {{"type", "bounds"}, {"size", {2, 3}}}})}}}
           .dump()},
      {"OwnGrid", json{{"entities", {record(4, {{{"type", "grid"}}, {{"type", "layer.back"}}})}}}.dump()},
      {"FailingAndUnknown",
       json{{"entities",
             {record(1, {{{"type", "transform"}, {"position", "left"}}}), record(2, {{{"type", "nobody.knows"}}}),
              record(3, {transform})}}}
           .dump(2)},
      {"EscapedType", R"({"entities": [{"id": 4294967297, "components": [{"type": "tr\u0061nsform"}]}]})"},
      {"Synthetic", test::synthetic_snapshot(60).dump()},
  };
}

TEST(ApplySnapshotText, BuildsTheWorldOfTheTreesCommandsWithTheGridInFront) {
  const core::ComponentRegistry& registry = builtin_components();
  for (const auto& [name, text] : board_texts()) {
    SCOPED_TRACE(name);
    SnapshotFacts facts;
    auto commands = snapshot_text_to_commands(text, builtin_components(), facts);
    ASSERT_TRUE(commands.has_value()) << commands.error().message;
    core::WorldContext from_commands;
    ensure_grid_entity(*commands, from_commands, builtin_components(), facts.spawns_grid);
    const auto expected = core::apply_remote_commands(from_commands, registry, std::move(*commands));

    auto snapshot = read_snapshot_text(text, builtin_components());
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message;
    core::WorldContext opened;
    const auto report = apply_snapshot_text(opened, registry, std::move(*snapshot));
    EXPECT_EQ(report.applied, expected.applied);
    EXPECT_EQ(report.failed, expected.failed);
    EXPECT_EQ(world_as_text(opened), world_as_text(from_commands));
  }
}

TEST(ReadSnapshotText, KeepsEachComponentAsItsOwnTextInLoadOrder) {
  const std::string text =
      "{\"entities\": [ {\"components\" : [ {\"type\": \"parent\", \"entity\": 4294967298} ,\n"
      "  {\"type\":\"transform\"}\t], \"id\": 4294967297} ]}";
  const auto snapshot = read_snapshot_text(text, builtin_components());
  ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message;
  ASSERT_FALSE(snapshot->tree_commands.has_value());
  ASSERT_EQ(snapshot->spawns.size(), 1u);
  EXPECT_EQ(snapshot->spawns[0].entity.to_bits(), wire_id(1));
  ASSERT_EQ(snapshot->spawns[0].count, 2u);
  // The parent goes last inside its spawn.
  EXPECT_EQ(snapshot->components[0].type, "transform");
  EXPECT_EQ(snapshot->components[0].text, "{\"type\":\"transform\"}");
  EXPECT_EQ(snapshot->components[1].type, "parent");
  EXPECT_EQ(snapshot->components[1].text, "{\"type\": \"parent\", \"entity\": 4294967298}");
}

TEST(ReadSnapshotText, LeavesToTheTreeWhatOnlyItSettles) {
  const std::string texts[] = {
      // the later of two lists counts
      R"({"entities": [], "entities": [{"id": 4294967297, "components": [{"type": "shape"}]}]})",
      // a key with an escape
      R"({"\u0065ntities": [{"id": 4294967297, "components": []}]})",
      // an integer past 64 bits, a double to the tree
      R"({"entities": [{"id": 4294967297, "components": [{"type": "shape", "n": 123456789012345678901234}]}]})",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto snapshot = read_snapshot_text(text, builtin_components());
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error().message;
    EXPECT_TRUE(snapshot->tree_commands.has_value());
  }
}

}  // namespace
}  // namespace quillmere::scene
