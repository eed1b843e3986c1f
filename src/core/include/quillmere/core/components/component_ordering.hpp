#pragma once

#include <cstdint>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/distribution.hpp"

// The core's own ordering rules. Each is a strict "sorts before" test meant for a stable sort; none
// allocates, changes anything or fails.
namespace quillmere::core {

class ComponentRegistry;
struct WorldContext;

// The apply rank of a component registry name: its factory's LoadRank::received, the plain rank 10 for a
// name without a factory (names match whole and byte for byte). The components of an entity that a batch
// of CRDT operations creates are applied in this order, so the entity has its kind and its transform before
// anything that reads them.
int component_apply_priority(const ComponentRegistry& registry, std::string_view name);

// Whether `a` has a lower apply rank than `b`; equal ranks keep their order under a stable sort.
bool component_apply_priority_less(const ComponentRegistry& registry, std::string_view a, std::string_view b);

// Stacking order: ZIndex value ascending (0 for an entity without one or that no longer exists), equal
// values by the 64-bit identifier ascending (generation, then index). A total order over distinct entities.
bool compare_z_index(const WorldContext& world, Entity a, Entity b);

// Centre order along x (horizontal) or y: true when a's centre, (min + max) * 0.5 in 32-bit floats, is
// lower than b's. Equal centres and NaN centres compare false both ways. Fits distribute_offsets.
bool compare_by_axis_center(bool horizontal, const DistributionItem& a, const DistributionItem& b);

}  // namespace quillmere::core
