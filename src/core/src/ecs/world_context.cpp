#include "quillmere/core/ecs/world_context.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace quillmere::core {

namespace {
// The generation of identifiers chosen by fresh_entity_id(): far above what a board's own allocation
// reaches, so they stay apart from the store's identifiers.
constexpr std::uint32_t fresh_generation = 1u << 20;
}  // namespace

WorldContext::~WorldContext() {
  world = EntityStore{};
  changes = ChangeTracker{};
  resources = Resources{};
}

Entity WorldContext::spawn() {
  ++change_counter;
  const Entity entity = world.spawn();
  changes.mark_spawned(entity);
  return entity;
}

void WorldContext::spawn_at(Entity entity) {
  ++change_counter;
  world.spawn_at(entity);
  changes.mark_spawned(entity);
}

std::expected<void, WorldError> WorldContext::despawn(Entity entity) {
  ++change_counter;
  if (!world.despawn(entity)) return std::unexpected(WorldError::entity_not_found(entity));
  if (const std::uint64_t* wire = wire_id_by_entity.find(entity)) entity_by_wire_id.erase(*wire);
  placeholders.erase(entity);
  changes.mark_despawned(entity);
  return {};
}

std::optional<Entity> WorldContext::entity_for_wire_id(std::uint64_t wire_id) const {
  const auto found = entity_by_wire_id.find(wire_id);
  if (found == entity_by_wire_id.end()) return std::nullopt;
  return found->second;
}

Entity WorldContext::local_entity_for_wire_id(std::uint64_t wire_id) {
  if (const auto found = entity_by_wire_id.find(wire_id); found != entity_by_wire_id.end()) {
    placeholders.erase(found->second);
    return found->second;
  }
  const Entity entity = spawn();
  entity_by_wire_id.emplace(wire_id, entity);
  wire_id_by_entity.insert_or_assign(entity, wire_id);
  return entity;
}

Entity WorldContext::entity_for_wire_id_or_placeholder(std::uint64_t wire_id) {
  if (const auto found = entity_by_wire_id.find(wire_id); found != entity_by_wire_id.end()) return found->second;
  const Entity entity = spawn();
  entity_by_wire_id.emplace(wire_id, entity);
  wire_id_by_entity.insert_or_assign(entity, wire_id);
  placeholders.insert(entity);
  return entity;
}

std::optional<std::uint64_t> WorldContext::mapped_wire_id(Entity entity) const {
  const std::uint64_t* found = wire_id_by_entity.find(entity);
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::uint64_t WorldContext::wire_id(Entity entity) const { return mapped_wire_id(entity).value_or(entity.to_bits()); }

std::uint64_t WorldContext::to_wire_id(std::uint64_t value) const {
  const auto entity = Entity::from_bits(value);
  if (!entity) return value;
  return mapped_wire_id(*entity).value_or(value);
}

std::uint32_t WorldContext::max_mapped_wire_index() const {
  std::uint32_t largest = 0;
  for (const auto& [wire, entity] : entity_by_wire_id) {
    largest = std::max(largest, static_cast<std::uint32_t>(wire & 0xFFFFFFFFu));
  }
  return largest;
}

bool WorldContext::can_spawn_at(Entity entity) const {
  const std::uint64_t table = world.slot_count();
  // Inside the table, or the slot just past its end (identifiers handed out one after another).
  if (entity.index <= table) return true;
  // Further past the end the table may grow by the step limit, and in all to no more than the step limit
  // plus a small multiple of the live entities: many spawns each just under the step past the last would
  // otherwise add up to a table of tens of millions of slots for a few dozen entities.
  const std::uint64_t ceiling = spawn_at_growth_limit + spawn_at_slots_per_live * world.size();
  return entity.index - table < spawn_at_growth_limit && entity.index < ceiling;
}

std::optional<Entity> WorldContext::try_fresh_entity_id() {
  constexpr std::uint64_t index_count = std::uint64_t{1} << 32;
  std::uint64_t largest = std::max<std::uint64_t>(last_fresh_index, max_mapped_wire_index());
  if (const auto live = world.max_live_index()) largest = std::max<std::uint64_t>(largest, *live);
  if (largest + 1 < index_count) {
    last_fresh_index = largest + 1;
    return Entity::from_parts(static_cast<std::uint32_t>(last_fresh_index), fresh_generation);
  }
  // An index of 2^32 - 1 arrived from outside, so there is nothing above it: hand out the unused indices
  // after the last one handed out instead, wrapping once. From here on last_fresh_index is 2^32 plus that
  // index, so that its low 32 bits stay the index handed out last and later calls keep searching.
  std::unordered_set<std::uint32_t> used;
  for (const Entity entity : world.entities()) used.insert(entity.index);
  for (const auto& [wire, entity] : entity_by_wire_id) used.insert(static_cast<std::uint32_t>(wire & 0xFFFFFFFFu));
  const std::uint64_t after = last_fresh_index >= index_count ? (last_fresh_index - index_count + 1) % index_count : 0;
  for (std::uint64_t step = 0; step < index_count && step <= used.size(); ++step) {
    const auto index = static_cast<std::uint32_t>((after + step) % index_count);
    if (used.contains(index)) continue;
    last_fresh_index = index_count + index;
    return Entity::from_parts(index, fresh_generation);
  }
  return std::nullopt;
}

Entity WorldContext::fresh_entity_id() {
  if (auto entity = try_fresh_entity_id()) return *entity;
  // Every one of the 2^32 indices is live or mapped, which no board's memory can hold.
  std::abort();
}

std::expected<void, WorldError> WorldContext::remove_component_by_type(Entity entity, TypeId type) {
  ++change_counter;
  if (!world.remove_by_type(entity, type)) return std::unexpected(WorldError::entity_not_found(entity));
  changes.mark_changed(type, entity);
  return {};
}

}  // namespace quillmere::core
