#include "quillmere/scene/snapshot_text.hpp"

#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/scene/grid_entity.hpp"
#include "quillmere/utils/log.hpp"
#include "snapshot_load_rules.hpp"

namespace quillmere::scene {
namespace {

namespace ondemand = simdjson::ondemand;
using core::json_decode::max_nesting;

// The depth of the containers a component sits in: the snapshot object, "entities", the entity and its
// "components"; the component itself, when it is a container, is one deeper.
constexpr std::size_t component_depth = 5;

// A spawn read from the text, before the ranks put it in its place: its entity (or the reader's message for
// its id) and its kept components, positions [first, first + count) of its rank's component list.
struct RankedSpawn {
  std::expected<core::Entity, std::string> entity;
  std::size_t first;
  std::size_t count;
};

// The snapshot's spawns of one entity rank (0, 1, 2): listing the ranks one after the other is the
// ordering's stable sort.
struct Rank {
  std::vector<RankedSpawn> spawns;
  std::vector<SnapshotComponentText> components;
};

// Reads a snapshot text through simdjson's on-demand parser. Every value is walked, so that the text is
// checked whole (the parser checks what it is asked for), but only the outer containers are kept: each
// component as the span of its text. Any false return hands the text to the tree of the whole text.
class TextReader {
 public:
  TextReader(ondemand::document& document, SnapshotText& out) : document_(document), out_(out) {}

  bool read() {
    ondemand::object root;
    if (document_.get_object().get(root)) return false;
    bool has_entities = false;
    for (auto member : root) {
      ondemand::field field;
      std::string_view key;
      if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
      ondemand::value value = field.value();
      if (key != "entities") {
        if (!check(value, 2)) return false;
        continue;
      }
      // The later of two lists counts, which the tree settles.
      if (has_entities) return false;
      has_entities = true;
      if (!read_entities(value)) return false;
    }
    // Nothing may follow the snapshot: past the end the parser has no location to give.
    const char* after = nullptr;
    if (!document_.current_location().get(after)) return false;
    finish();
    return true;
  }

  // The first refused id in load order, when there is one.
  std::optional<std::string> entity_error() const { return entity_error_; }

 private:
  // The value as a whole, checked; `depth` is the one it has when it is a container.
  bool check(ondemand::value value, std::size_t depth) {
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    switch (type) {
      case ondemand::json_type::array: {
        if (depth > max_nesting) return false;
        ondemand::array array;
        if (value.get_array().get(array)) return false;
        for (auto element : array) {
          ondemand::value item;
          if (element.get(item) || !check(item, depth + 1)) return false;
        }
        return true;
      }
      case ondemand::json_type::object: {
        if (depth > max_nesting) return false;
        ondemand::object object;
        if (value.get_object().get(object)) return false;
        for (auto member : object) {
          ondemand::field field;
          std::string_view key;
          if (std::move(member).get(field) || field.unescaped_key().get(key) || !check(field.value(), depth + 1)) return false;
        }
        return true;
      }
      case ondemand::json_type::number: {
        // Integers past 64 bits are doubles to the tree: left to it.
        ondemand::number number;
        return !value.get_number().get(number);
      }
      case ondemand::json_type::string: {
        std::string_view text;
        return !value.get_string().get(text);
      }
      case ondemand::json_type::boolean: {
        bool flag;
        return !value.get_bool().get(flag);
      }
      case ondemand::json_type::null: {
        bool null = false;
        return !value.is_null().get(null) && null;
      }
    }
    return false;
  }

  bool read_entities(ondemand::value value) {
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    if (type != ondemand::json_type::array) return check(value, 2);
    ondemand::array entities;
    if (value.get_array().get(entities)) return false;
    for (auto element : entities) {
      ondemand::value entity;
      if (element.get(entity) || !read_entity(entity)) return false;
    }
    return true;
  }

  // One element of "entities". An entity that names its "id" or its "components" twice is left to the
  // tree, where the later one counts.
  bool read_entity(ondemand::value value) {
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    // Anything but an object has no component list, so it spawns nothing.
    if (type != ondemand::json_type::object) return check(value, 3);
    ondemand::object entity;
    if (value.get_object().get(entity)) return false;
    nlohmann::json id;
    bool has_id = false;
    bool has_components = false;
    bool components_listed = false;
    components_.clear();
    for (auto member : entity) {
      ondemand::field field;
      std::string_view key;
      if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
      ondemand::value item = field.value();
      if (key == "id") {
        if (has_id || !read_id(item, id)) return false;
        has_id = true;
      } else if (key == "components") {
        if (has_components) return false;
        has_components = true;
        if (item.type().get(type)) return false;
        components_listed = type == ondemand::json_type::array;
        if (!(components_listed ? read_components(item) : check(item, 4))) return false;
      } else if (!check(item, 4)) {
        return false;
      }
    }
    // As in the tree: entities without a component list or a numeric id spawn nothing.
    if (!components_listed || !id.is_number()) return true;
    types_.clear();
    for (const SnapshotComponentText& component : components_) types_.push_back(component.type);
    counter_.add(types_);
    if (std::ranges::find(types_, std::string_view("grid")) != types_.end()) out_.facts.spawns_grid = true;
    Rank& rank = ranks_[load_rules::entity_rank_of_types(types_)];
    load_rules::kept_in_load_order(types_, kept_);
    rank.spawns.push_back({load_rules::spawn_entity(id), rank.components.size(), kept_.size()});
    for (const std::size_t position : kept_) rank.components.push_back(components_[position]);
    return true;
  }

  // The id as the tree holds it; one that is no number stays null, so its entity spawns nothing.
  bool read_id(ondemand::value value, nlohmann::json& id) {
    ondemand::json_type type;
    if (value.type().get(type)) return false;
    if (type != ondemand::json_type::number) return check(value, 4);
    ondemand::number number;
    if (value.get_number().get(number)) return false;
    switch (number.get_number_type()) {
      case ondemand::number_type::signed_integer: id = number.get_int64(); break;
      case ondemand::number_type::unsigned_integer: id = number.get_uint64(); break;
      default: id = number.get_double(); break;
    }
    return true;
  }

  bool read_components(ondemand::value value) {
    ondemand::array components;
    if (value.get_array().get(components)) return false;
    for (auto element : components) {
      ondemand::value component;
      if (element.get(component)) return false;
      const char* start = nullptr;
      if (document_.current_location().get(start)) return false;
      std::string_view type;
      if (!read_component(component, type)) return false;
      const char* end = nullptr;
      if (document_.current_location().get(end)) return false;
      while (end > start && is_space(end[-1])) --end;
      components_.push_back({type, std::string_view(start, static_cast<std::size_t>(end - start))});
    }
    return true;
  }

  static bool is_space(char byte) { return byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t'; }

  // One component, checked, with its "type": the later of two "type" keys counts, as in the tree, and a
  // type that is no text reads as none.
  bool read_component(ondemand::value value, std::string_view& type) {
    ondemand::json_type kind;
    if (value.type().get(kind)) return false;
    if (kind != ondemand::json_type::object) return check(value, component_depth);
    if (component_depth > max_nesting) return false;
    ondemand::object component;
    if (value.get_object().get(component)) return false;
    for (auto member : component) {
      ondemand::field field;
      std::string_view key;
      if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
      ondemand::value item = field.value();
      if (key != "type") {
        if (!check(item, component_depth + 1)) return false;
        continue;
      }
      type = {};
      if (item.type().get(kind)) return false;
      if (kind != ondemand::json_type::string) {
        if (!check(item, component_depth + 1)) return false;
        continue;
      }
      const std::string_view written = item.raw_json_token();
      std::string_view unescaped;
      if (item.get_string().get(unescaped)) return false;
      // Without escapes the type is the text between the quotes, which stays; the parser's copy does not.
      if (written.substr(1, unescaped.size()) == unescaped && written.size() > unescaped.size() + 1 &&
          written[unescaped.size() + 1] == '"') {
        type = written.substr(1, unescaped.size());
      } else {
        type = out_.unescaped_types.emplace_back(unescaped);
      }
    }
    return true;
  }

  // The ranks one after the other, as the snapshot's spawns and component list.
  void finish() {
    out_.facts.component_types = counter_.take();
    std::size_t spawns = 0;
    std::size_t components = 0;
    for (const Rank& rank : ranks_) {
      spawns += rank.spawns.size();
      components += rank.components.size();
    }
    out_.spawns.reserve(spawns);
    out_.components.reserve(components);
    for (Rank& rank : ranks_) {
      const std::size_t offset = out_.components.size();
      for (const RankedSpawn& spawn : rank.spawns) {
        if (!spawn.entity && !entity_error_) entity_error_ = "snapshot → commands: " + spawn.entity.error();
        out_.spawns.push_back({spawn.entity.value_or(core::Entity{}), offset + spawn.first, spawn.count});
      }
      out_.components.insert(out_.components.end(), rank.components.begin(), rank.components.end());
      rank = {};
    }
  }

  ondemand::document& document_;
  SnapshotText& out_;
  Rank ranks_[3];
  load_rules::TypeCounter counter_;
  // Buffers reused entity by entity.
  std::vector<SnapshotComponentText> components_;
  std::vector<std::string_view> types_;
  std::vector<std::size_t> kept_;
  std::optional<std::string> entity_error_;
};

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

std::expected<SnapshotText, SnapshotTextError> read_snapshot_text(std::string_view text) {
  SnapshotText snapshot;
  snapshot.text = std::make_unique_for_overwrite<char[]>(text.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(snapshot.text.get(), text.data(), text.size());
  std::memset(snapshot.text.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  bool read = false;
  std::optional<std::string> entity_error;
  {
    // The parser's index and string buffer are as large as the text: they go before the world is built.
    ondemand::parser parser;
    ondemand::document document;
    const simdjson::padded_string_view padded(snapshot.text.get(), text.size(),
                                              text.size() + simdjson::SIMDJSON_PADDING);
    if (!parser.iterate(padded).get(document)) {
      TextReader reader(document, snapshot);
      read = reader.read();
      if (read) entity_error = reader.entity_error();
    }
  }
  if (!read) return snapshot_of_tree(text);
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

void note_spawn_result(core::RemoteApplyReport& report, const core::CommandResult& applied) {
  if (applied) {
    ++report.applied;
  } else {
    ++report.failed;
    utils::logger("kavelo::board").warn("remote apply_command failed: {}", applied.error());
  }
}

// One spawn of the batch (in wire form, its components' factories found), applied as apply_remote_commands
// applies a received spawn.
void apply_spawn(core::WorldContext& world, const core::ComponentRegistry& registry, core::WorldCommand::Spawn& spawn,
                 const std::vector<const core::ComponentFactory*>& factories, core::RemoteApplyReport& report) {
  const auto applied = core::apply_wire_spawn(world, registry, spawn, factories.data());
  for (const core::ComponentFactory* factory : factories) {
    if (factory != nullptr) factory->after_command(world, spawn.entity);
  }
  note_spawn_result(report, applied);
}

}  // namespace

core::RemoteApplyReport apply_snapshot_text(core::WorldContext& world, const core::ComponentRegistry& registry,
                                            SnapshotText&& snapshot) {
  if (snapshot.tree_commands) {
    ensure_grid_entity(*snapshot.tree_commands, world, snapshot.facts.spawns_grid);
    return core::apply_remote_commands(world, registry, std::move(*snapshot.tree_commands),
                                       snapshot.facts.component_types);
  }
  // The spawns without their components first: the grid goes in front of them, and every wire id gets its
  // local entity before any component refers to it.
  std::vector<core::WorldCommand> commands;
  commands.reserve(snapshot.spawns.size() + 1);
  for (const SnapshotSpawnText& spawn : snapshot.spawns) commands.emplace_back(core::WorldCommand::Spawn{spawn.entity, {}});
  ensure_grid_entity(commands, world, snapshot.facts.spawns_grid);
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
      apply_spawn(world, registry, spawn, factories, report);
      continue;
    }
    const SnapshotSpawnText& source = snapshot.spawns[index - grid_spawns];
    spawn.components.reserve(source.count);
    std::optional<std::string> fault;
    for (std::size_t position = source.first; position < source.first + source.count; ++position) {
      const SnapshotComponentText& component = snapshot.components[position];
      auto tree = component_tree(component);
      if (!tree) {
        fault = std::move(tree.error());
        break;
      }
      spawn.components.push_back(std::move(*tree));
      factories.push_back(component.type.empty() ? nullptr : registry.factory_for_name(component.type));
    }
    if (fault) {
      note_spawn_result(report, std::unexpected(core::CommandError::component(core::ComponentError::parse_error(*fault))));
    } else {
      apply_spawn(world, registry, spawn, factories, report);
    }
    // The trees go as soon as their spawn is applied.
    std::vector<nlohmann::json>().swap(spawn.components);
  }
  core::forget_spawn_storage(world);
  return report;
}

}  // namespace quillmere::scene
