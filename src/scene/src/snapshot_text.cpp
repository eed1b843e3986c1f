#include "quillmere/scene/snapshot_text.hpp"

#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>
#include <fmt/format.h>
#include <simdjson.h>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/commands/entity_ref_remap.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/utils/log.hpp"
#include "snapshot_load_rules.hpp"
#include "snapshot_text_wide.hpp"

namespace quillmere::scene {
namespace {

namespace ondemand = simdjson::ondemand;

#include "snapshot_text_reader.inl"

std::expected<std::vector<core::WorldCommand>, SnapshotTextError> commands_of_tree(std::string_view text,
                                                                                  SnapshotFacts& facts) {
  auto parsed = core::json_decode::parse_nested_json(text);
  if (!parsed) return std::unexpected(SnapshotTextError{true, std::move(parsed.error())});
  auto commands = snapshot_to_commands(std::move(*parsed), facts);
  if (!commands) return std::unexpected(SnapshotTextError{false, std::move(commands.error())});
  return std::move(*commands);
}

// The snapshot through the tree of its whole text: what the direct reader leaves to it.
std::expected<SnapshotText, SnapshotTextError> snapshot_of_tree(std::string_view text) {
  SnapshotText snapshot;
  auto commands = commands_of_tree(text, snapshot.facts);
  if (!commands) return std::unexpected(std::move(commands.error()));
  snapshot.tree_commands = std::move(*commands);
  return snapshot;
}

// A component's tree from its text, with the general parser's verdict on what the direct one refuses.
std::expected<nlohmann::json, std::string> component_tree(const SnapshotComponentText& component) {
  core::json_decode::JsonTextCursor cursor(component.text);
  nlohmann::json tree;
  if (cursor.read_value(tree) && cursor.finished()) return tree;
  return core::json_decode::parse_outside_json(component.text);
}

}  // namespace

namespace {

// Whether the reader for the wider target is built and this processor has simdjson's "haswell" kernel.
bool wide_reader_runs() {
  static const bool runs = [] {
    if (!wide_text::built()) return false;
    const simdjson::implementation* haswell = simdjson::get_available_implementations()["haswell"];
    return haswell != nullptr && haswell->supported_by_runtime_system();
  }();
  return runs;
}

}  // namespace

std::string_view snapshot_text_reader_name(SnapshotTextReader reader) {
  return reader == SnapshotTextReader::wide && wide_reader_runs() ? "haswell"
                                                                      : SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION);
}

std::expected<SnapshotText, SnapshotTextError> read_snapshot_text(std::string_view text, SnapshotTextReader reader) {
  SnapshotText snapshot;
  snapshot.text = std::make_unique_for_overwrite<char[]>(text.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(snapshot.text.get(), text.data(), text.size());
  std::memset(snapshot.text.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  std::optional<std::string> entity_error;
  const std::string_view padded(snapshot.text.get(), text.size());
  const bool read = reader == SnapshotTextReader::wide && wide_reader_runs()
                        ? wide_text::read_spawns(padded, snapshot, entity_error)
                        : read_snapshot_spawns(padded, snapshot, entity_error);
  if (!read) {
    // What was read (the text's copy included) goes before the tree is built.
    snapshot = {};
    return snapshot_of_tree(text);
  }
  if (entity_error) return std::unexpected(SnapshotTextError{false, std::move(*entity_error)});
  return snapshot;
}

std::expected<std::vector<core::WorldCommand>, SnapshotTextError> snapshot_text_commands(SnapshotText&& snapshot) {
  if (snapshot.tree_commands) return std::move(*snapshot.tree_commands);
  std::vector<core::WorldCommand> commands;
  // One slot more for the grid spawn that the engine puts in front, which then moves the list in place.
  commands.reserve(snapshot.spawns.size() + 1);
  for (const SnapshotSpawnText& spawn : snapshot.spawns) {
    std::vector<nlohmann::json> components;
    components.reserve(spawn.count);
    for (std::size_t index = spawn.first; index < spawn.first + spawn.count; ++index) {
      auto tree = component_tree(snapshot.components[index]);
      if (!tree) return std::unexpected(SnapshotTextError{true, std::move(tree.error())});
      components.push_back(std::move(*tree));
    }
    commands.emplace_back(core::WorldCommand::Spawn{spawn.entity, std::move(components)});
  }
  return commands;
}

std::expected<std::vector<core::WorldCommand>, SnapshotTextError> snapshot_text_to_commands(std::string_view text,
                                                                                            SnapshotFacts& facts) {
  facts = {};
  auto snapshot = read_snapshot_text(text);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  facts = std::move(snapshot->facts);
  auto commands = snapshot_text_commands(std::move(*snapshot));
  // A component the general parser refuses after the direct reader took it: the tree of the whole text judges.
  if (!commands) return commands_of_tree(text, facts);
  return commands;
}

namespace {

void note_spawn_result(core::RemoteApplyReport& report, const core::CommandResult& applied,
                       const SnapshotApplyOptions& options) {
  if (applied) {
    ++report.applied;
    return;
  }
  ++report.failed;
  if (options.opening) {
    utils::logger("kavelo::board").warn("apply_command failed: {}", core::to_string(applied.error()));
  } else {
    utils::logger("kavelo::board").warn("remote apply_command failed: {}", applied.error());
  }
}

void after_spawn(core::WorldContext& world, core::Entity entity,
                 const std::vector<const core::ComponentFactory*>& factories, const SnapshotApplyOptions& options) {
  if (options.opening) return;
  for (const core::ComponentFactory* factory : factories) {
    if (factory != nullptr) factory->after_command(world, entity);
  }
}

bool changes_component(const SnapshotApplyOptions& options, const SnapshotComponentText& component) {
  return options.changes && options.changes(component.text);
}

// A component's tree from its text with the caller's change made to it when it asked for one.
std::expected<nlohmann::json, std::string> changed_tree(const SnapshotComponentText& component,
                                                        const SnapshotApplyOptions& options) {
  auto tree = component_tree(component);
  if (tree && changes_component(options, component)) options.change(*tree);
  return tree;
}

// One spawn of the batch (in wire form, its components' factories found), applied as apply_remote_commands
// applies a received spawn.
void apply_spawn(core::WorldContext& world, const core::ComponentRegistry& registry, core::WorldCommand::Spawn& spawn,
                 const std::vector<const core::ComponentFactory*>& factories, core::RemoteApplyReport& report,
                 const SnapshotApplyOptions& options) {
  const auto applied = core::apply_wire_spawn(world, registry, spawn, factories.data());
  after_spawn(world, spawn.entity, factories, options);
  note_spawn_result(report, applied, options);
}

// A spawn's components applied through their trees, as apply_remote_commands applies a received spawn.
core::CommandResult apply_spawn_trees(core::WorldContext& world, const core::ComponentRegistry& registry,
                                      core::WorldCommand::Spawn& spawn, const SnapshotComponentText* components,
                                      const std::vector<const core::ComponentFactory*>& factories,
                                      const SnapshotApplyOptions& options) {
  spawn.components.reserve(factories.size());
  for (std::size_t index = 0; index < factories.size(); ++index) {
    auto tree = changed_tree(components[index], options);
    if (!tree) return std::unexpected(core::CommandError::component(core::ComponentError::parse_error(tree.error())));
    spawn.components.push_back(std::move(*tree));
  }
  return core::apply_wire_spawn(world, registry, spawn, factories.data());
}

// The component created from its text when its factory reads it directly, else through its tree with its
// entity references made local, as the registry creates a spawn's component.
core::ComponentResult create_component(core::WorldContext& world, const core::ComponentRegistry& registry,
                                       core::Entity entity, const SnapshotComponentText& component,
                                       const core::ComponentFactory* factory, const SnapshotApplyOptions& options) {
  // A factory with entity references reads them from the localised tree.
  if (factory != nullptr && factory->entity_ref_fields().empty() && !changes_component(options, component)) {
    if (auto created = factory->create_from_text(world, entity, component.text)) return std::move(*created);
  }
  auto tree = changed_tree(component, options);
  if (!tree) return std::unexpected(core::ComponentError::parse_error(std::move(tree.error())));
  if (factory == nullptr) return registry.create_component(world, entity, *tree);
  for (const std::string_view path : factory->entity_ref_fields()) core::remap_entity_ref_to_local(*tree, path, world);
  return factory->create(world, entity, *tree);
}

// A spawn of an entity without a parent, component by component as ComponentRegistry::apply_components
// creates them: the entity placed first, the first failure ending it.
core::CommandResult apply_new_spawn(core::WorldContext& world, const core::ComponentRegistry& registry,
                                    core::Entity entity, const SnapshotComponentText* components,
                                    const std::vector<const core::ComponentFactory*>& factories,
                                    const SnapshotApplyOptions& options) {
  if (!world.world.contains(entity)) {
    // An identifier from outside may name any index; growing the table to reach a distant one would take
    // gigabytes.
    if (!world.can_spawn_at(entity)) {
      return std::unexpected(core::CommandError::component(
          core::ComponentError::parse_error(fmt::format("entity index out of range: {}", entity))));
    }
    world.spawn_at(entity);
  }
  for (std::size_t index = 0; index < factories.size(); ++index) {
    if (auto created = create_component(world, registry, entity, components[index], factories[index], options);
        !created) {
      return std::unexpected(core::CommandError::component(std::move(created.error())));
    }
  }
  return {};
}

// The commands of a snapshot the direct reader left to the tree, every component changed by the caller's
// change, which leaves alone what it need not change.
void change_tree_commands(std::vector<core::WorldCommand>& commands, const SnapshotApplyOptions& options) {
  if (!options.change) return;
  for (core::WorldCommand& command : commands) {
    auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind);
    if (spawn == nullptr) continue;
    for (nlohmann::json& component : spawn->components) options.change(component);
  }
}

}  // namespace

core::RemoteApplyReport apply_snapshot_text(core::WorldContext& world, const core::ComponentRegistry& registry,
                                            SnapshotText snapshot, const SnapshotApplyOptions& options) {
  if (snapshot.tree_commands) {
    auto& commands = *snapshot.tree_commands;
    change_tree_commands(commands, options);
    ensure_grid_entity(commands, options.later, world, snapshot.facts.spawns_grid);
    if (!options.opening) {
      return core::apply_remote_commands(world, registry, std::move(commands), snapshot.facts.component_types);
    }
    // As the engine applies its loaded spawns.
    core::RemoteApplyReport report;
    core::reserve_spawn_entities(world, commands);
    world.world.begin_reserve_requests(commands.size());
    for (const core::ComponentTypeCount& counted : snapshot.facts.component_types) {
      if (const core::ComponentFactory* factory = registry.factory_for_name(counted.type)) {
        factory->reserve_storage(world, counted.count);
      }
    }
    for (core::WorldCommand& command : commands) {
      auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind);
      if (spawn == nullptr) continue;  // the ordering gives spawns alone
      note_spawn_result(report, core::apply_wire_spawn(world, registry, *spawn), options);
      spawn->components = {};
    }
    core::forget_spawn_storage(world);
    return report;
  }
  // The spawns without their components first: the grid goes in front of them, and every wire id gets its
  // local entity before any component refers to it.
  std::vector<core::WorldCommand> commands;
  commands.reserve(snapshot.spawns.size() + 1);
  for (const SnapshotSpawnText& spawn : snapshot.spawns) commands.emplace_back(core::WorldCommand::Spawn{spawn.entity, {}});
  ensure_grid_entity(commands, options.later, world, snapshot.facts.spawns_grid);
  const std::size_t grid_spawns = commands.size() - snapshot.spawns.size();
  core::reserve_spawn_entities(world, commands);
  world.world.begin_reserve_requests(commands.size());
  for (const core::ComponentTypeCount& counted : snapshot.facts.component_types) {
    if (const core::ComponentFactory* factory = registry.factory_for_name(counted.type)) {
      factory->reserve_storage(world, counted.count);
    }
  }

  core::RemoteApplyReport report;
  std::vector<const core::ComponentFactory*> factories;
  for (std::size_t index = 0; index < commands.size(); ++index) {
    auto& spawn = std::get<core::WorldCommand::Spawn>(commands[index].kind);
    factories.clear();
    if (index < grid_spawns) {
      for (const nlohmann::json& component : spawn.components) factories.push_back(registry.factory_for_type_of(component));
      apply_spawn(world, registry, spawn, factories, report, options);
      continue;
    }
    const SnapshotSpawnText& source = snapshot.spawns[index - grid_spawns];
    for (std::size_t position = source.first; position < source.first + source.count; ++position) {
      const std::string_view type = snapshot.components[position].type;
      factories.push_back(type.empty() ? nullptr : registry.factory_for_name(type));
    }
    const core::Entity entity = world.local_entity_for_wire_id(spawn.entity.to_bits());
    const auto* components = snapshot.components.data() + source.first;
    // An entity that already holds a parent (a snapshot that spawns one id twice) has its parent told of
    // the spawn by the registry: the trees' path does that.
    const bool has_parent = world.world.contains(entity) && world.get<core::Parent>(entity);
    const auto applied = has_parent ? apply_spawn_trees(world, registry, spawn, components, factories, options)
                                    : apply_new_spawn(world, registry, entity, components, factories, options);
    after_spawn(world, entity, factories, options);
    note_spawn_result(report, applied, options);
    // The trees go as soon as their spawn is applied.
    std::vector<nlohmann::json>().swap(spawn.components);
  }
  core::forget_spawn_storage(world);
  return report;
}

}  // namespace quillmere::scene
