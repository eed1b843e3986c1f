/*
 * Answers the host's questions about layout containers and their members, and hands the larger
 * jobs to the model, panel and drag code. A container is recognised mainly by its LayoutContainer
 * component, a member by the LayoutItem that names its container; the methods read and write
 * through the world or tool context they are given. A drag goes through start, then previews, then
 * either commit or cancel. For a delete, affected_by_delete has to read the memberships while they
 * still exist, and after_delete then marks the surviving containers as changed.
 */
#include "quillmere/plugins/layout/layout_plugin.hpp"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "tool/layout_drag.hpp"
#include "model/layout_factory.hpp"
#include "model/container_members.hpp"
#include "panel/layout_properties.hpp"
#include "panel/layout_property_change.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/plugins/layout/components.hpp"

namespace quillmere::plugins::layout {
namespace {

using nlohmann::json;

bool is_container(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<LayoutContainer>(entity);
}

// The name pointer is null when the component gives no type name; that counts as no match, and the
// string is read only after this check.
bool has_type(const json& component, std::string_view name) {
  const std::string* type = core::json_type_name(component);
  return type != nullptr && *type == name;
}

// The same form that length_to_json writes for an automatic length, so parse_length reads it back
// as automatic.
json automatic_length() { return json{{"kind", "auto"}}; }

// The membership every pasted element gets in the container: after the members already there, at its
// own size (a size asked for in another container means nothing in this one).
void join_container(std::vector<json>& components, core::Entity container, std::int32_t order) {
  // Every membership already in the list is rewritten, and a new one is appended only if none was
  // found. A pasted item with order 2 and a width of 300 px, joining at order 5, ends with order 5
  // and an automatic width.
  bool joined = false;
  for (json& component : components) {
    if (!has_type(component, LayoutItem::registry_key) || !component.is_object()) continue;
    component["container"] = container.to_bits();
    component["order"] = order;
    // Only keys that are present need resetting, because parse_layout_item reads a missing width
    // or height as automatic anyway.
    if (component.contains("width")) component["width"] = automatic_length();
    if (component.contains("height")) component["height"] = automatic_length();
    joined = true;
  }
  // The append waits until the loop is over, since growing the vector inside it would invalidate
  // the loop's iterators and references.
  if (joined) return;
  components.push_back(json{{"type", LayoutItem::registry_key},
                            {"container", container.to_bits()},
                            {"order", order},
                            {"width", automatic_length()},
                            {"height", automatic_length()}});
}

}  // namespace

// Either sign is enough: an entity whose type carries the container kind name is owned even when
// it has no LayoutContainer component.
bool LayoutPlugin::owns(const core::WorldContext& world, core::Entity entity) const {
  if (is_container(world, entity)) return true;
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == kind_name;
}

std::optional<json> LayoutPlugin::properties(const core::WorldContext& world, core::Entity entity) const {
  return layout_properties(world, entity);
}

// The two checks are independent, so a container that is itself a member of another container gets
// all three tags.
std::vector<std::string> LayoutPlugin::type_tags(const core::WorldContext& world, core::Entity entity) const {
  std::vector<std::string> tags;
  if (is_container(world, entity)) {
    tags.emplace_back(kind_name);
    tags.emplace_back("shape");
  }
  if (world.world.has<LayoutItem>(entity)) tags.emplace_back(LayoutItem::registry_key);
  return tags;
}

// The registry takes ownership of both factories.
void LayoutPlugin::register_components(core::ComponentRegistry& components) const {
  components.register_factory(std::make_unique<LayoutContainerFactory>());
  components.register_factory(std::make_unique<LayoutItemFactory>());
}

// The JSON is parsed once, and the one resulting change is applied to the whole span of entities.
void LayoutPlugin::apply_property(core::WorldContext& world, std::span<const core::Entity> entities,
                                  const json& property) const {
  apply_layout_property_change(world, entities, read_layout_property_change(property));
}

// Each early return leaves the pasted components exactly as they came in. Only an element that
// passes all the checks has its membership rewritten or added by join_container.
void LayoutPlugin::adopt_components(core::ToolCallContext& context, std::optional<core::Entity> entity,
                                    std::vector<json>& components, core::Entity container, std::int64_t order) const {
  // collect_container_members skips entities carrying NonLayoutItem, so a membership written here
  // would have no effect on the container's member list.
  if (entity && context.world.world.has<NonLayoutItem>(*entity)) return;
  // A pasted container keeps its own place; its members, pasted beside it, name its copy.
  if (std::ranges::any_of(components, [](const json& c) { return has_type(c, LayoutContainer::registry_key); })) return;
  // A part of another element stands relative to its parent and is placed with it, never by a layout.
  if (std::ranges::any_of(components, [](const json& c) { return has_type(c, "parent"); })) return;
  // Outside every container a membership stays only when its container is pasted along (the host maps it to
  // the copy); the host leaves out every other, whose container is not part of the paste.
  if (container.generation == 0) return;
  // The order is a 32-bit value on the member; the codec would keep the same low bits.
  join_container(components, container, static_cast<std::int32_t>(order));
}

void LayoutPlugin::drag_start(core::ToolCallContext& context, std::span<const core::Entity> entities) const {
  start_layout_drag(context, entities);
}

void LayoutPlugin::drag_preview(core::ToolCallContext& context) const { move_layout_drag(context); }

void LayoutPlugin::drag_cancel(core::ToolCallContext& context) const { clean_up_layout_drag(context.interaction); }

std::optional<core::UiEvent> LayoutPlugin::drag_commit(core::ToolCallContext& context) const {
  return drop_layout_drag(context);
}

// The second value is the number of present members, so a container holding three yields 3, one
// past the last of the orders 0, 1, 2. Members that collect_container_members leaves out, such as
// those with NonLayoutItem, are not counted.
std::optional<core::DropTarget> LayoutPlugin::drop_target_at(core::ToolCallContext& context, core::Vec2 point) const {
  const auto container = smallest_container_at(context.world, point);
  if (!container) return std::nullopt;
  const std::size_t members = collect_container_members(context.world, context.behaviors, *container).size();
  return core::DropTarget{*container, members};
}

// Only the direct container is compared; an element two levels below a dragged container does not
// match through the outer one. The is_container test matters because an item parsed without a
// container names its own entity, and a plain element must not count as moving with itself.
bool LayoutPlugin::moves_with(core::ToolCallContext& context, std::span<const core::Entity> entities,
                              core::Entity entity) const {
  const core::WorldContext& world = context.world;
  const auto item = world.get<LayoutItem>(entity);
  if (!item) return false;
  return std::ranges::any_of(entities, [&](core::Entity dragged) {
    return dragged == item->container && is_container(world, dragged);
  });
}

// Only changes to the given entities themselves count, and only if they are members or containers.
// A change to some other member of the same container does not make the result true.
bool LayoutPlugin::previews_stale(core::ToolCallContext& context, std::span<const core::Entity> entities) const {
  if (entities.empty()) return false;
  const core::WorldContext& world = context.world;
  const core::EntitySet changed =
      world.changes.changed_entities_of<core::Transform, core::BoundingBox, LayoutItem, LayoutContainer>();
  if (changed.empty()) return false;
  return std::ranges::any_of(entities, [&](core::Entity entity) {
    return changed.contains(entity) && (world.world.has<LayoutItem>(entity) || is_container(world, entity));
  });
}

// The same test as owns, true as soon as one entity passes it and false for an empty span.
bool LayoutPlugin::manages_any(const core::WorldContext& world, std::span<const core::Entity> entities) const {
  return std::ranges::any_of(entities, [&](core::Entity entity) {
    if (is_container(world, entity)) return true;
    const auto type = world.get<core::EntityType>(entity);
    return type && type->name == kind_name;
  });
}

// Unlike manages_any, this one also counts members, while the entity type name alone is not
// enough. One such entity in a mixed selection decides the answer for the whole selection.
bool LayoutPlugin::suppresses_selection_update(const core::WorldContext& world,
                                               std::span<const core::Entity> selection) const {
  return std::ranges::any_of(selection, [&](core::Entity entity) {
    return world.world.has<LayoutItem>(entity) || is_container(world, entity);
  });
}

// Lists each container once, in the order it is first met: deleting members of A, B and A again
// gives A, B. A listed container may itself be among the deleted entities, which is why
// after_delete checks again.
std::vector<core::Entity> LayoutPlugin::affected_by_delete(const core::WorldContext& world,
                                                           std::span<const core::Entity> entities) const {
  std::vector<core::Entity> containers;
  std::unordered_set<core::Entity> seen;
  for (const core::Entity entity : entities) {
    const auto item = world.get<LayoutItem>(entity);
    if (item && seen.insert(item->container).second) containers.push_back(item->container);
  }
  return containers;
}

void LayoutPlugin::after_delete(core::WorldContext& world, std::span<const core::Entity> entities) const {
  // The members left keep their orders; the gap in the numbering changes nothing in the arrangement.
  for (const core::Entity container : entities) {
    // The container's own component is untouched when a member goes, so the change has to be
    // recorded by hand. Containers that went in the same delete fail the check and are skipped.
    if (is_container(world, container)) world.changes.mark_changed<LayoutContainer>(container);
  }
}

}  // namespace quillmere::plugins::layout
