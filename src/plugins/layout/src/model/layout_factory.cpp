/*
 * Puts the layout settings and the memberships on entities, replaces and removes them, and turns
 * them back into JSON through the codec. For a container, create and replace both end in
 * complete_container, which gives the shape the marker, kind name, text setting and z index of a
 * container element. Only a failure to write the component itself is reported; the results of
 * those follow-up steps are dropped. A membership needs no such completion.
 */
#include "model/layout_factory.hpp"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "model/layout_codec.hpp"
#include "quillmere/core/components/disable_shape_text.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/z_index.hpp"

namespace quillmere::plugins::layout {
namespace {

using core::Entity;
using nlohmann::json;

// This array and the next have static storage because the factories hand out spans over them,
// which must stay valid after the call returns.
constexpr std::array<std::string_view, 4> container_kind_components{"entity_type", "disable-shape-text", "layout",
                                                                    "shape"};
// The key under which layout_item_to_json writes the container's id, the one value in a membership
// that refers to another entity.
constexpr std::array<std::string_view, 1> item_reference_fields{"container"};

// Containers lie under every other element of the normal layer.
constexpr core::ZIndex container_z_index{-1000000, core::ZIndex::normal_layer};

// The prefix is joined to the error text as it stands, so callers end it with a colon and a space.
core::ComponentResult layout_failure(std::string_view prefix, const core::WorldError& error) {
  return std::unexpected(core::ComponentError::parse_error(fmt::format("{}{}", prefix, error)));
}

// Overwrites T in place (recording the change) when the entity carries one, else inserts it.
template <typename T>
std::expected<void, core::WorldError> overwrite_or_insert(core::WorldContext& world, Entity entity, T value) {
  // Writing through the stored reference does not go through insert_component, so this branch
  // marks the change itself.
  if (auto stored = world.get_mut<T>(entity)) {
    *stored = std::move(value);
    world.changes.mark_changed<T>(entity);
    return {};
  }
  return world.insert_component(entity, std::move(value));
}

// What makes a shape with container settings a container element, once the settings are on it.
void complete_container(core::WorldContext& world, Entity entity) {
  // Each step acts only where something is missing or different, so running this again on a
  // finished container, as replace does, adds nothing twice.
  if (!world.world.has<core::ElementMarker>(entity)) (void)world.insert_component(entity, core::ElementMarker{});
  if (!world.world.has<core::DisableShapeText>(entity)) (void)world.insert_component(entity, core::DisableShapeText{});
  if (auto type = world.get_mut<core::EntityType>(entity)) {
    // The type is marked as changed only when the name really differs; otherwise every replacement
    // of the settings would also be recorded as a change of kind.
    if (type->name != LayoutContainerFactory::element_kind_name) {
      type->name = std::string(LayoutContainerFactory::element_kind_name);
      world.changes.mark_changed<core::EntityType>(entity);
    }
  } else {
    (void)world.insert_component(entity, core::EntityType{std::string(LayoutContainerFactory::element_kind_name)});
  }
  (void)pin_container_z_index(world, entity);
  // The settings are marked on every path, including create, where they were inserted and not
  // overwritten.
  world.changes.mark_changed<LayoutContainer>(entity);
}

}  // namespace

// Returns true only when the z index was written. False means either that it already had the
// pinned value or that inserting it failed.
bool pin_container_z_index(core::WorldContext& world, Entity entity) {
  if (auto stored = world.get_mut<core::ZIndex>(entity)) {
    if (*stored == container_z_index) return false;
    *stored = container_z_index;
    world.changes.mark_changed<core::ZIndex>(entity);
    return true;
  }
  return world.insert_component(entity, container_z_index).has_value();
}

core::ComponentResult LayoutContainerFactory::create(core::WorldContext& world, Entity entity,
                                                     const json& component) const {
  // On failure the function leaves before complete_container, so a shape without settings is not
  // turned into a container element.
  if (auto inserted = world.insert_component(entity, parse_layout_settings(component)); !inserted) {
    return layout_failure("Failed to insert layout: ", inserted.error());
  }
  complete_container(world, entity);
  return {};
}

// Succeeds whether or not the components were present. The marker, the kind name and the z index
// stay on the entity.
core::ComponentResult LayoutContainerFactory::remove(core::WorldContext& world, Entity entity) const {
  (void)world.remove_component<LayoutContainer>(entity);
  (void)world.remove_component<core::DisableShapeText>(entity);
  return {};
}

core::ComponentResult LayoutContainerFactory::replace(core::WorldContext& world, Entity entity,
                                                      const json& component) const {
  // Works on an entity without settings too, in which case they are inserted as in create.
  if (auto written = overwrite_or_insert(world, entity, parse_layout_settings(component)); !written) {
    return layout_failure("Failed to set layout component: ", written.error());
  }
  complete_container(world, entity);
  return {};
}

std::optional<json> LayoutContainerFactory::serialize(const core::WorldContext& world, Entity entity) const {
  const auto stored = world.get<LayoutContainer>(entity);
  if (!stored) return std::nullopt;
  return layout_container_to_json(*stored);
}

// A snapshot is the same JSON as the serialised form, and likewise none when the entity has no
// settings.
std::optional<json> LayoutContainerFactory::snapshot(const core::WorldContext& world, Entity entity) const {
  return serialize(world, entity);
}

std::optional<std::string_view> LayoutContainerFactory::element_kind() const { return element_kind_name; }

std::optional<std::span<const std::string_view>> LayoutContainerFactory::kind_component_types() const {
  return std::span<const std::string_view>(container_kind_components);
}

core::ComponentResult LayoutItemFactory::create(core::WorldContext& world, Entity entity, const json& component) const {
  // The entity is passed as the fallback container, so a membership whose JSON names none refers
  // to its own entity.
  if (auto inserted = world.insert_component(entity, parse_layout_item(component, entity)); !inserted) {
    return layout_failure("Failed to insert layout-item: ", inserted.error());
  }
  return {};
}

core::ComponentResult LayoutItemFactory::remove(core::WorldContext& world, Entity entity) const {
  // When there was no membership to remove, the change is still recorded, but only for an entity
  // that exists in the world.
  if (!world.remove_component<LayoutItem>(entity) && world.world.contains(entity)) {
    world.changes.mark_changed<LayoutItem>(entity);
  }
  return {};
}

core::ComponentResult LayoutItemFactory::replace(core::WorldContext& world, Entity entity,
                                                 const json& component) const {
  // The whole membership is replaced, not merged: a key absent from the new JSON goes back to its
  // default, so leaving out "order" sets it to 0.
  if (auto written = overwrite_or_insert(world, entity, parse_layout_item(component, entity)); !written) {
    return layout_failure("Failed to set layout-item component: ", written.error());
  }
  return {};
}

std::optional<json> LayoutItemFactory::serialize(const core::WorldContext& world, Entity entity) const {
  const auto stored = world.get<LayoutItem>(entity);
  if (!stored) return std::nullopt;
  return layout_item_to_json(*stored);
}

std::optional<json> LayoutItemFactory::snapshot(const core::WorldContext& world, Entity entity) const {
  return serialize(world, entity);
}

std::span<const std::string_view> LayoutItemFactory::entity_ref_fields() const { return item_reference_fields; }

}  // namespace quillmere::plugins::layout
