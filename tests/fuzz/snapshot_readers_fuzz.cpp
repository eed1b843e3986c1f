// A board's state text read both ways the load may take: entity by entity from the text (simdjson's
// on-demand reader keeping each component as its text), and through the tree of the whole text. Both must
// give the same spawns (or the same refusal) and, applied to a world with the core components, the same
// world; so must the board's open, which builds each component's tree only as its spawn is applied, and,
// with every plug-in's factories, creates the components whose factories read their text directly (a
// shape's) without a tree: the components it writes back must be the tree's.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "quillmere/scene/snapshot_text.hpp"

namespace {

using namespace quillmere::core;

// Every spawn's entity and components as text, in order.
std::vector<std::string> spawns_as_text(const std::vector<WorldCommand>& commands) {
  std::vector<std::string> texts;
  for (const WorldCommand& command : commands) {
    std::string text = std::to_string(command.entity().to_bits());
    if (const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind)) {
      for (const auto& component : spawn->components) text += " " + component.dump();
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// What a world holds: its wire ids with their entities and each entity's component types.
std::vector<std::string> world_as_text(const WorldContext& world) {
  std::vector<std::string> texts;
  for (const Entity entity : world.world.entities()) {
    std::string text = std::to_string(entity.to_bits());
    if (const auto wire = world.mapped_wire_id(entity)) text += " wire " + std::to_string(*wire);
    for (const TypeId type : world.world.component_types(entity)) text += " " + std::string(type.name());
    texts.push_back(std::move(text));
  }
  return texts;
}

// The same with every entity's components as its factories write them back.
std::vector<std::string> written_world(const WorldContext& world, const ComponentRegistry& registry) {
  std::vector<std::string> texts = world_as_text(world);
  std::size_t index = 0;
  for (const Entity entity : world.world.entities()) {
    for (const auto& component : registry.serialize_entity(world, entity)) texts[index] += " " + component.dump();
    ++index;
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  // The load order is the plug-ins' factories' answers, whichever registry the spawns are applied with.
  static const auto plugins = quillmere::plugins::builtin::build_plugin_set();
  const ComponentRegistry& order = plugins.components;
  const std::string_view text = kavelo::fuzz::as_text(data, size);
  quillmere::scene::SnapshotFacts facts;
  auto direct = quillmere::scene::snapshot_text_to_commands(text, order, facts);
  auto parsed = json_decode::parse_nested_json(text);
  if (!parsed) {
    if (direct || !direct.error().parse || direct.error().message != parsed.error()) {
      kavelo::fuzz::fail("the direct reader does not give the parse's refusal");
    }
    return 0;
  }
  quillmere::scene::SnapshotFacts tree_facts;
  auto tree = quillmere::scene::snapshot_to_commands(std::move(*parsed), order, tree_facts);
  if (!tree) {
    if (direct || direct.error().parse || direct.error().message != tree.error()) {
      kavelo::fuzz::fail("the direct reader does not give the ordering's refusal");
    }
    return 0;
  }
  if (!direct) kavelo::fuzz::fail("the direct reader refuses what the tree reads");
  if (spawns_as_text(*direct) != spawns_as_text(*tree)) kavelo::fuzz::fail("the readers' spawns differ");
  if (facts.spawns_grid != tree_facts.spawns_grid) kavelo::fuzz::fail("the readers disagree on the grid");

  auto opened = quillmere::scene::read_snapshot_text(text, order);
  if (!opened) kavelo::fuzz::fail("the open refuses what the tree reads");
  auto tree_with_grid = *tree;

  WorldContext from_text;
  WorldContext from_tree;
  const auto text_report = apply_remote_commands(from_text, registry, std::move(*direct), facts.component_types);
  const auto tree_report = apply_remote_commands(from_tree, registry, std::move(*tree));
  if (text_report.applied != tree_report.applied || text_report.failed != tree_report.failed) {
    kavelo::fuzz::fail("the readers' spawns apply differently");
  }
  if (world_as_text(from_text) != world_as_text(from_tree)) kavelo::fuzz::fail("the readers' worlds differ");

  // The open puts the grid in front as the board engine does with the tree's commands.
  WorldContext from_open;
  WorldContext from_tree_with_grid;
  const auto open_report = quillmere::scene::apply_snapshot_text(from_open, registry, std::move(*opened));
  // The background is the applying registry's, as the open's own.
  quillmere::scene::ensure_grid_entity(tree_with_grid, from_tree_with_grid, registry, tree_facts.spawns_grid);
  const auto grid_report = apply_remote_commands(from_tree_with_grid, registry, std::move(tree_with_grid));
  if (open_report.applied != grid_report.applied || open_report.failed != grid_report.failed) {
    kavelo::fuzz::fail("the open's spawns apply differently");
  }
  if (world_as_text(from_open) != world_as_text(from_tree_with_grid)) kavelo::fuzz::fail("the open's world differs");

  auto opened_again = quillmere::scene::read_snapshot_text(text, order);
  auto tree_again = quillmere::scene::snapshot_text_to_commands(text, order, facts);
  if (!opened_again || !tree_again) kavelo::fuzz::fail("a second read differs from the first");
  WorldContext opened_with_plugins;
  WorldContext tree_with_plugins;
  quillmere::scene::apply_snapshot_text(opened_with_plugins, plugins.components, std::move(*opened_again));
  quillmere::scene::ensure_grid_entity(*tree_again, tree_with_plugins, plugins.components, facts.spawns_grid);
  apply_remote_commands(tree_with_plugins, plugins.components, std::move(*tree_again));
  if (written_world(opened_with_plugins, plugins.components) != written_world(tree_with_plugins, plugins.components)) {
    kavelo::fuzz::fail("the open's components differ from the tree's");
  }
  return 0;
}
