#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {

class ComponentFactory;
class ComponentRegistry;
class ElementBehaviors;
class ElementPluginMap;

// ---- Paste ----

// Whether the registry key's factory says its component describes an element's place and structure rather
// than its content (ComponentFactory::describes_structure); paste_components_with_z never stamps those. A
// key without a factory is content.
bool is_structural_component_type(const ComponentRegistry& registry, std::string_view type);

// Copies of the components with "zIndex": z on the first component that has a non-empty string "type" that
// is not structural, and on every later such component that already had a "zIndex".
std::vector<nlohmann::json> paste_components_with_z(const ComponentRegistry& registry,
                                                    std::span<const nlohmann::json> components, std::int32_t z);
// The same stamping done on the list itself, which is handed back.
std::vector<nlohmann::json> paste_components_with_z(const ComponentRegistry& registry,
                                                    std::vector<nlohmann::json>&& components, std::int32_t z);

// The same stamping one component at a time, in list order, for a walk that reads each component's "type"
// and looks up its factory for other work as well.
class PasteZStamp {
 public:
  explicit PasteZStamp(std::int32_t z) : z_(z) {}
  // `type` is the component's string "type", null when it has none; `factory` the registry's factory of
  // that type, null when there is none.
  void stamp(nlohmann::json& component, const std::string* type, const ComponentFactory* factory);

 private:
  std::int32_t z_;
  bool stamped_ = false;
};

// The map a paste keeps from each copied element's 64-bit value (in the copying world) to its new entity.
using PasteMap = std::unordered_map<std::uint64_t, Entity>;

// Rewrites the entity references at one dotted field path of a pasted component JSON through the paste map.
// A reference found in the map becomes the new entity's value. A reference that is not in the map names an
// element that was not copied; it is dropped rather than left to name whatever entity of this board has
// that value: a single reference member is removed, an array loses that element. Values that are no
// references (text, negative or fractional numbers, null, objects) stay.
void remap_pasted_references(nlohmann::json& component, std::string_view field_path, const PasteMap& paste_map);

// Every entity reference path the component's factory declares, rewritten with remap_pasted_references; the
// paste's entry point for one component.
// A component without a string "type", or of a type without a factory, is left as it is.
void remap_pasted_component(const ComponentRegistry& registry, nlohmann::json& component, const PasteMap& paste_map);
// The same with the component's factory already looked up.
void remap_pasted_component(const ComponentFactory& factory, nlohmann::json& component, const PasteMap& paste_map);
// Whether every entity reference at the factory's reference paths (a single member or an array's element,
// as remap_pasted_references finds them) is in the paste map; values that are no references count as found.
bool pasted_references_resolve(const ComponentFactory& factory, const nlohmann::json& component,
                               const PasteMap& paste_map);

// ---- Walks over commands and index lists ----

// The entities of the spawn commands, in list order.
std::vector<Entity> spawn_entities(std::span<const WorldCommand> commands);
// For each index in order the entity in that slot; indices outside the table and empty slots are passed over.
std::vector<Entity> entities_by_index(std::span<const std::size_t> indices, std::span<const std::optional<Entity>> table);

// ---- Tables ----

// The entity is a cell (its kind a cell kind of the world's KindTraits) or a member of a group whose kind
// is a grid kind.
bool is_table_cell_or_child(const WorldContext& world, Entity entity);
// The table a cell or child belongs to: its GroupMember's group, when is_table_cell_or_child holds.
std::optional<Entity> table_parent_of(const WorldContext& world, Entity entity);

// ---- Entity-list filters: the entities of the list that pass, in list order ----

std::vector<Entity> alive_entities(const WorldContext& world, std::span<const Entity> entities);
std::vector<Entity> grouped_entities(const WorldContext& world, std::span<const Entity> entities);
std::vector<Entity> alive_grouped_entities(const WorldContext& world, std::span<const Entity> entities);
std::vector<Entity> parentless_entities(const WorldContext& world, std::span<const Entity> entities);
// The entities other than the table itself whose table_parent_of is the table.
std::vector<Entity> table_children(const WorldContext& world, std::span<const Entity> entities, Entity table);
// The entities whose behaviour lets them join the selection's bounds, and those without a behaviour.
std::vector<Entity> filter_entities_by_behavior(const ElementBehaviors& behaviors, const WorldContext& world,
                                                std::span<const Entity> entities);
// The entities of the first set that are also in the second.
std::vector<Entity> set_intersection(const std::unordered_set<Entity>& entities, const std::unordered_set<Entity>& other);
// The keys of the map that are not in the set.
template <typename V>
std::vector<Entity> set_difference(const std::unordered_map<Entity, V>& entities, const std::unordered_set<Entity>& other) {
  std::vector<Entity> out;
  for (const auto& [entity, value] : entities) {
    if (!other.contains(entity)) out.push_back(entity);
  }
  return out;
}
// Every entity whose component C names the target through the member (Parent::entity, GroupMember::group).
template <typename C>
std::vector<Entity> filtered_query(const WorldContext& world, Entity target, Entity C::*member) {
  std::vector<Entity> out;
  world.query<const C>().for_each([&](Entity entity, const C& component) {
    if (component.*member == target) out.push_back(entity);
  });
  return out;
}
// The unlocked entities that have a BoundingBox, each with its box in world space (through its Transform
// when it has one, as transformed_aabb).
std::vector<std::pair<Entity, Rect>> unlocked_bounded_entities(const WorldContext& world, std::span<const Entity> entities);

// ---- Small queries ----

// The entity's kind: its EntityType name, else the kind of the plug-in that owns it, else none.
std::optional<std::string> kind_name_of(const WorldContext& world, const ElementPluginMap& plugins, Entity entity);
// Each component with a string "type", as (type, copy), in list order.
std::vector<std::pair<std::string, nlohmann::json>> typed_components(std::span<const nlohmann::json> components);
// For each key in order that the entity has, (key, its snapshot).
std::vector<std::pair<std::string, nlohmann::json>> named_component_snapshots(const ComponentRegistry& registry,
                                                                              const WorldContext& world, Entity entity,
                                                                              std::span<const std::string_view> keys);

}  // namespace quillmere::core
