/*
 * Prepares copied component JSON for pasting and answers small questions about lists of entities.
 * A paste stamps one z-order value over an entity's components and rewrites the entity references
 * inside them through a PasteMap from old ids to new entities, using the reference field paths
 * that a component's factory or the registry supplies. A separate read-only check tells beforehand
 * whether that rewriting would drop a reference. The remaining helpers filter entities by what the
 * world holds for them and return new vectors, leaving the world unchanged.
 */
#include "quillmere/core/clipboard/paste_helpers.hpp"

#include <algorithm>
#include <array>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/locked.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::core {

namespace {

using nlohmann::json;

// A reference: a non-negative integer in integer form.
std::optional<std::uint64_t> reference_of(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // JSON can hold a non-negative integer in signed form too, so a signed 5 is the same reference
  // as an unsigned 5. Negative numbers, floats such as 5.0 and strings are not references, and
  // callers leave them as they are.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace

// An unregistered type counts as not structural, which matches PasteZStamp::stamp, where a null
// factory does not stop the stamping.
bool is_structural_component_type(const ComponentRegistry& registry, std::string_view type) {
  const ComponentFactory* factory = registry.factory_for_name(type);
  return factory != nullptr && factory->describes_structure();
}

std::vector<json> paste_components_with_z(const ComponentRegistry& registry, std::span<const json> components,
                                          std::int32_t z) {
  // The temporary vector selects the rvalue overload, so the caller's components stay unchanged
  // and only the copy is stamped.
  return paste_components_with_z(registry, std::vector<json>(components.begin(), components.end()), z);
}

std::vector<json> paste_components_with_z(const ComponentRegistry& registry, std::vector<json>&& components,
                                          std::int32_t z) {
  std::vector<json> out = std::move(components);
  // One stamp serves one entity's component list, because it remembers whether an earlier
  // component was already stamped. Sharing it between entities could leave a later entity without
  // a zIndex.
  PasteZStamp stamp(z);
  for (json& component : out) {
    if (!component.is_object()) continue;
    const auto found = component.find("type");
    // Points into the component itself instead of copying the text, so it is valid only while that
    // member stays in place. A missing or non-text type gives null, and stamp then leaves the
    // component alone.
    const std::string* type = found != component.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
    stamp.stamp(component, type, type == nullptr ? nullptr : registry.factory_for_name(*type));
  }
  return out;
}

// Overwrites zIndex wherever an eligible component has one, but adds it only to the first eligible
// component. With z = 9, the list {no zIndex}, {zIndex 3}, {no zIndex} becomes 9, 9 and still
// none, so the order of the components matters.
void PasteZStamp::stamp(json& component, const std::string* type, const ComponentFactory* factory) {
  if (type == nullptr || type->empty() || !component.is_object()) return;
  if (factory != nullptr && factory->describes_structure()) return;
  auto& members = component.get_ref<json::object_t&>();
  const auto found = members.find("zIndex");
  if (found != members.end()) {
    found->second = z_;
  } else if (!stamped_) {
    members.emplace("zIndex", z_);
  }
  // Set after an overwrite as well as after an insertion, so later components without a zIndex do
  // not gain one.
  stamped_ = true;
}

// Run this once per field: the written values are new ids, and a second pass would look them up as
// old ones and drop or redirect them. A path that is missing or passes through something other
// than an object changes nothing.
void remap_pasted_references(json& component, std::string_view field_path, const PasteMap& paste_map) {
  json* current = &component;
  std::string_view rest = field_path;
  for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
    if (!current->is_object()) return;
    const auto member = current->find(std::string(rest.substr(0, dot)));
    if (member == current->end()) return;
    current = &*member;
    // For "a.b.c" the loop descends through a and b and leaves "c" in rest, so the last name is
    // looked up while its parent object is still at hand for the erase below.
    rest = rest.substr(dot + 1);
  }
  if (!current->is_object()) return;
  const auto member = current->find(std::string(rest));
  if (member == current->end()) return;

  const auto mapped = [&](std::uint64_t reference) -> std::optional<std::uint64_t> {
    const auto found = paste_map.find(reference);
    if (found == paste_map.end()) return std::nullopt;
    return found->second.to_bits();
  };

  if (const auto reference = reference_of(*member)) {
    if (const auto target = mapped(*reference)) {
      *member = *target;
    } else {
      // A single reference to an entity outside the paste is removed with its key, so no stale id
      // remains. The iterator is invalid afterwards, hence the return right after.
      current->erase(member);
    }
    return;
  }
  if (!member->is_array()) return;
  json kept = json::array();
  // Rebuilds the array in its old order, dropping unmapped references and keeping elements that
  // are not references. If 4 maps to 12 and 9 is unmapped, [4, 9, "x"] becomes [12, "x"]. An array
  // can end up empty, but its key stays.
  for (json& element : *member) {
    if (const auto reference = reference_of(element)) {
      if (const auto target = mapped(*reference)) kept.push_back(*target);
      continue;
    }
    kept.push_back(std::move(element));
  }
  *member = std::move(kept);
}

namespace {

// The member at a dotted path, or null where the path leaves the objects.
const json* member_at_path(const json& component, std::string_view field_path) {
  const json* current = &component;
  std::string_view rest = field_path;
  for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
    if (!current->is_object()) return nullptr;
    const auto member = current->find(std::string(rest.substr(0, dot)));
    if (member == current->end()) return nullptr;
    current = &*member;
    rest = rest.substr(dot + 1);
  }
  if (!current->is_object()) return nullptr;
  const auto member = current->find(std::string(rest));
  return member == current->end() ? nullptr : &*member;
}

bool reference_found(const json& value, const PasteMap& paste_map) {
  const auto reference = reference_of(value);
  // A value that is not a reference counts as found, since remapping would not drop it.
  return !reference || paste_map.contains(*reference);
}

}  // namespace

// Walks the same paths as remap_pasted_references without changing anything, and returns false at
// the first reference that remapping would drop. Absent fields and empty arrays pass. Call it
// before remapping, while the component still holds the old ids.
bool pasted_references_resolve(const ComponentFactory& factory, const json& component, const PasteMap& paste_map) {
  for (const std::string_view path : factory.entity_ref_fields()) {
    const json* member = member_at_path(component, path);
    if (member == nullptr) continue;
    if (member->is_array()) {
      for (const json& element : *member) {
        if (!reference_found(element, paste_map)) return false;
      }
    } else if (!reference_found(*member, paste_map)) {
      return false;
    }
  }
  return true;
}

void remap_pasted_component(const ComponentRegistry& registry, json& component, const PasteMap& paste_map) {
  if (!component.is_object()) return;
  const auto type = component.find("type");
  if (type == component.end() || !type->is_string()) return;
  for (const std::string_view path : registry.entity_ref_fields(type->get_ref<const std::string&>())) {
    remap_pasted_references(component, path, paste_map);
  }
}

// For callers that already have the factory: it skips the lookup by type and does not check that
// the component's type belongs to this factory.
void remap_pasted_component(const ComponentFactory& factory, json& component, const PasteMap& paste_map) {
  if (!component.is_object()) return;
  for (const std::string_view path : factory.entity_ref_fields()) remap_pasted_references(component, path, paste_map);
}

std::vector<Entity> spawn_entities(std::span<const WorldCommand> commands) {
  std::vector<Entity> out;
  for (const auto& command : commands) {
    if (const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind)) out.push_back(spawn->entity);
  }
  return out;
}

// Indices beyond the table and empty slots are skipped, so the result may be shorter than the
// indices and not line up with them. For indices 0, 2, 7 and a table of A, empty, B, the result is
// A, B.
std::vector<Entity> entities_by_index(std::span<const std::size_t> indices,
                                      std::span<const std::optional<Entity>> table) {
  std::vector<Entity> out;
  for (const std::size_t index : indices) {
    if (index < table.size() && table[index]) out.push_back(*table[index]);
  }
  return out;
}

bool is_table_cell_or_child(const WorldContext& world, Entity entity) {
  if (is_cell_entity(world, entity)) return true;
  const auto member = world.get<GroupMember>(entity);
  return member && is_grid_entity(world, member->group);
}

// Empty for a cell that has no GroupMember. For a cell, the group is returned without checking
// that it is a grid; for other entities is_table_cell_or_child has already checked that.
std::optional<Entity> table_parent_of(const WorldContext& world, Entity entity) {
  if (!is_table_cell_or_child(world, entity)) return std::nullopt;
  const auto member = world.get<GroupMember>(entity);
  if (!member) return std::nullopt;
  return member->group;
}

std::vector<Entity> alive_entities(const WorldContext& world, std::span<const Entity> entities) {
  std::vector<Entity> out;
  for (const Entity e : entities) {
    if (world.world.contains(e)) out.push_back(e);
  }
  return out;
}

std::vector<Entity> grouped_entities(const WorldContext& world, std::span<const Entity> entities) {
  std::vector<Entity> out;
  for (const Entity e : entities) {
    if (world.get<GroupMember>(e)) out.push_back(e);
  }
  return out;
}

std::vector<Entity> alive_grouped_entities(const WorldContext& world, std::span<const Entity> entities) {
  std::vector<Entity> out;
  for (const Entity e : entities) {
    // Existence is tested first, so the component is read only for entities the world still
    // contains.
    if (world.world.contains(e) && world.get<GroupMember>(e)) out.push_back(e);
  }
  return out;
}

std::vector<Entity> parentless_entities(const WorldContext& world, std::span<const Entity> entities) {
  std::vector<Entity> out;
  for (const Entity e : entities) {
    if (!world.get<Parent>(e)) out.push_back(e);
  }
  return out;
}

std::vector<Entity> table_children(const WorldContext& world, std::span<const Entity> entities, Entity table) {
  std::vector<Entity> out;
  for (const Entity e : entities) {
    // An entity without a table parent yields an empty optional, which never equals the table. The
    // table itself is left out even if its own membership would match.
    if (e != table && table_parent_of(world, e) == table) out.push_back(e);
  }
  return out;
}

std::vector<Entity> filter_entities_by_behavior(const ElementBehaviors& behaviors, const WorldContext& world,
                                                std::span<const Entity> entities) {
  std::vector<Entity> out;
  for (const Entity e : entities) {
    if (behavior_joins_selection_bounds(behaviors, world, e)) out.push_back(e);
  }
  return out;
}

// The result follows the iteration order of the first set, which is unspecified, so a caller that
// needs a stable order must sort it.
std::vector<Entity> set_intersection(const std::unordered_set<Entity>& entities,
                                     const std::unordered_set<Entity>& other) {
  std::vector<Entity> out;
  for (const Entity e : entities) {
    if (other.contains(e)) out.push_back(e);
  }
  return out;
}

std::vector<std::pair<Entity, Rect>> unlocked_bounded_entities(const WorldContext& world,
                                                               std::span<const Entity> entities) {
  std::vector<std::pair<Entity, Rect>> out;
  for (const Entity e : entities) {
    if (world.get<Locked>(e)) continue;
    const auto bounds = world.get<BoundingBox>(e);
    if (!bounds) continue;
    // Without a Transform the stored box is used as it stands; with one, it is replaced by the
    // axis-aligned box of the transformed bounds.
    Rect rect{bounds->min.x, bounds->min.y, bounds->max.x, bounds->max.y};
    if (const auto transform = world.get<Transform>(e)) rect = transformed_aabb(*bounds, *transform);
    out.emplace_back(e, rect);
  }
  return out;
}

// The entity's own EntityType takes precedence, and the plugins are asked only when it has none.
std::optional<std::string> kind_name_of(const WorldContext& world, const ElementPluginMap& plugins, Entity entity) {
  if (const auto type = world.get<EntityType>(entity)) return type->name;
  if (const auto* owner = plugins.plugin_for_entity(world, entity)) return std::string(owner->kind());
  return std::nullopt;
}

// Components sharing a type each keep their own pair, in input order, and the component is copied
// whole, including its "type" member.
std::vector<std::pair<std::string, json>> typed_components(std::span<const json> components) {
  std::vector<std::pair<std::string, json>> out;
  for (const json& component : components) {
    if (!component.is_object()) continue;
    const auto type = component.find("type");
    if (type == component.end() || !type->is_string()) continue;
    out.emplace_back(type->get<std::string>(), component);
  }
  return out;
}

std::vector<std::pair<std::string, json>> named_component_snapshots(const ComponentRegistry& registry,
                                                                    const WorldContext& world, Entity entity,
                                                                    std::span<const std::string_view> keys) {
  std::vector<std::pair<std::string, json>> out;
  for (const std::string_view key : keys) {
    // Keys without a snapshot are left out, so match results by name and not by position.
    if (auto snapshot = registry.snapshot_component(world, entity, key)) out.emplace_back(std::string(key), std::move(*snapshot));
  }
  return out;
}

}  // namespace quillmere::core
