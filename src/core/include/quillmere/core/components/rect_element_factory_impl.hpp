/*
 * Carries an element between its JSON and its components in the world. Creating and replacing both
 * parse the whole JSON into a record before changing the world, then share one install path;
 * serializing reads the components back out. The codec itself holds only the kind's description,
 * so all element state lives in the world.
 */
#pragma once

// The member functions of RectElementFactory, for the one source file of each kind that instantiates it.

#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_error.hpp"
#include "quillmere/core/components/rect_element_factory.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

// Expects a record that has already been read in full. An existing Transform wins over the
// record's placement, so a caller that wants the JSON's placement applied must take the old
// Transform off first.
template <typename Source>
ComponentResult RectElementFactory<Source>::install(WorldContext& world, Entity entity, Record record) const {
  if (auto placed = insert_rect_element_placement(world, entity, record.placement); !placed) return placed;
  // The size is copied out here because the next insert moves the source away, and the bounds
  // still need it afterwards.
  const float width = record.source.width;
  const float height = record.source.height;
  if (auto inserted = world.insert_component(entity, std::move(record.source)); !inserted) {
    return rect_element_insert_failure(kind_.source_name, inserted.error());
  }
  return finish_rect_element(world, entity, width, height, record.z_index, kind_);
}

template <typename Source>
ComponentResult RectElementFactory<Source>::create(WorldContext& world, Entity entity,
                                                   const nlohmann::json& component) const {
  auto record = read(component);
  if (!record) return std::unexpected(ComponentError::parse_error(std::move(record.error())));
  return install(world, entity, std::move(*record));
}

template <typename Source>
ComponentResult RectElementFactory<Source>::remove(WorldContext& world, Entity entity) const {
  (void)world.remove_component<Source>(entity);
  // The kind's marker mode is passed on so that the marker comes off the same way it was put on.
  remove_rect_element_parts(world, entity, kind_.marker);
  return {};
}

template <typename Source>
ComponentResult RectElementFactory<Source>::replace(WorldContext& world, Entity entity,
                                                    const nlohmann::json& component) const {
  // Read before removing: a JSON that builds no element must not strip the element it was meant to update.
  auto record = read(component);
  if (!record) return std::unexpected(ComponentError::parse_error(std::move(record.error())));
  (void)remove(world, entity);
  // The removal above has taken off the Transform, so the new placement takes effect. If an insert
  // fails here, the old components are not put back.
  return install(world, entity, std::move(*record));
}

template <typename Source>
std::optional<nlohmann::json> RectElementFactory<Source>::serialize(const WorldContext& world, Entity entity) const {
  const auto source = world.get<Source>(entity);
  const auto transform = world.get<Transform>(entity);
  if (!source || !transform) return std::nullopt;
  nlohmann::json out = nlohmann::json::object();
  out["type"] = std::string(Source::registry_key);
  write_source(out, *source);
  const auto z = world.get<ZIndex>(entity);
  // An element without a ZIndex counts as 0, which leaves "zIndex" out of the JSON.
  write_rect_element_extent(out, source->width, source->height, *transform, z ? z->value : 0);
  return out;
}

template <typename Source>
std::optional<nlohmann::json> RectElementFactory<Source>::snapshot(const WorldContext& world, Entity entity) const {
  return serialize(world, entity);
}

}  // namespace quillmere::core
