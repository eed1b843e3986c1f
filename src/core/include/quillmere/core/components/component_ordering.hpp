#pragma once

#include <cstdint>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/distribution.hpp"

// The core's own ordering rules. Each is a strict "sorts before" test meant for a stable sort; none
// allocates, changes anything or fails.
namespace quillmere::core {

struct WorldContext;

// The apply rank of a component registry name: "entity_type" 0, "transform" 1, "disable-shape-text" 2,
// "layout" 3, "shape" 4, any other name 10. Names match whole and byte for byte ("layout-item" is 10).
// The components of an entity that a batch of CRDT operations creates are applied in this order, so the
// entity has its kind and its transform before anything that reads them.
std::uint8_t component_apply_priority(std::string_view name);

// Whether `a` has a lower apply rank than `b`; equal ranks keep their order under a stable sort.
bool component_apply_priority_less(std::string_view a, std::string_view b);

// Stacking order: ZIndex value ascending (0 for an entity without one or that no longer exists), equal
// values by the 64-bit identifier ascending (generation, then index). A total order over distinct entities.
bool compare_z_index(const WorldContext& world, Entity a, Entity b);

// Centre order along x (horizontal) or y: true when a's centre, (min + max) * 0.5 in 32-bit floats, is
// lower than b's. Equal centres and NaN centres compare false both ways. Fits distribute_offsets.
bool compare_by_axis_center(bool horizontal, const DistributionItem& a, const DistributionItem& b);

}  // namespace quillmere::core
