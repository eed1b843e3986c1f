/*
 * Shared steps for elements that occupy a rectangle: reading placement from JSON, inserting and
 * removing their components, and writing their extent back. Inserts that can fail the operation
 * turn a WorldError into a parse error naming the component. The element marker goes either
 * through the context or straight to the inner world, as ElementMarkerChange selects, on both
 * insertion and removal.
 */
#include "quillmere/core/components/rect_element_factory.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_error.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {

void read_rect_element_placement(const nlohmann::json& component, Transform& placement, std::int32_t& z_index) {
  placement = element_placement_from_json(component);
  z_index = element_z_index_from_json(component);
}

ComponentResult rect_element_insert_failure(std::string_view what, const WorldError& error) {
  return std::unexpected(ComponentError::parse_error(fmt::format("Failed to insert {}: {}", what, error)));
}

// An existing Transform is kept and counts as success, so the placement passed in only applies to
// an entity that has none.
ComponentResult insert_rect_element_placement(WorldContext& world, Entity entity, const Transform& placement) {
  if (world.world.has<Transform>(entity)) return {};
  if (auto inserted = world.insert_component(entity, placement); !inserted) {
    return rect_element_insert_failure("transform", inserted.error());
  }
  return {};
}

ComponentResult finish_rect_element(WorldContext& world, Entity entity, float width, float height, std::int32_t z_index,
                                    const RectElementKind& kind) {
  // Bounds are local and centred on the origin: 200 by 100 gives (-100, -50) to (100, 50). The
  // position stays in the Transform.
  const BoundingBox bounds{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  if (auto inserted = world.insert_component(entity, bounds); !inserted) {
    return rect_element_insert_failure("bounds", inserted.error());
  }
  if (auto inserted = world.insert_component(entity, ZIndex{z_index, ZIndex::normal_layer}); !inserted) {
    return rect_element_insert_failure("zIndex", inserted.error());
  }
  // An entity with a parent gets no marker, so a Parent must be in place before this call to have
  // that effect.
  if (!world.world.has<ElementMarker>(entity) && !world.world.has<Parent>(entity)) {
    if (kind.marker == ElementMarkerChange::recorded) {
      (void)world.insert_component(entity, ElementMarker{});
    } else {
      (void)world.world.insert(entity, ElementMarker{});
    }
  }
  // An entity type already present wins over the kind's own. The results of this insert and the
  // marker's are dropped, so only bounds and z-index can make the function fail.
  if (!world.world.has<EntityType>(entity)) {
    (void)world.insert_component(entity, EntityType{std::string(kind.element_kind)});
  }
  return {};
}

// EntityType and Parent are left on the entity; only the placement, bounds, z-index and marker go.
void remove_rect_element_parts(WorldContext& world, Entity entity, ElementMarkerChange marker) {
  (void)world.remove_component<Transform>(entity);
  (void)world.remove_component<BoundingBox>(entity);
  (void)world.remove_component<ZIndex>(entity);
  if (marker == ElementMarkerChange::recorded) {
    (void)world.remove_component<ElementMarker>(entity);
  } else {
    (void)world.world.remove<ElementMarker>(entity);
  }
}

void write_rect_element_extent(nlohmann::json& out, float width, float height, const Transform& transform,
                               std::int32_t z_index) {
  // Non-finite numbers are written as null by f32_to_json.
  out["width"] = f32_to_json(width);
  out["height"] = f32_to_json(height);
  out["x"] = f32_to_json(transform.position.x);
  out["y"] = f32_to_json(transform.position.y);
  write_turn_scale_and_stacking(out, transform, z_index);
}

}  // namespace quillmere::core
