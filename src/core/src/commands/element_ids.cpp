/*
 * Hands out wire ids for new elements from a range tied to an ordinal and binds them to local
 * entities. The first id is computed from the ordinal and the world's highest mapped index; later
 * ones count up from the cursor kept in the range. When the range yields none, callers fall back
 * to a plain local entity or its bits.
 */
#include "quillmere/core/commands/element_ids.hpp"

#include <limits>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::core {

namespace {

constexpr std::uint64_t ids_per_ordinal = 65536;
constexpr std::uint64_t largest_index = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t element_generation = 1;

// ordinal * 65536 + 65536 + mapped, or none when it lies beyond the 32-bit index space (every overflow of
// the 64-bit arithmetic included).
std::optional<std::uint64_t> first_index(std::uint64_t ordinal, std::uint64_t mapped) {
  // The quotient is 65535, so ordinal 65534 is the last one accepted; its range starts at
  // 4294901760 plus mapped.
  if (ordinal >= largest_index / ids_per_ordinal) return std::nullopt;
  const std::uint64_t index = ordinal * ids_per_ordinal + ids_per_ordinal + mapped;
  if (index > largest_index) return std::nullopt;
  return index;
}

}  // namespace

std::optional<std::uint64_t> next_element_wire_id(ElementIdRange& range, const WorldContext& world) {
  if (!range.id_ordinal) return std::nullopt;
  const auto index = range.next_index ? std::optional(*range.next_index)
                                      : first_index(*range.id_ordinal, world.max_mapped_wire_index());
  if (!index || *index > largest_index) {
    utils::logger("quillmere_core::wire_ids")
        .error("element id range of ordinal {} is exhausted; the new element gets no wire id", *range.id_ordinal);
    return std::nullopt;
  }
  // The cursor may step to 2^32, which the check above refuses on the next call.
  range.next_index = *index + 1;
  // Index 65546 becomes 4295032842: generation 1 in the high half, the index in the low half.
  return (element_generation << 32) | *index;
}

Entity allocate_element_entity(ElementIdRange& range, WorldContext& world) {
  if (const auto wire_id = next_element_wire_id(range, world)) return world.local_entity_for_wire_id(*wire_id);
  return world.spawn();
}

std::uint64_t assign_element_wire_id(ElementIdRange& range, WorldContext& world, Entity entity) {
  // An entity that already has a wire id keeps it, and the range is not advanced.
  if (const auto mapped = world.mapped_wire_id(entity)) return *mapped;
  const auto wire_id = next_element_wire_id(range, world);
  if (!wire_id) return entity.to_bits();
  world.entity_by_wire_id.insert_or_assign(*wire_id, entity);
  world.wire_id_by_entity.insert_or_assign(entity, *wire_id);
  world.placeholders.erase(entity);
  return *wire_id;
}

}  // namespace quillmere::core
