#include "quillmere/scene/snapshot_order.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::scene {
namespace {

// A missing or non-string "type" reads as the empty text.
std::string_view component_type(const nlohmann::json& component) {
  const std::string* type = core::json_type_name(component);
  return type == nullptr ? std::string_view{} : std::string_view(*type);
}

const nlohmann::json* components_of(const nlohmann::json& entity) {
  return core::json_fields::array_member(entity, "components");
}

bool is_connector_type(std::string_view type) {
  return type == "line" || type == "line.element.geometry" || type == "line.element.polyline" ||
         type == "line.binding";
}

int entity_rank_of_types(std::span<const std::string_view> types) {
  if (std::ranges::find(types, std::string_view("parent")) != types.end()) return 2;
  return std::ranges::any_of(types, is_connector_type) ? 1 : 0;
}

int component_rank_of_type(std::string_view type) {
  if (type == "entity_type") return 0;
  if (type == "transform") return 1;
  if (type == "line.element.no-selection") return 2;
  if (type == "shape") return 3;
  if (type == "shape-element.geometry") return 4;
  if (type == "line.element.geometry") return 100;
  if (type == "line.element.polyline") return 101;
  if (type == "line.binding") return 120;
  if (type == "parent") return 200;
  return 10;
}

// A "line" rebuilds its own geometry and a polyline supersedes the plain geometry, so spawning the
// superseded component would only be overwritten (or fight the connector) once the world derives it.
bool is_superseded(std::string_view type, bool has_line, bool has_polyline) {
  if (has_line) return type == "line.element.geometry" || type == "line.element.polyline";
  return has_polyline && type == "line.element.geometry";
}

// A component of the snapshot handed to its spawn: copied out of a snapshot the caller keeps, moved out of
// one it gives up.
nlohmann::json take(const nlohmann::json& component) { return component; }
nlohmann::json take(nlohmann::json& component) { return std::move(component); }

// An entity of the snapshot that becomes a spawn, with the types of its components (positions
// [first_type, first_type + components->size()) of the shared type list). Each component's "type" is looked
// up once: ranking the entity, dropping superseded geometry and ranking the components all read the list.
template <typename Json>
struct SpawnSource {
  int rank;
  Json* id;
  Json* components;
  std::size_t first_type;
};

// The kept components in load order.
template <typename Json>
std::vector<nlohmann::json> spawn_components(Json& components, std::span<const std::string_view> types) {
  const bool has_line = std::ranges::find(types, std::string_view("line")) != types.end();
  const bool has_polyline = std::ranges::find(types, std::string_view("line.element.polyline")) != types.end();
  struct Kept {
    int rank;
    std::size_t position;
  };
  // Snapshots list a handful of components per entity; a fixed buffer spares an allocation per entity.
  constexpr std::size_t inline_capacity = 16;
  Kept inline_kept[inline_capacity];
  std::vector<Kept> spilled;
  std::span<Kept> kept;
  if (types.size() <= inline_capacity) {
    kept = std::span<Kept>(inline_kept, types.size());
  } else {
    spilled.resize(types.size());
    kept = spilled;
  }
  std::size_t kept_count = 0;
  for (std::size_t position = 0; position < types.size(); ++position) {
    if (is_superseded(types[position], has_line, has_polyline)) continue;
    kept[kept_count++] = {component_rank_of_type(types[position]), position};
  }
  kept = kept.first(kept_count);
  std::ranges::stable_sort(kept, {}, &Kept::rank);
  std::vector<nlohmann::json> ordered;
  ordered.reserve(kept.size());
  for (const Kept& component : kept) ordered.push_back(take(components[component.position]));
  return ordered;
}

// The spawn's entity, or the world command reader's message for an identifier it refuses: the reader judges
// the spawn built as its object form, so that the message is the reader's own.
std::expected<core::Entity, std::string> spawn_entity(const nlohmann::json& id) {
  if (const auto entity = core::entity_from_json(id)) return *entity;
  nlohmann::json::object_t spawn;
  spawn.emplace("type", "spawn");
  spawn.emplace("entity", id);
  spawn.emplace("components", nlohmann::json::array());
  auto command = core::world_command_from_json(nlohmann::json(std::move(spawn)));
  if (!command) return std::unexpected(std::move(command.error()));
  return command->entity();
}

template <typename Json>
std::expected<std::vector<core::WorldCommand>, std::string> commands_of(Json& snapshot, SnapshotFacts* facts) {
  std::vector<SpawnSource<Json>> sources;
  std::vector<std::string_view> types;
  // Json is the snapshot's own constness: member() then hands out pointers of the same constness.
  if (auto* found = core::json_fields::member(snapshot, "entities"); found != nullptr && found->is_array()) {
    sources.reserve(found->size());
    types.reserve(found->size() * 4);
    for (auto& entity : *found) {
      // Entities without a component list or a numeric id spawn nothing, so their rank does not matter.
      if (components_of(entity) == nullptr) continue;
      auto* id = core::json_fields::member(entity, "id");
      if (id == nullptr || !id->is_number()) continue;
      Json& components = *core::json_fields::member(entity, "components");
      const std::size_t first_type = types.size();
      for (const nlohmann::json& component : components) types.push_back(component_type(component));
      const int rank = entity_rank_of_types(std::span(types).subspan(first_type));
      sources.push_back({rank, id, &components, first_type});
    }
  }
  std::ranges::stable_sort(sources, {}, &SpawnSource<Json>::rank);
  // Every source becomes a spawn and a grid is never superseded, so the type list settles it.
  if (facts != nullptr) facts->spawns_grid = std::ranges::find(types, std::string_view("grid")) != types.end();

  std::vector<core::WorldCommand> commands;
  // One slot more for the grid spawn that the engine puts in front, which then moves the list in place.
  commands.reserve(sources.size() + 1);
  for (const SpawnSource<Json>& source : sources) {
    auto entity = spawn_entity(*source.id);
    if (!entity) return std::unexpected("snapshot → commands: " + entity.error());
    const auto component_types = std::span(types).subspan(source.first_type, source.components->size());
    commands.emplace_back(core::WorldCommand::Spawn{*entity, spawn_components(*source.components, component_types)});
  }
  return commands;
}

// An entity of a snapshot text that becomes a spawn: its entity (or the reader's message for its id) and its
// kept components in load order.
struct ReadSpawn {
  std::expected<core::Entity, std::string> entity;
  std::vector<nlohmann::json> components;
};

// What reading a snapshot text gathers on its way: the spawns by entity rank (0, 1, 2), kept apart so that
// listing the ranks one after the other is the ordering's stable sort, and buffers reused entity by entity.
struct SnapshotTextRead {
  std::vector<ReadSpawn> ranked[3];
  bool spawns_grid = false;
  std::vector<nlohmann::json> components;
  std::vector<std::string_view> types;
  std::vector<core::ComponentTypeCount> type_counts;
  std::size_t last_counted = 0;  // the entry of the type counted last: neighbours often share a type
  std::string key;
  nlohmann::json scratch;  // values read only to be passed over
};

// Adds the types of the entity just read to the batch's counts; components without a text "type" have no
// factory to size, so they are not counted.
void count_component_types(SnapshotTextRead& read) {
  auto& counts = read.type_counts;
  for (const std::string_view type : read.types) {
    if (type.empty()) continue;
    if (read.last_counted < counts.size() && counts[read.last_counted].type == type) {
      ++counts[read.last_counted].count;
      continue;
    }
    const auto found = std::ranges::find(counts, type, &core::ComponentTypeCount::type);
    read.last_counted = static_cast<std::size_t>(found - counts.begin());
    if (found == counts.end()) {
      counts.push_back({std::string(type), 1});
    } else {
      ++found->count;
    }
  }
}

// The components of an entity's "components" array, appended to `read.components`.
bool read_components(core::json_decode::JsonTextCursor& cursor, SnapshotTextRead& read) {
  if (!cursor.enter_array()) return false;
  for (bool more = true;;) {
    if (!cursor.next_element(more)) return false;
    if (!more) return true;
    if (!cursor.read_value(read.components.emplace_back())) return false;
  }
}

// One element of "entities". False when the text is refused, and for an entity that names its "id" or its
// "components" twice: the later one counts then, which the tree of the whole text settles.
bool read_entity(core::json_decode::JsonTextCursor& cursor, SnapshotTextRead& read) {
  // Anything but an object has no component list, so it spawns nothing.
  if (!cursor.next_is('{')) return cursor.read_value(read.scratch);
  if (!cursor.enter_object()) return false;
  nlohmann::json id;
  bool has_id = false;
  bool has_components = false;
  bool components_listed = false;
  read.components.clear();
  for (bool more = true;;) {
    if (!cursor.next_member(more, read.key)) return false;
    if (!more) break;
    if (read.key == "id") {
      if (has_id || !cursor.read_value(id)) return false;
      has_id = true;
    } else if (read.key == "components") {
      if (has_components) return false;
      has_components = true;
      components_listed = cursor.next_is('[');
      if (!(components_listed ? read_components(cursor, read) : cursor.read_value(read.scratch))) return false;
    } else if (!cursor.read_value(read.scratch)) {
      return false;
    }
  }
  // As in the tree: entities without a component list or a numeric id spawn nothing.
  if (!components_listed || !id.is_number()) return true;
  read.types.clear();
  for (const nlohmann::json& component : read.components) read.types.push_back(component_type(component));
  count_component_types(read);
  if (std::ranges::find(read.types, std::string_view("grid")) != read.types.end()) read.spawns_grid = true;
  const int rank = entity_rank_of_types(read.types);
  read.ranked[rank].push_back({spawn_entity(id), spawn_components(read.components, read.types)});
  return true;
}

// The snapshot read from its text, or false when the direct reader refuses the text (or leaves a case to
// the tree); nothing is reported then.
bool read_snapshot_text(std::string_view text, SnapshotTextRead& read) {
  core::json_decode::JsonTextCursor cursor(text);
  // A snapshot that is no object spawns nothing; the tree's path says so, or names the fault.
  if (!cursor.enter_object()) return false;
  bool has_entities = false;
  for (bool more = true;;) {
    if (!cursor.next_member(more, read.key)) return false;
    if (!more) break;
    if (read.key != "entities") {
      if (!cursor.read_value(read.scratch)) return false;
      continue;
    }
    if (has_entities) return false;
    has_entities = true;
    if (!cursor.next_is('[')) {
      if (!cursor.read_value(read.scratch)) return false;
      continue;
    }
    if (!cursor.enter_array()) return false;
    for (bool element = true;;) {
      if (!cursor.next_element(element)) return false;
      if (!element) break;
      if (!read_entity(cursor, read)) return false;
    }
  }
  return cursor.finished();
}

std::expected<std::vector<core::WorldCommand>, SnapshotTextError> commands_of_tree(std::string_view text,
                                                                                  SnapshotFacts& facts) {
  auto parsed = core::json_decode::parse_nested_json(text);
  if (!parsed) return std::unexpected(SnapshotTextError{true, std::move(parsed.error())});
  auto commands = snapshot_to_commands(std::move(*parsed), facts);
  if (!commands) return std::unexpected(SnapshotTextError{false, std::move(commands.error())});
  return std::move(*commands);
}

}  // namespace

std::expected<std::vector<core::WorldCommand>, SnapshotTextError> snapshot_text_to_commands(std::string_view text,
                                                                                            SnapshotFacts& facts) {
  facts = {};
  std::expected<std::vector<core::WorldCommand>, SnapshotTextError> commands;
  {
    SnapshotTextRead read;
    if (!read_snapshot_text(text, read)) {
      // What was read is dropped before the tree is built.
      read = {};
      return commands_of_tree(text, facts);
    }
    facts.spawns_grid = read.spawns_grid;
    facts.component_types = std::move(read.type_counts);
    std::size_t count = 0;
    for (const auto& spawns : read.ranked) count += spawns.size();
    // One slot more for the grid spawn that the engine puts in front, which then moves the list in place.
    commands->reserve(count + 1);
    for (auto& spawns : read.ranked) {
      for (ReadSpawn& spawn : spawns) {
        if (!spawn.entity) {
          return std::unexpected(SnapshotTextError{false, "snapshot → commands: " + spawn.entity.error()});
        }
        commands->emplace_back(core::WorldCommand::Spawn{*spawn.entity, std::move(spawn.components)});
      }
    }
  }
  return commands;
}

int entity_load_rank(const nlohmann::json& entity) {
  const nlohmann::json* components = components_of(entity);
  if (components == nullptr) return 0;
  std::vector<std::string_view> types;
  types.reserve(components->size());
  for (const nlohmann::json& component : *components) types.push_back(component_type(component));
  return entity_rank_of_types(types);
}

int component_load_rank(const nlohmann::json& component) { return component_rank_of_type(component_type(component)); }

std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(const nlohmann::json& snapshot) {
  return commands_of(snapshot, nullptr);
}

std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(nlohmann::json&& snapshot) {
  return commands_of(snapshot, nullptr);
}

std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(nlohmann::json&& snapshot,
                                                                                 SnapshotFacts& facts) {
  facts = {};
  return commands_of(snapshot, &facts);
}

}  // namespace quillmere::scene
