#pragma once

#include <cstdint>
#include <optional>

#include "quillmere/core/ecs/entity.hpp"

// Wire ids for elements created on this client, taken from the id range the service assigns to the session
// (its "id_ordinal"): generation 1 and indices from ordinal * 65536 + 65536 upward, shifted past every index
// the world already maps.
namespace quillmere::core {

struct WorldContext;

// The session's allocation state, owned by the board engine host next to its world.
struct ElementIdRange {
  // Set whenever the service announces the session's ordinal; none before the first announcement.
  std::optional<std::uint64_t> id_ordinal;
  // The index the next allocation uses; none until the first allocation after an ordinal.
  std::optional<std::uint64_t> next_index;

  // A newly announced ordinal (also the same one again) restarts the range above what is mapped then.
  void set_ordinal(std::uint64_t ordinal) {
    id_ordinal = ordinal;
    next_index.reset();
  }
};

// The next wire id of the range; none while no ordinal is known. Ids never wrap into the indices of other
// sessions' elements: when the range has passed index 2^32 - 1 the result is none too, with an error logged.
std::optional<std::uint64_t> next_element_wire_id(ElementIdRange& range, const WorldContext& world);

// The entity of a new element: mapped to the next wire id of the range, or a plain unmapped entity when
// the range gives none.
Entity allocate_element_entity(ElementIdRange& range, WorldContext& world);

// Gives an entity that has no wire id one from the range, recorded both ways (the entity is no placeholder
// from then on), and returns the entity's wire id; an entity already mapped keeps its id, and without an id
// from the range the entity's own value is returned and nothing is recorded.
std::uint64_t assign_element_wire_id(ElementIdRange& range, WorldContext& world, Entity entity);

}  // namespace quillmere::core
